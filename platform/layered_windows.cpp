/*
 * Implements UpdateLayeredWindow. It checks the window and the arguments, copies the requested
 * rectangle of the DIB section selected into the source device context into a premultiplied image,
 * moves or resizes the window when asked, and hands the image to the started window system. The
 * image is stored on the window, so it stays after the source is gone. Colour keys are refused,
 * and the destination device context and key colour are ignored.
 */
#include "platform/layered_windows.h"

#include "platform/detail/backend.h"
#include "platform/detail/layered_windows.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

namespace vuro::platform {

using namespace detail;

namespace {

constexpr DWORD known_flags = ULW_COLORKEY | ULW_ALPHA | ULW_OPAQUE | ULW_EX_NORESIZE;

bool valid_blend(const BLENDFUNCTION* blend) {
    return blend != nullptr && blend->BlendOp == AC_SRC_OVER && blend->BlendFlags == 0 &&
           (blend->AlphaFormat == 0 || blend->AlphaFormat == AC_SRC_ALPHA);
}

// The DIB section selected into a memory device context, or null.
const gdi_object* selected_dib(HDC dc) {
    const device_context* context = find_device_context(dc);
    const gdi_object* bitmap = context != nullptr ? find_gdi_object(context->bitmap) : nullptr;
    // No selected bitmap, or a bitmap without DIB bits, counts as no source.
    return bitmap != nullptr && !bitmap->dib_bits.empty() ? bitmap : nullptr;
}

bool rectangle_inside(const gdi_object& dib, POINT origin, SIZE size) {
    // The sums are widened to 64 bits so that a large origin plus size cannot wrap back inside the
    // DIB's bounds.
    return origin.x >= 0 && origin.y >= 0 && int64_t(origin.x) + size.cx <= dib.dib_size.cx &&
           int64_t(origin.y) + size.cy <= dib.dib_size.cy;
}

uint32_t scale_channel(uint32_t channel, uint32_t alpha) {
    // Rounds to nearest: 200 scaled by 128 gives (25600+127)/255 = 100.
    return (channel * alpha + 127) / 255;
}

// One pixel as the window shows it: premultiplied, with the constant alpha applied.
uint32_t shown_pixel(uint32_t pixel, const BLENDFUNCTION& blend, DWORD flags) {
    uint32_t alpha = pixel >> 24;
    if ((flags & ULW_ALPHA) == 0) {
        // Without ULW_ALPHA the pixel is shown fully opaque with its colour unchanged.
        return pixel | 0xFF000000u;
    }
    if (blend.AlphaFormat != AC_SRC_ALPHA) {
        alpha = 255;
    }
    const uint32_t constant = blend.SourceConstantAlpha;
    // With per-pixel alpha and a constant of 255 the pixel is already as shown. Otherwise every
    // channel, alpha included, is scaled by the constant, and without AC_SRC_ALPHA alpha starts at
    // 255. Example: constant 128 turns 0x00FF0000 into 0x80800000.
    if (constant == 255 && blend.AlphaFormat == AC_SRC_ALPHA) {
        return pixel;
    }
    const uint32_t red = (pixel >> 16) & 0xFF;
    const uint32_t green = (pixel >> 8) & 0xFF;
    const uint32_t blue = pixel & 0xFF;
    return scale_channel(alpha, constant) << 24 | scale_channel(red, constant) << 16 |
           scale_channel(green, constant) << 8 | scale_channel(blue, constant);
}

std::shared_ptr<layered_image> copy_image(const gdi_object& dib, POINT origin, SIZE size,
                                          const BLENDFUNCTION& blend, DWORD flags) {
    auto image = std::make_shared<layered_image>();
    image->size = size;
    image->pixels.resize(size_t(size.cx) * size_t(size.cy));
    for (LONG row = 0; row < size.cy; ++row) {
        const LONG dib_row = origin.y + row; // counted from the top
        // A bottom-up DIB stores its top row last: in a 100-row DIB, top row 0 is stored row 99.
        const LONG stored_row = dib.dib_bottom_up ? dib.dib_size.cy - 1 - dib_row : dib_row;
        const uint32_t* source =
            &dib.dib_bits[size_t(stored_row) * size_t(dib.dib_size.cx) + size_t(origin.x)];
        uint32_t* target = &image->pixels[size_t(row) * size_t(size.cx)];
        for (LONG column = 0; column < size.cx; ++column) {
            target[column] = shown_pixel(source[column], blend, flags);
        }
    }
    image->blend = blend;
    image->flags = flags;
    return image;
}

void place_window(HWND handle, const POINT* position, SIZE size) {
    RECT rect{};
    GetWindowRect(handle, &rect);
    // A null position never moves the window. An unchanged window gets no SetWindowPos call and
    // therefore no messages.
    const bool moves = position != nullptr && (position->x != rect.left || position->y != rect.top);
    const bool resizes = size.cx != rect.right - rect.left || size.cy != rect.bottom - rect.top;
    if (!moves && !resizes) {
        return;
    }
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    flags |= moves ? 0 : SWP_NOMOVE;
    flags |= resizes ? 0 : SWP_NOSIZE;
    SetWindowPos(handle, nullptr, moves ? position->x : rect.left, moves ? position->y : rect.top, size.cx,
                 size.cy, flags);
}

} // namespace

BOOL UpdateLayeredWindow(HWND handle, HDC, const POINT* position, const SIZE* size, HDC source_dc,
                         const POINT* source_point, COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
    if (call_fails("UpdateLayeredWindow")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    window_object* window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if ((flags & ULW_COLORKEY) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    RECT rect{};
    GetWindowRect(handle, &rect);
    // Without a size the window's current size is used; without a source point the copy starts at
    // the DIB's top-left.
    const SIZE shown = size != nullptr ? *size : SIZE{rect.right - rect.left, rect.bottom - rect.top};
    const POINT origin = source_point != nullptr ? *source_point : POINT{0, 0};
    const gdi_object* dib = source_dc != nullptr ? selected_dib(source_dc) : nullptr;
    const bool valid = (window->ex_style & WS_EX_LAYERED) != 0 && (flags & ~known_flags) == 0 &&
                       ((flags & ULW_ALPHA) == 0 || valid_blend(blend)) && shown.cx > 0 && shown.cy > 0 &&
                       (source_dc == nullptr || (dib != nullptr && rectangle_inside(*dib, origin, shown)));
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The move sends WM_MOVE and WM_SIZE, whose handler may delete the source: its pixels are taken first.
    std::shared_ptr<layered_image> image;
    if (dib != nullptr) {
        const BLENDFUNCTION used = (flags & ULW_ALPHA) != 0 ? *blend : BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0};
        image = copy_image(*dib, origin, shown, used, flags);
        // Cleared because the object may be gone once place_window has run the program's handlers.
        dib = nullptr;
    }
    // A minimised window keeps the place and size it is restored to: on the real platform those are apart
    // from the minimised window's own, which is all an update while minimised moves or resizes.
    if (!window->minimized) {
        place_window(handle, position, shown);
    }
    // Looked up again because the handlers run by the move may have destroyed the window.
    if ((window = find_window(handle)) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (image != nullptr) {
        GetWindowRect(handle, &rect);
        // The stored position is where the window ended up after the move, not necessarily the
        // position that was requested.
        image->position = POINT{rect.left, rect.top};
        window->layered = image;
        if (backend* system = started_window_system()) {
            system->present_layered(*window, *image);
        }
    }
    return TRUE;
}

} // namespace vuro::platform

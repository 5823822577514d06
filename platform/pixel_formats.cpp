/*
 * Serves a fixed list of six pixel formats, numbered from 1 in list order, to the WGL ARB queries
 * and to ChoosePixelFormat, DescribePixelFormat, SetPixelFormat and GetPixelFormat. The list is
 * built once and never changes, so a number stays valid for the life of the process. Choosing
 * walks the list in order, so earlier formats win. SetPixelFormat stores a number on the window
 * behind a device context, once, and has the backend recreate the window when it was made with
 * another format.
 */
#include "platform/detail/pixel_formats.h"

#include "platform/detail/backend.h"
#include "platform/detail/state.h"
#include "platform/gdi32.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <optional>

namespace vuro::platform::detail {

namespace {

// Like a real driver's list: the formats a window wants come first, followed by some that lack one
// thing or another, so that a choice or a check has something to reject.
std::vector<pixel_format> make_formats() {
    // Each variant copies another and changes one or two fields, and the rest come from
    // pixel_format's defaults. That is why shallow_depth, copied from plain_rgba, is not
    // sRGB-capable either.
    pixel_format srgb_rgba;
    srgb_rgba.srgb_capable = true;
    pixel_format plain_rgba = srgb_rgba;
    plain_rgba.srgb_capable = false;
    pixel_format no_alpha = srgb_rgba;
    no_alpha.alpha_bits = 0;
    pixel_format no_stencil = srgb_rgba;
    no_stencil.stencil_bits = 0;
    pixel_format shallow_depth = plain_rgba;
    shallow_depth.depth_bits = 16;
    shallow_depth.stencil_bits = 0;
    pixel_format single_buffered = srgb_rgba;
    single_buffered.double_buffer = false;
    // The order is the numbering: srgb_rgba is format 1, the one default_pixel_format names, and
    // lower numbers win a choice.
    return {srgb_rgba, plain_rgba, no_alpha, no_stencil, shallow_depth, single_buffered};
}

// A context whose window has gone counts as none, so SetPixelFormat and GetPixelFormat can use
// find_window's result unchecked.
device_context* window_device_context(HDC handle) {
    device_context* dc = find_device_context(handle);
    return dc != nullptr && find_window(dc->window) != nullptr ? dc : nullptr;
}

// The value of one ARB attribute of a format; nullopt for an attribute the layer does not know.
std::optional<int> attribute_value(const pixel_format& format, int attribute) {
    // Properties no format has report 0. Every format reports full acceleration and RGBA, with red
    // at shift 16, green at 8 and blue at 0, and alpha at 24 only when it has alpha bits, the same
    // as DescribePixelFormat fills in.
    switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB:
        return format.draw_to_window ? 1 : 0;
    case WGL_DRAW_TO_BITMAP_ARB:
    case WGL_SUPPORT_GDI_ARB:
    case WGL_STEREO_ARB:
    case WGL_ACCUM_BITS_ARB:
    case WGL_AUX_BUFFERS_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
    case WGL_SAMPLES_ARB:
        return 0;
    case WGL_ACCELERATION_ARB:
        return WGL_FULL_ACCELERATION_ARB;
    case WGL_SUPPORT_OPENGL_ARB:
        return format.support_opengl ? 1 : 0;
    case WGL_DOUBLE_BUFFER_ARB:
        return format.double_buffer ? 1 : 0;
    case WGL_PIXEL_TYPE_ARB:
        return WGL_TYPE_RGBA_ARB;
    case WGL_COLOR_BITS_ARB:
        return format.colour_bits();
    case WGL_RED_BITS_ARB:
        return format.red_bits;
    case WGL_RED_SHIFT_ARB:
        return 16;
    case WGL_GREEN_BITS_ARB:
        return format.green_bits;
    case WGL_GREEN_SHIFT_ARB:
        return 8;
    case WGL_BLUE_BITS_ARB:
        return format.blue_bits;
    case WGL_BLUE_SHIFT_ARB:
        return 0;
    case WGL_ALPHA_BITS_ARB:
        return format.alpha_bits;
    case WGL_ALPHA_SHIFT_ARB:
        return format.alpha_bits > 0 ? 24 : 0;
    case WGL_DEPTH_BITS_ARB:
        return format.depth_bits;
    case WGL_STENCIL_BITS_ARB:
        return format.stencil_bits;
    case WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB:
        return format.srgb_capable ? 1 : 0;
    default:
        return std::nullopt;
    }
}

// Sizes are minimums; everything else must match exactly.
bool is_minimum_criterion(int attribute) {
    // A request for 24 depth bits accepts 24 or more, so shallow_depth with its 16 fails it.
    switch (attribute) {
    case WGL_COLOR_BITS_ARB:
    case WGL_RED_BITS_ARB:
    case WGL_GREEN_BITS_ARB:
    case WGL_BLUE_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_ACCUM_BITS_ARB:
    case WGL_AUX_BUFFERS_ARB:
    case WGL_SAMPLES_ARB:
        return true;
    default:
        return false;
    }
}

// Compared by truth, so asking for WGL_DOUBLE_BUFFER_ARB 2 matches a format that reports 1.
bool is_boolean_criterion(int attribute) {
    switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB:
    case WGL_DRAW_TO_BITMAP_ARB:
    case WGL_SUPPORT_GDI_ARB:
    case WGL_SUPPORT_OPENGL_ARB:
    case WGL_DOUBLE_BUFFER_ARB:
    case WGL_STEREO_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
    case WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB:
        return true;
    default:
        return false;
    }
}

// nullopt when the list names an attribute the layer does not know.
std::optional<bool> meets(const pixel_format& format, const int* attributes) {
    // The list is zero-terminated pairs of attribute and wanted value; a null list holds no
    // criteria, so every format meets it.
    for (const int* pair = attributes; pair != nullptr && pair[0] != 0; pair += 2) {
        const std::optional<int> value = attribute_value(format, pair[0]);
        // WGL_NUMBER_PIXEL_FORMATS_ARB can be queried but not chosen by, so it counts as unknown
        // here.
        if (!value || pair[0] == WGL_NUMBER_PIXEL_FORMATS_ARB) {
            return std::nullopt;
        }
        // Other attributes must be equal: WGL_PIXEL_TYPE_ARB with WGL_TYPE_RGBA_ARB matches every
        // format, and any other type matches none.
        const bool ok = is_minimum_criterion(pair[0])   ? *value >= pair[1]
                        : is_boolean_criterion(pair[0]) ? (*value != 0) == (pair[1] != 0)
                                                        : *value == pair[1];
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool descriptor_accepts(const pixel_format& format, const PIXELFORMATDESCRIPTOR& wanted) {
    // Bitmap drawing, GDI and stereo reject every format, since none has them. Without
    // PFD_DOUBLEBUFFER_DONTCARE the buffering must match both ways.
    if (wanted.iPixelType != PFD_TYPE_RGBA) {
        return false;
    }
    if ((wanted.dwFlags & PFD_DRAW_TO_WINDOW) != 0 && !format.draw_to_window) {
        return false;
    }
    if ((wanted.dwFlags & PFD_SUPPORT_OPENGL) != 0 && !format.support_opengl) {
        return false;
    }
    if ((wanted.dwFlags & (PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_STEREO)) != 0) {
        return false;
    }
    const bool double_buffer = (wanted.dwFlags & PFD_DOUBLEBUFFER) != 0;
    return (wanted.dwFlags & PFD_DOUBLEBUFFER_DONTCARE) != 0 || format.double_buffer == double_buffer;
}

// Colour bits are not compared. A format that fails only here can still be ChoosePixelFormat's
// fallback.
bool descriptor_sizes_met(const pixel_format& format, const PIXELFORMATDESCRIPTOR& wanted) {
    return format.alpha_bits >= wanted.cAlphaBits && format.stencil_bits >= wanted.cStencilBits &&
           ((wanted.dwFlags & PFD_DEPTH_DONTCARE) != 0 || format.depth_bits >= wanted.cDepthBits);
}

} // namespace

const std::vector<pixel_format>& pixel_formats() {
    static const std::vector<pixel_format> formats = make_formats();
    return formats;
}

const pixel_format* find_pixel_format(int number) {
    const auto& formats = pixel_formats();
    // Numbers are 1-based: 1 gives formats[0] and 6 gives formats[5], while 0, negatives and 7
    // give nullptr.
    return number >= 1 && size_t(number) <= formats.size() ? &formats[size_t(number - 1)] : nullptr;
}

int default_pixel_format() {
    return 1;
}

// The float list must be empty, either null or starting with 0. format_count reports only the
// numbers written, at most max_formats.
BOOL wgl_choose_pixel_format_arb(HDC dc, const int* int_attributes, const float* float_attributes,
                                 UINT max_formats, int* formats, UINT* format_count) {
    if (call_fails("wglChoosePixelFormatARB")) {
        return FALSE;
    }
    const bool floats_given = float_attributes != nullptr && float_attributes[0] != 0.0f;
    if (find_device_context(dc) == nullptr || formats == nullptr || format_count == nullptr || floats_given) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    UINT found = 0;
    const auto& all = pixel_formats();
    for (size_t index = 0; index < all.size(); ++index) {
        const std::optional<bool> accepted = meets(all[index], int_attributes);
        // An unknown attribute fails the whole call before anything is written, since a format is
        // written only when all its pairs were known. If every format fails an earlier pair, the
        // unknown one is never reached and the call succeeds.
        if (!accepted) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (*accepted && found < max_formats) {
            formats[found++] = int(index + 1);
        }
    }
    *format_count = found;
    return TRUE;
}

// Values are written in order, so on failure the earlier ones are already filled.
// WGL_NUMBER_PIXEL_FORMATS_ARB is answered even for an invalid format number such as 0.
BOOL wgl_get_pixel_format_attribiv_arb(HDC dc, int format, int layer_plane, UINT attribute_count,
                                       const int* attributes, int* values) {
    if (call_fails("wglGetPixelFormatAttribivARB")) {
        return FALSE;
    }
    if (find_device_context(dc) == nullptr || layer_plane != 0 || attributes == nullptr ||
        values == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const pixel_format* described = find_pixel_format(format);
    for (UINT i = 0; i < attribute_count; ++i) {
        if (attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB) {
            values[i] = int(pixel_formats().size());
            continue;
        }
        const std::optional<int> value =
            described != nullptr ? attribute_value(*described, attributes[i]) : std::nullopt;
        if (!value) {
            // A bad number reports ERROR_INVALID_PIXEL_FORMAT; a good number with an unknown
            // attribute reports ERROR_INVALID_PARAMETER.
            SetLastError(described != nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_PIXEL_FORMAT);
            return FALSE;
        }
        values[i] = *value;
    }
    return TRUE;
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

// The first choice is a format that accepts the descriptor and meets its sizes. Failing that, it
// is the first format that only accepts it, and failing both, 0 with no error set.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (call_fails("ChoosePixelFormat")) {
        return 0;
    }
    if (find_device_context(dc) == nullptr || descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto& all = pixel_formats();
    int fallback = 0;
    for (size_t index = 0; index < all.size(); ++index) {
        if (!descriptor_accepts(all[index], *descriptor)) {
            continue;
        }
        if (descriptor_sizes_met(all[index], *descriptor)) {
            return int(index + 1);
        }
        if (fallback == 0) {
            fallback = int(index + 1);
        }
    }
    return fallback;
}

// Answers the format count on success. A null descriptor only asks for the count and skips the
// number check; a buffer smaller than PIXELFORMATDESCRIPTOR is left untouched.
int DescribePixelFormat(HDC dc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* descriptor) {
    if (call_fails("DescribePixelFormat")) {
        return 0;
    }
    const pixel_format* described = find_pixel_format(format);
    if (find_device_context(dc) == nullptr || (descriptor != nullptr && described == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (descriptor != nullptr && bytes >= sizeof(PIXELFORMATDESCRIPTOR)) {
        PIXELFORMATDESCRIPTOR filled{};
        filled.nSize = sizeof(PIXELFORMATDESCRIPTOR);
        filled.nVersion = 1;
        // Draw-to-window and OpenGL support are reported for every format; only double buffering
        // varies.
        filled.dwFlags =
            PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (described->double_buffer ? PFD_DOUBLEBUFFER : 0);
        filled.iPixelType = PFD_TYPE_RGBA;
        filled.cColorBits = BYTE(described->colour_bits());
        filled.cRedBits = BYTE(described->red_bits);
        filled.cRedShift = 16;
        filled.cGreenBits = BYTE(described->green_bits);
        filled.cGreenShift = 8;
        filled.cBlueBits = BYTE(described->blue_bits);
        filled.cAlphaBits = BYTE(described->alpha_bits);
        filled.cAlphaShift = described->alpha_bits > 0 ? 24 : 0;
        filled.cDepthBits = BYTE(described->depth_bits);
        filled.cStencilBits = BYTE(described->stencil_bits);
        filled.iLayerType = PFD_MAIN_PLANE;
        *descriptor = filled;
    }
    return int(pixel_formats().size());
}

// The descriptor is ignored. A bad context and a bad number both report
// ERROR_INVALID_PIXEL_FORMAT.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    if (call_fails("SetPixelFormat")) {
        return FALSE;
    }
    device_context* context = window_device_context(dc);
    const pixel_format* chosen = find_pixel_format(format);
    if (context == nullptr || chosen == nullptr) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    window_object& window = *find_window(context->window);
    // Setting the same number again succeeds; a different one fails with no error code.
    if (window.pixel_format != 0) {
        // A window's pixel format is set once.
        return window.pixel_format == format ? TRUE : FALSE;
    }
    // backend_format is the format the backend window was made with, and only a different one
    // needs a recreation. If the recreation fails, pixel_format stays 0 and a later call can
    // retry.
    if (window.backend_format != format) {
        backend* system = started_window_system();
        if (system == nullptr || !system->recreate_window(window, *chosen)) {
            SetLastError(ERROR_INVALID_PIXEL_FORMAT);
            return FALSE;
        }
        window.backend_format = format;
    }
    window.pixel_format = format;
    return TRUE;
}

// Answers 0 for a window whose format was never set.
int GetPixelFormat(HDC dc) {
    const device_context* context = window_device_context(dc);
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    return find_window(context->window)->pixel_format;
}

} // namespace vuro::platform

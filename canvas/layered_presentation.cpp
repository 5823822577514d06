#include "canvas/layered_presentation.h"

#include "canvas/srgb.h"
#include "platform/dib_sections.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/gl_state.h"
#include "platform/layered_windows.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <algorithm>
#include <array>

namespace vuro {

using namespace platform;

namespace {

// The sRGB byte whose decoded value is nearest to v (ties go to the lower byte).
uint8_t nearest_srgb_byte(float v) {
    int lo = 0;
    int hi = 255;
    while (lo + 1 < hi) {
        const int mid = (lo + hi) / 2;
        if (v >= srgb_to_linear(mid)) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return uint8_t(v - srgb_to_linear(lo) > srgb_to_linear(hi) - v ? hi : lo);
}

// encode_layered_channel for every channel and alpha, indexed by alpha * 256 + channel.
const std::array<uint8_t, 65536>& encoded_channels() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> made{};
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int channel = 0; channel < 256; ++channel) {
                made[size_t(alpha * 256 + channel)] =
                    encode_layered_channel(uint8_t(channel), uint8_t(alpha));
            }
        }
        return made;
    }();
    return table;
}

// A closed window, or one whose context is not the current one, has no back buffer of its own to show.
bool presentable(const window_record& record) {
    return record.alive && record.window != nullptr && record.gl_context != nullptr &&
           wglGetCurrentContext() == record.gl_context;
}

BITMAPINFO capture_header(int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up rows, as OpenGL reads them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A DIB of the client size selected into the capture DC; false (with the previous DIB kept) when the
// budget or a GDI call does not allow it.
bool ensure_capture_dib(window_record& record, int32_t width, int32_t height) {
    if (record.capture_bitmap != nullptr && record.capture_bits != nullptr && record.capture_width == width &&
        record.capture_height == height) {
        return true;
    }
    canvas_resource_tallies& tallies = resource_tallies();
    const int64_t bytes = int64_t(width) * int64_t(height) * 4;
    if (tallies.layered_dib_bytes + bytes - record.capture_bytes > layered_dib_budget) {
        return false;
    }
    const bool new_dc = record.capture_dc == nullptr;
    const HDC dc = new_dc ? CreateCompatibleDC(nullptr) : record.capture_dc;
    if (dc == nullptr) {
        return false;
    }
    const BITMAPINFO info = capture_header(width, height);
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = dib != nullptr && bits != nullptr ? SelectObject(dc, dib) : nullptr;
    if (previous == nullptr || previous == HGDI_ERROR) {
        // A DIB made without pixels is deleted too, so that nothing outlives the failed attempt.
        if (dib != nullptr) {
            DeleteObject(dib);
        }
        if (new_dc) {
            DeleteDC(dc);
        }
        return false;
    }
    if (new_dc) {
        record.capture_dc = dc;
        record.capture_previous_bitmap = previous;
    }
    if (record.capture_bitmap != nullptr) {
        DeleteObject(record.capture_bitmap);
        tallies.layered_dib_bytes -= record.capture_bytes;
    } else {
        ++tallies.layered_dibs;
    }
    tallies.layered_dib_bytes += bytes;
    record.capture_bitmap = dib;
    record.capture_bits = bits;
    record.capture_width = width;
    record.capture_height = height;
    record.capture_bytes = bytes;
    return true;
}

// The back buffer into the DIB, rows bottom-up, with the pixel-store state that fits the DIB exactly.
void read_back_buffer(const window_record& record) {
    const platform::saved_pixel_store saved{GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                            GL_PACK_SKIP_PIXELS};
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, record.capture_width, record.capture_height, GL_BGRA, GL_UNSIGNED_BYTE,
                 record.capture_bits);
}

// Blue, green and red of every pixel become premultiplied sRGB; alpha stays.
void premultiply_capture(const window_record& record) {
    const std::array<uint8_t, 65536>& encoded = encoded_channels();
    auto* bytes = static_cast<uint8_t*>(record.capture_bits);
    const size_t pixels = size_t(record.capture_width) * size_t(record.capture_height);
    for (size_t i = 0; i < pixels; ++i, bytes += 4) {
        const uint8_t* row = &encoded[size_t(bytes[3]) * 256];
        bytes[0] = row[bytes[0]];
        bytes[1] = row[bytes[1]];
        bytes[2] = row[bytes[2]];
    }
}

bool update_layered_window(const window_record& record) {
    RECT rect{};
    if (!GetWindowRect(record.window, &rect)) {
        return false;
    }
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return false;
    }
    const POINT destination{rect.left, rect.top};
    const SIZE size{record.capture_width, record.capture_height};
    const POINT source{0, 0};
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const BOOL presented = UpdateLayeredWindow(record.window, screen, &destination, &size, record.capture_dc,
                                               &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return presented == TRUE;
}

} // namespace

uint8_t encode_layered_channel(uint8_t channel, uint8_t alpha) {
    if (alpha == 0) {
        return 0;
    }
    const float v = std::clamp(srgb_to_linear(channel) * 255.0f / float(alpha), 0.0f, 1.0f);
    return uint8_t((uint32_t(alpha) * nearest_srgb_byte(v) + 127) / 255);
}

void PresentLayered(window_record& record) {
    record.layered_presented = false;
    if (!record.translucent || !presentable(record)) {
        return;
    }
    if (record.client_height > largest_layered_extent || record.client_width > largest_layered_extent) {
        return;
    }
    const int32_t width = std::max(record.client_width, 1);
    const int32_t height = std::max(record.client_height, 1);
    if (!ensure_capture_dib(record, width, height)) {
        return;
    }
    read_back_buffer(record);
    premultiply_capture(record);
    // The first pixel of the last DIB row: the window's top-left pixel.
    record.layered_sample_pixel =
        static_cast<const uint32_t*>(record.capture_bits)[size_t(width) * size_t(height - 1)];
    if (!update_layered_window(record)) {
        return;
    }
    ++record.layered_present_count;
    record.layered_presented = true;
    if (!record.visible) {
        ShowWindow(record.window, SW_SHOW);
        record.visible = true;
    }
}

} // namespace vuro

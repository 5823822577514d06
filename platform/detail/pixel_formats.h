#pragma once

// The pixel formats the layer offers, numbered from 1 as on the real platform.

#include "platform/win32_types.h"

#include <vector>

namespace vuro::platform::detail {

struct pixel_format {
    bool draw_to_window = true;
    bool support_opengl = true;
    bool double_buffer = true;
    int red_bits = 8;
    int green_bits = 8;
    int blue_bits = 8;
    int alpha_bits = 8;
    int depth_bits = 24;
    int stencil_bits = 8;
    bool srgb_capable = false;

    int colour_bits() const { return red_bits + green_bits + blue_bits; }
};

const std::vector<pixel_format>& pixel_formats();
// Null for a number outside 1..count.
const pixel_format* find_pixel_format(int number);
// The format new windows get before SetPixelFormat picks one.
int default_pixel_format();

} // namespace vuro::platform::detail

namespace vuro::platform::detail {

// The ARB pixel-format entry points that wglGetProcAddress hands out.
BOOL wgl_choose_pixel_format_arb(HDC dc, const int* int_attributes, const float* float_attributes,
                                 UINT max_formats, int* formats, UINT* format_count);
BOOL wgl_get_pixel_format_attribiv_arb(HDC dc, int format, int layer_plane, UINT attribute_count,
                                       const int* attributes, int* values);

} // namespace vuro::platform::detail

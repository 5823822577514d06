#pragma once

// The bitmap fonts of a window: GDI fonts turned into OpenGL display lists for the characters 32..127.

#include "platform/win32_types.h"

#include <cstdint>

namespace vuro {

// "Segoe UI" at a character height of pixel_height pixels; null when the font cannot be made.
platform::HFONT create_ui_font(int32_t pixel_height, int32_t weight);
// 96 display lists for the characters 32..127 of the font (current GL context); the list base, or 0.
uint32_t create_font_bitmaps(platform::HDC device_context, platform::HFONT font);

} // namespace vuro

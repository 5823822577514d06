#pragma once

// Drawing a software-rendered 128 x 128 BGRA image, scaled to any rectangle with nearest sampling.

#include "canvas/pixel_buffer.h"

#include <cstdint>

namespace vuro {

constexpr int32_t drawn_image_side = 128;
constexpr int64_t drawn_image_pixels = int64_t(drawn_image_side) * drawn_image_side;

// Draws the buffer as a 128 x 128 image stretched over the rectangle (x, y, width, height). Draws
// nothing unless the buffer holds exactly 16384 pixels, 1 <= width, height <= 1,000,000,000 and
// -1,000,000,000 <= x, y <= 1,000,000,000. Pixels with alpha 0 leave what is below visible.
void DrawPixelsBgra8(const pixel_buffer& pixels, int32_t x, int32_t y, int32_t width, int32_t height);

} // namespace vuro

#pragma once

#include <cstdint>

namespace vuro {

// The sRGB decoding function (IEC 61966-2-1) sampled at the byte values i / 255; the index is clamped
// to 0..255.
float srgb_to_linear(int64_t index);

} // namespace vuro

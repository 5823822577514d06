/*
 * Decodes sRGB bytes to linear floats through a 256-entry table that is built on the first call.
 */
#include "canvas/srgb.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vuro {

namespace {

std::array<float, 256> make_decode_table() {
    std::array<float, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const double encoded = double(i) / 255.0;
        const double linear = encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
        table[i] = float(linear);
    }
    return table;
}

} // namespace

// Out-of-range indices are clamped, so -5 reads entry 0 and 300 reads entry 255.
float srgb_to_linear(int64_t index) {
    static const std::array<float, 256> table = make_decode_table();
    return table[size_t(std::clamp<int64_t>(index, 0, 255))];
}

} // namespace vuro

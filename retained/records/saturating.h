#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace vuro {

// Counters that can outgrow 32 bits are kept in 64 bits and reported clamped to the int32 range.
inline int32_t saturate_to_int32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// a + b, clamped to the int64 range instead of wrapping.
inline int64_t saturating_add(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// The sum of container sizes as an int32 count, clamped to the int32 range.
inline int32_t count_sizes_saturated(std::initializer_list<size_t> sizes) {
    int64_t total = 0;
    for (const size_t size : sizes) {
        const int64_t part = size > static_cast<size_t>(std::numeric_limits<int64_t>::max())
                                 ? std::numeric_limits<int64_t>::max()
                                 : static_cast<int64_t>(size);
        total = saturating_add(total, part);
    }
    return saturate_to_int32(total);
}

} // namespace vuro

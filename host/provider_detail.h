#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace vuro::host_detail {

// a + b for a counter that only grows: stops at the largest int32 value instead of wrapping.
inline int32_t saturating_add(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

// Makes room for one more element, growing geometrically, so that the push_back that follows cannot
// fail. Parallel columns reserve first and append after, so an allocation failure leaves them all at
// the same length.
template <typename T> void reserve_one_more(std::vector<T>& column) {
    if (column.size() == column.capacity()) {
        column.reserve(std::max<size_t>(8, column.capacity() * 2));
    }
}

} // namespace vuro::host_detail

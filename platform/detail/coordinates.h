#pragma once

// Screen and client coordinates are signed 32-bit: sums of them are formed in 64 bits, then either held
// to the range or wrapped around it. Internal to platform/.

#include "platform/win32_types.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vuro::platform::detail {

// The value held to the signed 32-bit range.
constexpr LONG saturated(int64_t value) {
    return LONG(
        std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The value wrapped around the signed 32-bit range (its low 32 bits).
constexpr LONG wrapped(int64_t value) {
    return LONG(value);
}

} // namespace vuro::platform::detail

#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vuro {

// Characters of the longest decimal of an Integer, its sign included.
template <typename Integer>
inline constexpr size_t decimal_room =
    std::numeric_limits<Integer>::digits10 + 1 + (std::is_signed_v<Integer> ? 1 : 0);
static_assert(decimal_room<int32_t> == 11 && decimal_room<uint64_t> == 20 && decimal_room<int64_t> == 20);

// Writes value in decimal at out and returns the position after it; out must have room for
// decimal_room<Integer> characters. Most numbers in keys and identities are below 1000, so those skip
// the general conversion. Inline, since the writers of keys and identities call it for every field.
template <typename Integer> [[gnu::always_inline]] inline char* write_decimal(char* out, Integer value) {
    if (value >= 0 && value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value >= 10 && value < 1000) {
        const auto v = static_cast<unsigned>(value);
        if (v >= 100) {
            *out++ = static_cast<char>('0' + v / 100);
        }
        out[0] = static_cast<char>('0' + v / 10 % 10);
        out[1] = static_cast<char>('0' + v % 10);
        return out + 2;
    }
    return std::to_chars(out, out + decimal_room<Integer>, value).ptr;
}

} // namespace vuro

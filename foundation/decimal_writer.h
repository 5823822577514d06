#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vuro {

// Characters of the longest decimal of an Integer, its sign included.
template <typename Integer>
inline constexpr size_t decimal_room =
    std::numeric_limits<Integer>::digits10 + 1 + (std::is_signed_v<Integer> ? 1 : 0);
static_assert(decimal_room<int32_t> == 11 && decimal_room<uint64_t> == 20 && decimal_room<int64_t> == 20);

// Writes value in decimal at out and returns the position after it; out needs room for exactly the
// characters written, since callers plan a field's room from the values it can hold (a text's length
// prefix, say, by the text's size). Most numbers in keys and identities are below 1000, so those skip
// the general conversion, which works in a buffer of its own so that no end beyond out's room is ever
// formed. Inline, since the writers of keys and identities call it for every field.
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
    char digits[decimal_room<Integer>];
    const char* const end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    const size_t length = static_cast<size_t>(end - digits);
    std::memcpy(out, digits, length);
    return out + length;
}

} // namespace vuro

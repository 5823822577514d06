#pragma once

#include <charconv>

namespace vuro {

// Writes value in decimal at out and returns the position after it; out must have room for 20
// characters. Most numbers in keys and identities are below 1000, so those skip the general
// conversion. Inline, since the writers of keys and identities call it for every field.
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
    return std::to_chars(out, out + 20, value).ptr;
}

} // namespace vuro

/*
 * Reads an environment variable through std::getenv. The result is returned only when both the
 * name and the value pass a strict UTF-8 check and fit the size limits below; a failed check and
 * an unset variable both give an empty string. utf16_length validates and counts in one pass, so
 * the limit on UTF-16 units is checked without converting the text.
 */
#include "examples/solar/environment.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace vuro {
namespace {

// A byte cap for names and values, checked before any decoding.
constexpr size_t max_utf8_bytes = 131068;
// Limits of the wide-character environment, counted with the terminating zero.
constexpr size_t max_utf16_units = 32768;

// Continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

// The number of UTF-16 units the text takes, or nothing when it is not strict UTF-8 (stray or missing
// continuation bytes, overlong forms, surrogates, code points above U+10FFFF).
std::optional<size_t> utf16_length(std::string_view text) {
    size_t units = 0;
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = 0;
        uint32_t code_point = 0;
        if (lead < 0x80u) {
            length = 1;
            code_point = lead;
        } else if (lead >= 0xC2u && lead <= 0xDFu) {
            length = 2;
            code_point = lead & 0x1Fu;
        } else if (lead >= 0xE0u && lead <= 0xEFu) {
            length = 3;
            code_point = lead & 0x0Fu;
        } else if (lead >= 0xF0u && lead <= 0xF4u) {
            length = 4;
            code_point = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        // A sequence cut off at the end of the text is rejected.
        if (text.size() - at < length) {
            return std::nullopt;
        }
        for (size_t i = 1; i < length; ++i) {
            const unsigned char byte = static_cast<unsigned char>(text[at + i]);
            if (!is_continuation(byte)) {
                return std::nullopt;
            }
            // Each continuation byte adds six payload bits. For example, E2 82 AC gives (2 << 12)
            // | (2 << 6) | 0x2C = 0x20AC, which takes one unit.
            code_point = (code_point << 6) | (byte & 0x3Fu);
        }
        const bool overlong = (length == 3 && code_point < 0x800u) || (length == 4 && code_point < 0x10000u);
        const bool surrogate = code_point >= 0xD800u && code_point <= 0xDFFFu;
        if (overlong || surrogate || code_point > 0x10FFFFu) {
            return std::nullopt;
        }
        // Code points above U+FFFF take a surrogate pair, so they count as two units.
        units += code_point >= 0x10000u ? 2 : 1;
        at += length;
    }
    return units;
}

bool acceptable_name(std::string_view name) {
    if (name.empty() || name.size() > max_utf8_bytes) {
        return false;
    }
    // A name with "=" would make the lookup match the tail of another variable's entry.
    if (name.find('\0') != std::string_view::npos || name.find('=') != std::string_view::npos) {
        return false;
    }
    const std::optional<size_t> units = utf16_length(name);
    // The + 1 counts the terminating zero, so a name may take at most 32767 units.
    return units && *units + 1 <= max_utf16_units;
}

bool acceptable_value(std::string_view value) {
    if (value.empty() || value.size() > max_utf8_bytes) {
        return false;
    }
    const std::optional<size_t> units = utf16_length(value);
    return units && *units + 1 <= max_utf16_units;
}

} // namespace

std::string get_environment_utf8(const std::string& name) {
    if (!acceptable_name(name)) {
        return std::string();
    }
    // The lookup uses the name's bytes unchanged; the checks only filter the text and never
    // convert it.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::string();
    }
    const std::string_view text(value);
    // An empty value is rejected like an unset one, so callers cannot tell the two apart.
    if (!acceptable_value(text)) {
        return std::string();
    }
    return std::string(text);
}

} // namespace vuro

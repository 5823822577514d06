/*
 * Converts text between UTF-8 and UTF-16 for the layer's MultiByteToWideChar and
 * WideCharToMultiByte and for its detail helpers. decode_utf8 reads one code point, convert_utf8
 * and convert_utf16 walk a whole text and either stop at the first bad sequence or put U+FFFD in
 * its place, and deliver copies the result into the caller's buffer with the Win32 size-query and
 * error rules. Both public calls accept only CP_UTF8 and report failure through SetLastError.
 */
#include "platform/detail/windows.h"
#include "platform/kernel32.h"
#include "platform/user32.h"

#include <cstring>
#include <optional>

namespace vuro::platform::detail {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

struct decoded {
    char32_t code_point;
    size_t length; // bytes taken; a maximal invalid subpart when code_point is nullopt
    bool valid;
};

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
decoded decode_utf8(const unsigned char* text, size_t available) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    size_t length = 0;
    char32_t value = 0;
    // Allowed range of the second byte; the lead byte narrows it below, and later bytes need only
    // be continuation bytes.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // After E0 the second byte must be A0..BF, which rules out overlong three-byte forms;
        // after ED it must be 80..9F, which rules out the surrogates D800..DFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // After F0 the second byte must be 90..BF, which rules out overlong four-byte forms; after
        // F4 it must be 80..8F, which keeps the value at or below U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // C0, C1, F5..FF and a stray continuation byte are each one invalid byte on their own.
        return {0, 1, false};
    }
    for (size_t i = 1; i < length; ++i) {
        // A sequence cut off by the end of the text is invalid; the i bytes already seen are taken
        // together as one bad sequence.
        if (i >= available) {
            return {0, i, false};
        }
        const unsigned char byte = text[i];
        const bool in_range = i == 1 ? byte >= low && byte <= high : is_continuation(byte);
        if (!in_range) {
            return {0, i, false};
        }
        // Example: E2 82 AC starts at 2, becomes (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
        // 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    return {value, length, true};
}

void append_utf16(std::u16string& out, char32_t code_point) {
    if (code_point >= 0x10000) {
        // Example: U+1F600 leaves 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low
        // unit is 0xDC00 + 0x200 = 0xDE00.
        code_point -= 0x10000;
        out.push_back(char16_t(0xD800 + (code_point >> 10)));
        out.push_back(char16_t(0xDC00 + (code_point & 0x3FF)));
    } else {
        out.push_back(char16_t(code_point));
    }
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(char(code_point));
    } else if (code_point < 0x800) {
        out.push_back(char(0xC0 | (code_point >> 6)));
        out.push_back(char(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(char(0xE0 | (code_point >> 12)));
        out.push_back(char(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code_point >> 18)));
        out.push_back(char(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code_point & 0x3F)));
    }
}

// UTF-8 to UTF-16; nullopt at the first invalid sequence when strict.
std::optional<std::u16string> convert_utf8(std::string_view text, bool strict) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t position = 0;
    while (position < text.size()) {
        const decoded next = decode_utf8(bytes + position, text.size() - position);
        if (!next.valid && strict) {
            return std::nullopt;
        }
        // In lenient mode each bad sequence becomes one U+FFFD: E2 82 41 gives U+FFFD for E2 82
        // (length 2), then 'A'.
        append_utf16(out, next.valid ? next.code_point : replacement_character);
        position += next.length;
    }
    return out;
}

// UTF-16 to UTF-8; nullopt at the first lone surrogate when strict.
std::optional<std::string> convert_utf16(std::u16string_view text, bool strict) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (strict) {
                return std::nullopt;
            }
            append_utf8(out, replacement_character);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

// Copies a converted text to the caller's buffer the way both conversion calls report it.
template <class Text, class Unit> int deliver(const Text& converted, Unit* output, int capacity) {
    // A size that does not fit the int return value cannot be reported, so it is a parameter
    // error.
    if (converted.size() > size_t(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = int(converted.size());
    // A capacity of zero asks only for the size; nothing is written.
    if (capacity == 0) {
        return needed;
    }
    if (capacity < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Exactly the converted units are copied; a terminator is among them only when the caller
    // passed length -1.
    std::copy(converted.begin(), converted.end(), output);
    return needed;
}

} // namespace

// A null pointer counts as an empty text, length 0.
size_t utf16_length(LPCWSTR text) {
    size_t length = 0;
    while (text != nullptr && text[length] != 0) {
        ++length;
    }
    return length;
}

std::string utf16_to_utf8(std::u16string_view text) {
    // The lenient conversion has no path that returns nullopt, so the dereference always finds a
    // value.
    return *convert_utf16(text, false);
}

std::u16string utf8_to_utf16_lenient(std::string_view text) {
    return *convert_utf8(text, false);
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int length, LPWSTR output,
                        int capacity) {
    // Only UTF-8 is supported. Length -1 means a NUL-terminated text, and a positive capacity
    // needs an output buffer.
    if (code_page != CP_UTF8 || text == nullptr || length == 0 || length < -1 || capacity < 0 ||
        (capacity > 0 && output == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminator is converted too, so "ab" counts as 3 bytes and gives 3 UTF-16 units.
    const size_t bytes = length == -1 ? std::strlen(text) + 1 : size_t(length);
    const auto converted = convert_utf8(std::string_view(text, bytes), (flags & MB_ERR_INVALID_CHARS) != 0);
    if (!converted) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return deliver(*converted, output, capacity);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int length, char* output, int capacity,
                        LPCSTR default_char, BOOL* used_default_char) {
    if (code_page != CP_UTF8 || text == nullptr || length == 0 || length < -1 || capacity < 0 ||
        (capacity > 0 && output == nullptr) || default_char != nullptr || used_default_char != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The only flag accepted is the one that makes conversion strict.
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const size_t units = length == -1 ? utf16_length(text) + 1 : size_t(length);
    const auto converted =
        convert_utf16(std::u16string_view(text, units), (flags & WC_ERR_INVALID_CHARS) != 0);
    if (!converted) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return deliver(*converted, output, capacity);
}

} // namespace vuro::platform

// Fuzzes the text handling of the canvas runtime and its platform layer that needs no display: the
// UTF-8 <-> UTF-16 conversion calls, the "?" replacement lengths of bitmap text, key and mouse button
// names, and the recording of typed UTF-16 units and code points into a window record. Each operation is
// checked against a literal model written here.

#include "canvas/custom_frame.h"
#include "canvas/input.h"
#include "canvas/input_recording.h"
#include "canvas/text.h"
#include "canvas/window_registry.h"
#include "platform/kernel32.h"
#include "platform/user32.h"
#include "platform/win32_constants.h"

#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/utf_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name that fuzz::fail prints before a failed check's text, so a crash report says which
// target stopped.
const char* const vuro::fuzz::target_name = "canvas_text_fuzz";

namespace {

using namespace vuro;
using namespace vuro::platform;

using fuzz::check;
using fuzz::fail;

// Adds the two text generators the checks use to the shared byte reader. Like byte(), they read
// zeros once the input is used up. They stop early when done() turns true, so a short input gives
// a shorter string.
class reader : public fuzz::byte_reader {
  public:
    using byte_reader::byte_reader;

    // Bytes that reach every UTF-8 path: ASCII, lead bytes, the range edges of second bytes, stray
    // continuations, NUL and bytes that never occur; or raw bytes.
    std::string bytes() {
        // Thirty entries, picked by the next byte modulo 30, so every entry can be reached from
        // any byte value.
        static constexpr uint8_t alphabet[] = {'a',  '?',  ' ',  0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                               0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEE, 0xEF, 0xF0,
                                               0xF4, 0xF5, 0xFF, 0x1F, 0x20, 0x7E, 0xC3, 0xA9, 0xE2, 0x82};
        // The length is up to 23 bytes, and its low bit picks the mode. Odd lengths take raw bytes
        // and even lengths take alphabet picks: a first byte of 7 gives seven raw bytes, while 6
        // gives six alphabet picks.
        const size_t length = byte() % 24;
        const bool raw = (length & 1) != 0;
        std::string text;
        for (size_t i = 0; i < length && !done(); ++i) {
            const uint8_t b = byte();
            text.push_back(char(raw ? b : alphabet[b % sizeof alphabet]));
        }
        return text;
    }

    // The UTF-16 counterpart of bytes(): up to 15 units, raw when the length is odd.
    std::u16string units() {
        // Eighteen units cover the edges of each UTF-8 length class and of both surrogate ranges.
        // They include a high and a low surrogate that pair when adjacent, plus CR and LF.
        static constexpr char16_t alphabet[] = {u'a',    0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                                                0xD800,  0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF,
                                                0xD83D, 0xDE00, u'\r',  u'\n'};
        const size_t length = byte() % 16;
        const bool raw = (length & 1) != 0;
        std::u16string text;
        for (size_t i = 0; i < length && !done(); ++i) {
            // A raw unit takes two input bytes in little-endian order; an alphabet pick takes only
            // one byte.
            text.push_back(raw ? char16_t(unit()) : alphabet[byte() % std::size(alphabet)]);
        }
        return text;
    }

};

// ---- A literal UTF-8 model ------------------------------------------------------------------------------

struct model_sequence {
    // Whether the bytes at the position form one well-formed sequence.
    bool valid;
    size_t length; // a valid sequence's length, else the bytes of its maximal invalid subpart (at least 1)
    // The decoded value; it is meaningful only when valid and is zero otherwise.
    char32_t code_point;
};

// The well-formed byte sequences of Unicode, written as the table of ranges: for each lead byte, the
// allowed range of each following byte.
model_sequence model_decode(std::string_view text, size_t at) {
    // The lambda reads relative to `at`. Callers must pass at < text.size(), and the loop below
    // checks each later index before reading it.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    struct range {
        unsigned char low, high;
    };
    // For each byte after the lead, the inclusive range it must fall in. The narrowed second-byte
    // ranges after E0, ED, F0 and F4 exclude overlong forms, surrogates and values above 0x10FFFF.
    std::vector<range> follow;
    if (lead <= 0x7F) {
        return {true, 1, lead};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        follow = {{0x80, 0xBF}};
    } else if (lead == 0xE0) {
        follow = {{0xA0, 0xBF}, {0x80, 0xBF}};
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        follow = {{0x80, 0xBF}, {0x80, 0xBF}};
    } else if (lead == 0xED) {
        follow = {{0x80, 0x9F}, {0x80, 0xBF}};
    } else if (lead == 0xF0) {
        follow = {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}};
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        follow = {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}};
    } else if (lead == 0xF4) {
        follow = {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}};
    } else {
        // C0, C1, F5 to FF and stray continuation bytes are invalid on their own, each as a
        // subpart of one byte.
        return {false, 1, 0};
    }
    // The lead contributes its low 5, 4 or 3 bits for two-, three- and four-byte forms. For
    // example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t value = follow.size() == 1 ? (lead & 0x1F) : follow.size() == 2 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t k = 0; k < follow.size(); ++k) {
        if (at + 1 + k >= text.size() || byte(1 + k) < follow[k].low || byte(1 + k) > follow[k].high) {
            // A missing or out-of-range byte ends the subpart before it. E0 A0 41 fails at the
            // third byte with length 2, while E0 80 fails at once with length 1, so the 80 is then
            // examined on its own.
            return {false, 1 + k, 0};
        }
        value = (value << 6) | (byte(1 + k) & 0x3F);
    }
    return {true, 1 + follow.size(), value};
}

// nullopt for invalid text when strict; otherwise each maximal invalid subpart becomes U+FFFD.
std::optional<std::u16string> model_to_utf16(std::string_view text, bool strict) {
    // Each step consumes next.length bytes, which is at least 1, so the loop always ends.
    std::u16string out;
    for (size_t at = 0; at < text.size();) {
        const model_sequence next = model_decode(text, at);
        if (!next.valid && strict) {
            return std::nullopt;
        }
        const char32_t cp = next.valid ? next.code_point : 0xFFFD;
        // Code points above 0xFFFF become a surrogate pair: 0x10348 gives 0xD800 + (0x348 >> 10) =
        // 0xD800 and 0xDC00 + 0x348 = 0xDF48.
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        at += next.length;
    }
    return out;
}

// ---- Conversion calls -------------------------------------------------------------------------------------

void check_multi_byte(const std::string& text, bool strict, bool terminated, uint8_t capacity_choice) {
    // Checks MultiByteToWideChar, both its size query and its conversion, against model_to_utf16.
    // The checks cover the error codes, the exact capacity bound and a sentinel after the output.
    std::string input = text;
    if (terminated) {
        // A length of -1 converts up to and including the first NUL.
        input.push_back('\0');
    }
    // With a terminator the call stops at the first NUL, which may lie inside the generated text.
    // The model therefore sees only the bytes up to and including that NUL, and the rest is never
    // converted.
    const std::string_view converted_part =
        terminated ? std::string_view(input.c_str(), std::char_traits<char>::length(input.c_str()) + 1)
                   : std::string_view(input);
    const int length = terminated ? -1 : int(input.size());
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    // nullopt here means strict mode with invalid text, which is the only case the call must
    // refuse.
    const std::optional<std::u16string> expected = model_to_utf16(converted_part, strict);

    SetLastError(0);
    const int needed = MultiByteToWideChar(CP_UTF8, flags, input.data(), length, nullptr, 0);
    // A zero length without the terminator is an invalid parameter rather than an empty result. A
    // terminated empty input still converts its single NUL.
    if (input.empty() && !terminated) {
        check(needed == 0 && GetLastError() == ERROR_INVALID_PARAMETER, "empty input is refused");
        return;
    }
    if (!expected) {
        check(needed == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION, "invalid UTF-8 is refused");
        return;
    }
    check(needed == int(expected->size()), "the needed length is the model's");

    // The capacity is exact, three units spare, or one short: a needed length of 5 gives 5, 8 or
    // 4. One short of a needed length of 1 is zero, which would turn the call into a size query,
    // so that case stops before converting.
    const int capacity = capacity_choice % 3 == 0 ? needed : capacity_choice % 3 == 1 ? needed + 3 : needed - 1;
    // The buffer is one unit longer than the capacity and filled with 0x5A5A, so the unit just
    // past the written ones can be checked as untouched.
    std::u16string output(size_t(std::max(capacity, 0)) + 1, u'\x5A5A');
    SetLastError(0);
    const int written =
        capacity <= 0 ? -1 : MultiByteToWideChar(CP_UTF8, flags, input.data(), length, output.data(), capacity);
    if (capacity <= 0) {
        return;
    }
    // A buffer smaller than the needed length must make the call return 0 and set the
    // insufficient-buffer error.
    if (capacity < needed) {
        check(written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER, "a short buffer is refused");
        return;
    }
    check(written == needed, "the written length is the needed length");
    check(output.compare(0, size_t(written), *expected) == 0, "the converted units are the model's");
    check(output[size_t(written)] == u'\x5A5A', "nothing is written past the converted units");

    // Valid text comes back unchanged through the other call.
    if (model_to_utf16(converted_part, true)) {
        // Only strictly valid input round-trips, because replaced subparts come back as the bytes
        // of U+FFFD. When terminated, the written units include the NUL, so the byte count matches
        // converted_part with its NUL.
        const int back_size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, output.data(), written, nullptr,
                                                  0, nullptr, nullptr);
        check(back_size == int(converted_part.size()), "the round trip keeps the byte count");
        std::string back(size_t(back_size), '\0');
        check(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, output.data(), written, back.data(), back_size,
                                  nullptr, nullptr) == back_size,
              "the round trip converts");
        check(back == converted_part, "valid UTF-8 comes back unchanged");
    }
}

// The same checks for WideCharToMultiByte, with fuzz::utf16_to_utf8 as the model and
// model_to_utf16 for the way back.
void check_wide(const std::u16string& text, bool strict, bool terminated, uint8_t capacity_choice) {
    std::u16string input = text;
    if (terminated) {
        input.push_back(u'\0');
    }
    size_t through = input.size();
    if (terminated) {
        // find always succeeds because a NUL was just appended. The +1 keeps the NUL in the
        // converted part, as a length of -1 does.
        through = input.find(u'\0') + 1;
    }
    const std::u16string_view converted_part(input.data(), through);
    const int length = terminated ? -1 : int(input.size());
    const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
    const std::optional<std::string> expected = fuzz::utf16_to_utf8(converted_part, strict);

    SetLastError(0);
    const int needed = WideCharToMultiByte(CP_UTF8, flags, input.data(), length, nullptr, 0, nullptr, nullptr);
    if (input.empty() && !terminated) {
        check(needed == 0 && GetLastError() == ERROR_INVALID_PARAMETER, "empty UTF-16 input is refused");
        return;
    }
    if (!expected) {
        check(needed == 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION, "a lone surrogate is refused");
        return;
    }
    check(needed == int(expected->size()), "the needed byte count is the model's");
    const int capacity = capacity_choice % 3 == 0 ? needed : capacity_choice % 3 == 1 ? needed + 3 : needed - 1;
    // The byte sentinel 0x5A plays the role of 0x5A5A above. A capacity of zero or less returns
    // before the call for the same reason as in check_multi_byte.
    std::string output(size_t(std::max(capacity, 0)) + 1, '\x5A');
    SetLastError(0);
    if (capacity <= 0) {
        return;
    }
    const int written =
        WideCharToMultiByte(CP_UTF8, flags, input.data(), length, output.data(), capacity, nullptr, nullptr);
    if (capacity < needed) {
        check(written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER, "a short byte buffer is refused");
        return;
    }
    check(written == needed, "the written byte count is the needed one");
    check(output.compare(0, size_t(written), *expected) == 0, "the converted bytes are the model's");
    check(output[size_t(written)] == '\x5A', "nothing is written past the converted bytes");
    // The way back uses the UTF-8 model rather than the API, so the API's bytes must be strictly
    // valid UTF-8 whenever the UTF-16 input was valid.
    if (fuzz::utf16_to_utf8(converted_part, true)) {
        const std::optional<std::u16string> back = model_to_utf16(std::string_view(output.data(), written), true);
        check(back && *back == converted_part, "valid UTF-16 comes back unchanged");
    }
}

// ---- Bitmap text replacement --------------------------------------------------------------------------------

void check_replacement(const std::string& text) {
    // Walks every position, not just sequence starts, so a decode that begins on a continuation
    // byte is compared too.
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char b = static_cast<unsigned char>(text[at]);
        // Printable ASCII is drawn as itself and is not checked.
        if (b >= 0x20 && b <= 0x7E) {
            continue;
        }
        // For any other byte the model decodes from here. A control byte below 0x20, or DEL,
        // decodes as a valid one-byte sequence, so its expected length is 1 either way.
        const model_sequence sequence = model_decode(text, at);
        // A valid sequence as a whole, every byte of an invalid one on its own; control bytes are one.
        const size_t expected = sequence.valid ? sequence.length : 1;
        check(replaced_sequence_length(text, at) == expected, "a \"?\" stands for a valid sequence or one byte");
        // Offsets past the end must read as not a continuation. The test k < size - at cannot
        // underflow, because at < size inside the loop.
        for (size_t k = 0; k < 6; ++k) {
            const bool expected_continuation =
                k < text.size() - at && (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
            check(is_continuation_byte_at(text, at, k) == expected_continuation, "continuation bytes");
        }
    }
    // At the very end there is no byte to read, even when the text is empty.
    check(!is_continuation_byte_at(text, text.size(), 0), "no byte at the end");
}

// ---- Key and button names -----------------------------------------------------------------------------------

int32_t model_key(std::string_view name) {
    // Only ASCII letters are folded. Other bytes, including NUL and bytes above 0x7F, stay as they
    // are and never match the table.
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c + 32);
        }
    }
    // A single letter or digit maps to its uppercase ASCII code: "z" gives 0x41 + 25 = 0x5A and
    // "0" gives 0x30. Any other single character, such as "/", maps to 0.
    if (lowered.size() == 1) {
        const char c = lowered[0];
        if (c >= 'a' && c <= 'z') {
            return 0x41 + (c - 'a');
        }
        if (c >= '0' && c <= '9') {
            return 0x30 + (c - '0');
        }
        return 0;
    }
    // Names longer than one character must match an entry exactly after folding, so "f13", "f0"
    // and a name with a trailing extra byte all give 0. Aliases such as "esc" and "escape" share
    // one code.
    static const std::pair<std::string_view, int32_t> table[] = {
        {"f1", 0x70},   {"f2", 0x71},      {"f3", 0x72},       {"f4", 0x73},   {"f5", 0x74},   {"f6", 0x75},
        {"f7", 0x76},   {"f8", 0x77},      {"f9", 0x78},       {"f10", 0x79},  {"f11", 0x7A},  {"f12", 0x7B},
        {"left", 0x25}, {"right", 0x27},   {"up", 0x26},       {"down", 0x28}, {"space", 0x20}, {"enter", 0x0D},
        {"return", 0x0D}, {"tab", 0x09},   {"home", 0x24},     {"end", 0x23},  {"pageup", 0x21},
        {"pagedown", 0x22}, {"escape", 0x1B}, {"esc", 0x1B},   {"shift", 0x10}};
    for (const auto& [key, code] : table) {
        if (lowered == key) {
            return code;
        }
    }
    return 0;
}

// Three buttons with their aliases; anything else is 0, including names that only start with an
// alias.
int32_t model_button(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c + 32);
        }
    }
    if (lowered == "left" || lowered == "primary" || lowered == "l") {
        return 0x01;
    }
    if (lowered == "right" || lowered == "secondary" || lowered == "r") {
        return 0x02;
    }
    if (lowered == "middle" || lowered == "m") {
        return 0x04;
    }
    return 0;
}

// Mostly drawn from a list that mixes hits, near misses and case variants for both name tables. A
// choice of 200 or more yields arbitrary bytes instead.
std::string key_name(reader& in) {
    // Twenty-four names. The last is taken with five bytes so its NUL is part of the name; the
    // model does not fold it to "left", so both lookups must give 0 for it.
    static const char* const names[] = {"F1",     "f9",    "F10",   "f12",   "f13",   "f0",     "F",  "Esc",
                                        "ESCAPE", "PageUp", "space", "LEFT",  "Primary", "m",    "R",  "z",
                                        "0",      "9",      "/",     "shift", "enter",  "return", "",  "lefT\0"};
    const uint8_t choice = in.byte();
    if (choice < 200) {
        const char* name = names[choice % std::size(names)];
        std::string text(name, choice % std::size(names) == std::size(names) - 1 ? 5 : std::strlen(name));
        // Bit 0x40 of the choice appends one more input byte, so a table name followed by any byte
        // is also tried.
        if ((choice & 0x40) != 0) {
            text.push_back(char(in.byte())); // a name with one byte more
        }
        return text;
    }
    return in.bytes();
}

// Every name goes through both lookups, since some names, such as "left", belong to both tables.
void check_key_name(const std::string& name) {
    check(key_name_to_virtual_key(name) == model_key(name), "a key name maps as the table says");
    check(mouse_button_to_virtual_key(name) == model_button(name), "a button name maps as the table says");
}

// ---- Typed text -----------------------------------------------------------------------------------------------

struct text_model {
    // The expected contents of window_record::text_input, in UTF-8.
    std::string text;
    // Counts accepted code points only; a refused code point leaves it unchanged.
    uint64_t revision = 0;
    // The high surrogate waiting for its low half, or 0 when none waits.
    uint16_t pending = 0;

    // Text excludes C0 controls, DEL, surrogates and values past 0x10FFFF. C1 controls 0x80 to
    // 0x9F are accepted.
    static bool is_text(uint32_t cp) {
        return cp >= 0x20 && cp != 0x7F && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    static bool append(std::string& target, uint32_t cp) {
        if (!is_text(cp)) {
            return false;
        }
        std::string bytes;
        fuzz::append_utf8(bytes, cp);
        // A code point is appended whole or not at all. With 510 bytes held, a three-byte code
        // point is refused rather than cut.
        if (target.size() + bytes.size() > 512) {
            return false;
        }
        target += bytes;
        return true;
    }
    // Direct code points leave `pending` untouched, so a high surrogate keeps waiting across them.
    void code_point(uint32_t cp) {
        if (append(text, cp)) {
            ++revision;
        }
    }
    // A high surrogate replaces any one still pending, dropping the earlier one. A non-surrogate
    // unit clears pending and is appended as a code point. A low surrogate forms a pair only with
    // a pending high one and is dropped otherwise. D800 followed by DC00 gives 0x10000.
    void unit(uint16_t u) {
        if (u >= 0xD800 && u <= 0xDBFF) {
            pending = u;
            return;
        }
        if (!(u >= 0xDC00 && u <= 0xDFFF)) {
            pending = 0;
            code_point(u);
            return;
        }
        const uint16_t high = pending;
        pending = 0;
        if (high >= 0xD800 && high <= 0xDBFF) {
            code_point(0x10000 + ((uint32_t(high) - 0xD800) << 10) + (uint32_t(u) - 0xDC00));
        }
    }
};

// Edges of each test in is_text and of each UTF-8 length, plus values far out of range. A choice
// of 128 or more reads four input bytes as any 32-bit value.
uint32_t typed_code_point(reader& in) {
    static constexpr uint32_t edges[] = {0x00,    0x09,   0x0D,   0x1F,    0x20,     0x7E,      0x7F,
                                         0x80,    0x7FF,  0x800,  0xD7FF,  0xD800,   0xDFFF,    0xE000,
                                         0xFFFF,  0x10000, 0x10FFFF, 0x110000, 0xFFFFFFFF, 0x80000000, 'x'};
    const uint8_t choice = in.byte();
    return choice < 128 ? edges[choice % std::size(edges)] : in.word();
}

// Runs a random mix of the four ways text arrives against one record and the models. It compares
// after every step, so the first step that differs stops the run.
void check_typed_text(reader& in) {
    window_record record;
    text_model model;
    std::string composition;
    std::string composition_model;
    // From 1 to 200 steps, or fewer when the input runs out.
    const size_t steps = 1 + in.byte() % 200;
    for (size_t i = 0; i < steps && !in.done(); ++i) {
        const uint8_t op = in.byte() % 4;
        if (op == 0) {
            // Units go one by one through the record and the model, so a pair split across two
            // op-0 steps still joins.
            const std::u16string units = in.units();
            for (char16_t u : units) {
                append_utf16_input(record, uint16_t(u));
                model.unit(uint16_t(u));
            }
        } else if (op == 1) {
            const uint32_t cp = typed_code_point(in);
            append_text_input(record, cp);
            model.code_point(cp);
        } else if (op == 2) {
            const uint32_t cp = typed_code_point(in);
            // The composition string is held to the same rule as the model's append: text code
            // points only, at most 512 bytes.
            append_utf8_code_point(composition, cp);
            text_model::append(composition_model, cp);
        } else {
            // A long run of one code point fills the text up to its limit.
            const uint32_t cp = (in.byte() & 1) != 0 ? 0x10348 : 0x20AC;
            // A four-byte code point fills exactly 512 bytes after 128 copies. A three-byte one
            // stops at 510 bytes after 170 copies, and the 171st is refused, so the revision rises
            // by 170.
            for (int k = 0; k < 200; ++k) {
                append_text_input(record, cp);
                model.code_point(cp);
            }
        }
        check(record.text_input == model.text, "typed text is the model's");
        check(record.text_input_revision == model.revision, "the text revision counts appended code points");
        check(record.pending_high_surrogate == model.pending, "the pending high surrogate is the model's");
        check(record.text_input.size() <= 512, "typed text stays within 512 bytes");
        check(composition == composition_model, "a composition string is the model's");
        // Whatever mix of units and code points arrives, the record must hold strictly valid
        // UTF-8.
        check(model_to_utf16(record.text_input, true).has_value(), "typed text is valid UTF-8");
    }
}


// ---- The custom frame -----------------------------------------------------------------------------------------

// The zones of the frame, step by step; first match wins.
uint32_t model_hit(int64_t w, int64_t h, bool buttons, int64_t x, int64_t y) {
    // Edge bands are 8 pixels wide inside each side. The inputs are 64-bit, so w - 8 and w - 152
    // cannot overflow for extreme widths.
    const bool left = x >= 0 && x <= 7;
    const bool top = y >= 0 && y <= 7;
    const bool right = w - 8 <= x && x < w;
    const bool bottom = h - 8 <= y && y < h;
    // Corners are tested before edges. When w is below 16 the left and right bands overlap and
    // this order decides: w 10, x 3, y 3 is in both the left and right bands and yields the corner
    // code 13.
    if (left && top) {
        return 13;
    }
    if (top && right) {
        return 14;
    }
    if (left && bottom) {
        return 16;
    }
    if (right && bottom) {
        return 17;
    }
    if (left) {
        return 10;
    }
    if (right) {
        return 11;
    }
    if (top) {
        return 12;
    }
    if (bottom) {
        return 15;
    }
    // With caption buttons, rows 8 to 37 hold three 46-pixel buttons counted from the right edge.
    // For w 200 and y 20: x 170 gives 20, x 120 gives 9 and x 70 gives 8.
    if (y >= 8 && y <= 37 && buttons) {
        if (x >= w - 46 && x < w) {
            return 20;
        }
        if (x >= w - 92 && x < w - 46) {
            return 9;
        }
        if (x >= w - 138 && x < w - 92) {
            return 8;
        }
    } else if (y < 0 || y > 53) {
        return 1;
    }
    // Rows 0 to 53 not claimed above give code 2 for x from 0 to w - 153 and code 1 elsewhere. So
    // with w 200 and y 20, x 20 gives 2 and x 60 gives 1.
    return x < 0 || x >= w - 152 ? 1 : 2;
}

// Yields values near `around` most of the time, fixed edges including both int32 limits, or any
// 32-bit value. This way the frame code meets sizes and points that overflow when offset.
int32_t frame_value(reader& in, int32_t around) {
    const uint8_t choice = in.byte();
    // Choices 0 to 149 give offsets from -75 to +74; around 200 with choice 0 gives 125.
    if (choice < 150) {
        // Near `around`, wrapping at the ends of the 32-bit range.
        return int32_t(uint32_t(around) + uint32_t(int32_t(choice) - 75));
    }
    // Eight edges, picked by the choice modulo 8.
    if (choice < 200) {
        static constexpr int32_t edges[] = {0, 1, -1, 320, 240, std::numeric_limits<int32_t>::max(),
                                            std::numeric_limits<int32_t>::min(), 65535};
        return edges[choice % std::size(edges)];
    }
    return int32_t(in.word());
}

// Checks hit_test_custom_frame against model_hit at four points of one random client size. It then
// checks frame_drag_rect against a literal drag model.
void check_frame(reader& in) {
    window_record record;
    record.client_width = frame_value(in, 200);
    record.client_height = frame_value(in, 100);
    record.caption_buttons = (in.byte() & 1) != 0;
    for (int i = 0; i < 4; ++i) {
        // The x centre is either 100 left of the right edge or 40. The first is computed with
        // unsigned wrap, so a width near the int32 minimum cannot overflow.
        const int32_t x = frame_value(in, (in.byte() & 1) != 0 ? int32_t(uint32_t(record.client_width) - 100u) : 40);
        const int32_t y = frame_value(in, 40);
        const uint32_t got = hit_test_custom_frame(record, POINT{x, y});
        // On a mismatch the sizes, the point and both codes are printed before failing, since the
        // check text alone would not show them.
        if (got != model_hit(record.client_width, record.client_height, record.caption_buttons, x, y)) {
            std::fprintf(stderr, "w %d h %d buttons %d point (%d, %d): %u, expected %u\n", record.client_width,
                         record.client_height, int(record.caption_buttons), x, y, got,
                         model_hit(record.client_width, record.client_height, record.caption_buttons, x, y));
            fail("the hit test follows the zones");
        }
    }
    // A resize drag from a window rectangle by a cursor offset anywhere on the 32-bit plane.
    const RECT start{frame_value(in, 100), frame_value(in, 100), frame_value(in, 600), frame_value(in, 500)};
    // Codes 8 to 21 are used, so codes that move no edge are tried too; those are still subject to
    // the smallest-size rule below.
    const uint32_t code = 8 + in.byte() % 14;
    // Each offset is the difference of two 32-bit values taken in 64 bits, so it spans about twice
    // the int32 range without overflow.
    const int64_t dx = int64_t(frame_value(in, 0)) - frame_value(in, 0);
    const int64_t dy = int64_t(frame_value(in, 0)) - frame_value(in, 0);
    // The edges each code moves follow the codes model_hit gives for that side and its two
    // corners.
    const bool moves_left = code == 10 || code == 13 || code == 16;
    const bool moves_right = code == 11 || code == 14 || code == 17;
    const bool moves_top = code == 12 || code == 13 || code == 14;
    const bool moves_bottom = code == 15 || code == 16 || code == 17;
    int64_t left = int64_t(start.left) + (moves_left ? dx : 0);
    int64_t right = int64_t(start.right) + (moves_right ? dx : 0);
    int64_t top = int64_t(start.top) + (moves_top ? dy : 0);
    int64_t bottom = int64_t(start.bottom) + (moves_bottom ? dy : 0);
    // A result that is too narrow puts the dragged edge 320 from the other one. When the code
    // drags no horizontal edge, the right edge becomes left + 320. For example, left 100, right
    // 600, code 10 and dx 400 give left 500 and width 100, so left becomes 280.
    if (right - left < 320) {
        (moves_left ? left : right) = moves_left ? right - 320 : left + 320;
    }
    if (bottom - top < 240) {
        (moves_top ? top : bottom) = moves_top ? bottom - 240 : top + 240;
    }
    // Results are clamped into the LONG range only after the size rule, so a rectangle beyond the
    // int32 limits ends pinned at them.
    const auto held = [](int64_t v) {
        return LONG(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
    };
    const RECT got = frame_drag_rect(start, code, dx, dy);
    check(got.left == held(left) && got.top == held(top) && got.right == held(right) && got.bottom == held(bottom),
          "a resize drag moves the code's edges and holds the smallest size");
}

} // namespace

// Runs checks one after another until the input is used up. Each op byte modulo 6 picks the next
// check, which reads its own arguments from the same stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader in(data, size);
    while (!in.done()) {
        const uint8_t op = in.byte();
        switch (op % 6) {
        case 0: {
            // Bit 0 of the options byte picks strict mode, bit 1 the terminator, and the upper six
            // bits the capacity choice.
            const uint8_t options = in.byte();
            check_multi_byte(in.bytes(), (options & 1) != 0, (options & 2) != 0, options >> 2);
            break;
        }
        case 1: {
            const uint8_t options = in.byte();
            check_wide(in.units(), (options & 1) != 0, (options & 2) != 0, options >> 2);
            break;
        }
        case 2:
            check_replacement(in.bytes());
            break;
        case 3:
            check_key_name(key_name(in));
            break;
        case 4:
            check_typed_text(in);
            break;
        case 5:
            check_frame(in);
            break;
        }
    }
    return 0;
}

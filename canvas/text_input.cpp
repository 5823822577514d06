/*
 * Turns character and input-method input into UTF-8 text kept on a window record. Character units
 * go through append_utf16_input, which holds a high surrogate on the record until the next unit,
 * and append_text_input, which filters, appends within a 512-byte cap and bumps
 * text_input_revision. record_composition reads the input context's result string or in-progress
 * string. A result is fed unit by unit into text_input and ends composing; an in-progress string
 * replaces composition. Both paths bump composition_revision and move the input-method windows to
 * the caret.
 */
#include "canvas/input_recording.h"

#include "platform/imm32.h"
#include "platform/user32.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace vuro {

using namespace platform;

namespace {

// text_input and composition hold at most this many bytes of UTF-8.
constexpr size_t text_byte_limit = 512;

bool is_high_surrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool is_surrogate(uint32_t code_point) {
    return code_point >= 0xD800 && code_point <= 0xDFFF;
}

// Example: high 0xD83D and low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
uint32_t combine_surrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Control characters, DEL, surrogates and values beyond Unicode are never kept as text.
bool is_text_code_point(uint32_t code_point) {
    return code_point >= 0x20 && code_point != 0x7F && code_point <= 0x10FFFF && !is_surrogate(code_point);
}

// The UTF-8 form of a code point that is_text_code_point accepts; returns its length.
size_t encode_utf8(uint32_t code_point, std::array<char, 4>& bytes) {
    // Example: 0xE9 is below 0x800, so it becomes 0xC3 0xA9.
    if (code_point < 0x80) {
        bytes[0] = char(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        bytes[0] = char(0xC0 | (code_point >> 6));
        bytes[1] = char(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        bytes[0] = char(0xE0 | (code_point >> 12));
        bytes[1] = char(0x80 | ((code_point >> 6) & 0x3F));
        bytes[2] = char(0x80 | (code_point & 0x3F));
        return 3;
    }
    bytes[0] = char(0xF0 | (code_point >> 18));
    bytes[1] = char(0x80 | ((code_point >> 12) & 0x3F));
    bytes[2] = char(0x80 | ((code_point >> 6) & 0x3F));
    bytes[3] = char(0x80 | (code_point & 0x3F));
    return 4;
}

// Appends the code point when it is text and fits within the byte limit.
bool append_within_limit(std::string& text, uint32_t code_point) {
    if (!is_text_code_point(code_point)) {
        return false;
    }
    std::array<char, 4> bytes{};
    const size_t length = encode_utf8(code_point, bytes);
    // The whole sequence is checked, so a code point is never split: at 511 bytes a 2-byte code
    // point is refused, while a 1-byte one still fits.
    if (text.size() + length > text_byte_limit) {
        return false;
    }
    text.append(bytes.data(), length);
    return true;
}

// The UTF-16 units of the input context's composition or result string: at most 512 bytes.
std::vector<uint16_t> read_composition_units(HWND window, LPARAM kind) {
    const HIMC context = ImmGetContext(window);
    if (context == nullptr) {
        return {};
    }
    // 256 units, that is 512 bytes; the size query below is in bytes.
    std::array<uint16_t, text_byte_limit / 2> buffer{};
    size_t units = 0;
    const LONG size = ImmGetCompositionStringW(context, DWORD(kind), nullptr, 0);
    if (size > 0) {
        // Rounded down to an even byte count so only whole UTF-16 units are read. Example: a
        // 700-byte string is read as 512 bytes, or 256 units, and the rest is dropped.
        const DWORD wanted = DWORD(std::min<size_t>(size_t(size), text_byte_limit)) & ~DWORD(1);
        const LONG read = ImmGetCompositionStringW(context, DWORD(kind), buffer.data(), wanted);
        // Never more units than were asked for, whatever the input method answers.
        units = read > 0 ? std::min<size_t>(size_t(read), wanted) / 2 : 0;
    }
    ImmReleaseContext(window, context);
    return std::vector<uint16_t>(buffer.begin(), buffer.begin() + std::ptrdiff_t(units));
}

// A composition string from UTF-16 units; unpaired surrogates are dropped.
std::string composition_text(const std::vector<uint16_t>& units) {
    std::string text;
    text.reserve(std::min<size_t>(3 * units.size(), text_byte_limit));
    // 0 means no high surrogate is waiting. A second high replaces the first, and a non-surrogate
    // discards it.
    uint32_t pending_high = 0;
    for (uint16_t unit : units) {
        if (is_high_surrogate(unit)) {
            pending_high = unit;
            continue;
        }
        if (is_low_surrogate(unit)) {
            if (pending_high != 0) {
                append_utf8_code_point(text, combine_surrogates(pending_high, unit));
            }
            pending_high = 0;
            continue;
        }
        pending_high = 0;
        append_utf8_code_point(text, unit);
    }
    return text;
}

// Units pair with a high surrogate left pending by earlier character input. The pending value is
// cleared afterwards so that a trailing high from the result does not pair with later typing.
void take_composition_result(window_record& record, const std::vector<uint16_t>& units) {
    for (uint16_t unit : units) {
        append_utf16_input(record, unit);
    }
    record.pending_high_surrogate = 0;
    record.composing = false;
    record.composition.clear();
    ++record.composition_revision;
    place_ime_windows(record);
}

void take_composition(window_record& record, const std::vector<uint16_t>& units) {
    record.composing = true;
    record.composition = composition_text(units);
    ++record.composition_revision;
    place_ime_windows(record);
}

} // namespace

// A low surrogate without a waiting high is dropped. Any unit that is not a high surrogate clears
// the waiting one.
void append_utf16_input(window_record& record, uint16_t unit) {
    if (is_high_surrogate(unit)) {
        record.pending_high_surrogate = unit;
        return;
    }
    if (!is_low_surrogate(unit)) {
        record.pending_high_surrogate = 0;
        append_text_input(record, unit);
        return;
    }
    const uint16_t high = record.pending_high_surrogate;
    record.pending_high_surrogate = 0;
    if (is_high_surrogate(high)) {
        append_text_input(record, combine_surrogates(high, unit));
    }
}

// The revision moves only when bytes were really appended, so a refused or overflowing code point
// leaves it unchanged.
void append_text_input(window_record& record, uint32_t code_point) {
    if (append_within_limit(record.text_input, code_point)) {
        ++record.text_input_revision;
    }
}

// The refusal result is discarded: a non-text or overflowing code point is dropped silently.
void append_utf8_code_point(std::string& text, uint32_t code_point) {
    append_within_limit(text, code_point);
}

void record_composition(window_record& record, LPARAM lparam) {
    // When both flags are set, only the result string is taken.
    if ((lparam & GCS_RESULTSTR) != 0) {
        take_composition_result(record, read_composition_units(record.window, GCS_RESULTSTR));
    } else if ((lparam & GCS_COMPSTR) != 0) {
        take_composition(record, read_composition_units(record.window, GCS_COMPSTR));
    }
}

void place_ime_windows(window_record& record) {
    // A negative caret position or a non-positive height means the caret is unknown, and the
    // windows are left where they are.
    if (record.window == nullptr || record.caret_x < 0 || record.caret_y < 0 || record.caret_height <= 0) {
        return;
    }
    const HIMC context = ImmGetContext(record.window);
    if (context == nullptr) {
        return;
    }
    const COMPOSITIONFORM composition{CFS_POINT, POINT{record.caret_x, record.caret_y}, RECT{}};
    ImmSetCompositionWindow(context, &composition);
    // The bottom of the caret, held within 32 bits.
    const int64_t below_caret =
        std::min<int64_t>(int64_t(record.caret_y) + record.caret_height, std::numeric_limits<int32_t>::max());
    // Example: with caret_y 2147483600 and height 100, the sum is held to 2147483647 instead of
    // wrapping to a negative value.
    const CANDIDATEFORM candidate{0, CFS_CANDIDATEPOS, POINT{record.caret_x, LONG(below_caret)}, RECT{}};
    ImmSetCandidateWindow(context, &candidate);
    ImmReleaseContext(record.window, context);
}

} // namespace vuro

// What the host provider fuzz target's parts share: failing with a message, the input reader and a
// few helpers.

#pragma once

#include "host/native_ui_host_provider.h"
#include "tests/host/host_test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace vuro::fuzz {

using vuro::host_capabilities;
using vuro::host_display_record;
using vuro::native_ui_host_provider;
using vuro::provider_snapshot;
using access = vuro::native_ui_host_provider_test_access;

constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int_min = std::numeric_limits<int32_t>::min();

// Prints the check's name with its expected and actual text to stderr, then aborts so the fuzzer
// keeps the input as a crash; it never returns.
[[noreturn]] inline void fail(const std::string& what, const std::string& expected,
                              const std::string& actual) {
    std::fprintf(stderr, "host_provider_fuzz: %s\n  expected: %s\n  actual:   %s\n", what.c_str(),
                 expected.c_str(), actual.c_str());
    std::abort();
}

// Reports a false condition through fail, with "true" as expected and "false" as actual.
inline void expect(bool condition, const std::string& what) {
    if (!condition) {
        fail(what, "true", "false");
    }
}

// Compares text only, so callers must render numbers or records as strings first; any difference
// aborts.
inline void expect_equal(const std::string& what, const std::string& expected, const std::string& actual) {
    if (expected != actual) {
        fail(what, expected, actual);
    }
}

// ---------------------------------------------------------------------------------------------------
// Decoding

struct reader {
    // Input bytes are borrowed, not owned, so they must outlive the reader.
    const uint8_t* data;
    size_t size;
    // The read position only grows; once it reaches size, every later read yields zero.
    size_t at = 0;

    bool done() const { return at >= size; }
    // Past the end it returns 0 without advancing, so decoding never fails on short input. An
    // exhausted input decodes as zero picks: number() gives 0 and text() the empty string.
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Only the low bit counts, so byte 0x02 reads false and 0x03 reads true.
    bool flag() { return (byte() & 1) != 0; }

    // One byte, taken mod 20, selects from fixed values clustered around zero and the int32
    // limits. Pick 11 reads four more bytes and pick 12 one more. A remainder of 19 gives the byte
    // minus 128, so byte 39 yields -89 and the range is -109 to 111.
    int32_t number() {
        const uint8_t pick = byte();
        switch (pick % 20) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return -1;
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 5;
        case 6:
            return 100;
        case 7:
            return int_min;
        case 8:
            return int_max;
        case 9:
            return int_max - 1;
        case 10:
            return int_min + 1;
        case 11: {
            uint32_t raw = 0;
            for (int i = 0; i < 4; ++i) {
                // The shift comes before the OR, so the first byte read lands in the top eight
                // bits.
                raw = (raw << 8) | byte();
            }
            return static_cast<int32_t>(raw);
        }
        case 12:
            return static_cast<int32_t>(byte());
        case 13:
            return -2;
        case 14:
            return 7;
        case 15:
            return 9;
        case 16:
            return 10;
        case 17:
            return int_max - 647;
        case 18:
            return 1000;
        default:
            return static_cast<int32_t>(pick) - 128;
        }
    }

    // One byte, taken mod 40, selects among fixed strings: empty, embedded NUL, malformed and
    // multibyte UTF-8, a 5000-byte run, the clipboard format constants and other fixed names.
    // Remainders 36 to 39 read raw bytes instead.
    std::string text() {
        const uint8_t pick = byte();
        switch (pick % 40) {
        case 0:
            return "";
        case 1:
            return "a";
        case 2:
            return "b";
        case 3:
            return "w1";
        case 4:
            return "w2";
        case 5:
            return "n1";
        case 6:
            return "n2";
        case 7:
            return "{0}";
        case 8:
            return "{1}; x={2}";
        case 9:
            return ";";
        case 10:
            return "a; state=b";
        case 11:
            // The explicit length keeps the bytes after the NUL, which building from the bare
            // literal would drop.
            return std::string("a\0b", 3);
        case 12:
            return std::string(1, '\0');
        case 13:
            return "\xff\xfe"; // invalid UTF-8
        case 14:
            return "\xed\xa0\x80"; // an encoded lone surrogate
        case 15:
            return "\xc3"; // a cut two-byte sequence
        case 16:
            return "\xc3\xa9"; // é
        case 17:
            return "\xf0\x9f\x98\x80"; // a four-byte character
        case 18:
            return std::string(5000, 'x');
        case 19:
            return vuro::clipboard_format_utf8_text;
        case 20:
            return vuro::clipboard_format_rgba8_image;
        case 21:
            return vuro::clipboard_format_vuro_value;
        case 22:
            return "text/plain";
        case 23:
            return "Image/rgba8";
        case 24:
            return "accessibility";
        case 25:
            return "text-input";
        case 26:
            return "clipboard";
        case 27:
            return "display-topology";
        case 28:
            return "session-lifecycle";
        case 29:
            return "virtual-keyboard";
        case 30:
            return "delayed-clipboard";
        case 31:
            return "Clipboard";
        case 32:
            return "main";
        case 33:
            return "{18446744073709551616}";
        case 34:
            return "{}";
        case 35:
            return "host.ui_services x rejected: y";
        default: {
            // Raw bytes from the input.
            const size_t length = byte() % 24;
            std::string raw;
            for (size_t i = 0; i < length && !done(); ++i) {
                raw.push_back(static_cast<char>(byte()));
            }
            return raw;
        }
        }
    }
};

// Stops at int_max instead of overflowing, which would be undefined for int32_t.
inline int32_t saturating_inc(int32_t value) {
    return value == int_max ? int_max : value + 1;
}

// Caps message text at 120 bytes and appends the full size. The 5000-byte pick prints 120 x's and
// then "...(5000 bytes)".
inline std::string shorten(const std::string& text) {
    return text.size() > 120 ? text.substr(0, 120) + "...(" + std::to_string(text.size()) + " bytes)" : text;
}

// The subjects other than the provider (host_provider_fuzz_foundation.cpp).
void run_buffer(reader& in);
void run_machine(reader& in);

} // namespace vuro::fuzz

/*
 * Pins the text helpers. format_placeholders replaces each {digits} with the argument at that
 * index and copies everything else unchanged, including indices past the end and bytes of any
 * value. Length-prefixed texts and identity keys write each part's byte length before it, and the
 * append form must give the same key even when its inputs view the string being appended to.
 * starts_with and is_hex_text compare raw bytes.
 */
#include "foundation/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace vuro {
namespace {

// One template, its arguments and the exact expected output.
struct placeholder_case {
    std::string text;
    std::vector<std::string> arguments;
    std::string expected;
};

// Only a brace followed by one or more ASCII digits and a closing brace is a placeholder, and its
// index is read as an unsigned decimal. Each replacement comes from the arguments, and the scan
// resumes after the closing brace, so inserted text is never scanned again. With {{0}, the first
// brace is copied and {0} is still found.
TEST(FormatPlaceholders, FillsPlaceholdersAndCopiesEverythingElseAsWritten) {
    const std::vector<placeholder_case> cases = {
        {"{0}-{1}", {"a", "b"}, "a-b"},
        {"{1}{0}{1}", {"a", "b"}, "bab"},
        {"x{0}y{0}z", {"a"}, "xayaz"},
        {"{1}", {"a", "b", "c"}, "b"},
        {"no placeholders here", {}, "no placeholders here"},
        {"", {"a", "b"}, ""},
        {"{0}", {""}, ""},
        // An index past the end stays visible.
        {"{2}", {"a"}, "{2}"},
        {"{7}", {"a", "b", "c"}, "{7}"},
        {"{0}", {}, "{0}"},
        {"{18446744073709551615}", {"a"}, "{18446744073709551615}"},
        // Leading zeros name the same argument, however many there are.
        {"{00}", {"a"}, "a"},
        {"{000000000000000000000000000001}", {"a", "b"}, "b"},
        // Anything but one or more digits between the braces is copied literally.
        {"{}", {"a"}, "{}"},
        {"{x}", {"a"}, "{x}"},
        {"{ 1}", {"a", "b"}, "{ 1}"},
        {"{1 }", {"a", "b"}, "{1 }"},
        {"{-1}", {"a", "b"}, "{-1}"},
        {"{+1}", {"a", "b"}, "{+1}"},
        {"{0x1}", {"a", "b"}, "{0x1}"},
        {"{", {"a"}, "{"},
        {"}", {"a"}, "}"},
        {"{0", {"a"}, "{0"},
        {"0}", {"a"}, "0}"},
        {"{{0}", {"a"}, "{a"},
        {"{0}}", {"a"}, "a}"},
        {"{{0}}", {"a"}, "{a}"},
        {"{0}{", {"a"}, "a{"},
        {"}{0}", {"a"}, "}a"},
        {"{x}{0}", {"a"}, "{x}a"},
        {"{a{0}", {"z"}, "{az"},
        {"{{{1}", {"a", "b"}, "{{b"},
        {"{}{0}{}", {"a"}, "{}a{}"},
        // Inserted arguments are never scanned again.
        {"{0}", {"{0}"}, "{0}"},
        {"{0}{1}", {"{1}", "b"}, "{1}b"},
        {"{0}", {"{"}, "{"},
        {"{0}0}", {"{"}, "{0}"},
        // Bytes pass through untouched.
        {"\xC3\xA9{0}\xC3\xBC", {"\xC3\x9F"}, "\xC3\xA9\xC3\x9F\xC3\xBC"},
        {std::string("a\0{0}", 5), {std::string("\0b", 2)}, std::string("a\0\0b", 4)},
    };
    for (const placeholder_case& c : cases) {
        // The template is streamed so that a failure names the row.
        EXPECT_EQ(format_placeholders(c.text, c.arguments), c.expected) << "template: " << c.text;
    }
}

// With 100000 braces, only the last one can begin a placeholder, and a long run must still be
// copied unchanged.
TEST(FormatPlaceholders, CopiesLongRunsOfOpeningBracesUnchanged) {
    const std::string braces(100000, '{');
    const std::vector<placeholder_case> cases = {
        {braces, {"a"}, braces},
        {braces + "}", {"a"}, braces + "}"},
        {braces + "0}", {"a"}, std::string(99999, '{') + "a"},
        {braces + "x}{1}" + braces, {"a", "b"}, braces + "x}b" + braces},
    };
    for (const placeholder_case& c : cases) {
        EXPECT_EQ(format_placeholders(c.text, c.arguments), c.expected)
            << "template of " << c.text.size() << " bytes";
    }
}

// An index too big for 64 bits fails with std::out_of_range from stoull, whatever the arguments
// are, even none. The largest 64-bit value does not throw; it stays literal.
TEST(FormatPlaceholders, ThrowsOutOfRangeForIndexAbove64Bits) {
    const std::vector<std::string> templates = {
        "{" + std::string(20, '9') + "}",
        "{18446744073709551616}",
        "ok {0} then {99999999999999999999999}",
    };
    for (const std::string& text : templates) {
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"a", "b"}}) {
            try {
                format_placeholders(text, arguments);
                ADD_FAILURE() << "no exception for " << text;
            } catch (const std::out_of_range& error) {
                // The message is the name of the parsing function.
                EXPECT_EQ(std::string(error.what()), "stoull") << text;
            }
        }
    }
}

// The prefix is the byte count, not the character count, so the three-byte UTF-8 euro sign gets 3.
TEST(FormatLengthPrefixed, WritesByteLengthColonAndText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"paint", "5:paint"}, {"", "0:"},
        {"a:b", "3:a:b"},     {"\xE2\x82\xAC", "3:\xE2\x82\xAC"},
        {"{1}", "3:{1}"},     {std::string(12, 'x'), "12:" + std::string(12, 'x')},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(format_length_prefixed(text), expected);
    }
}

// Kind and id are each length-prefixed and followed by the signed decimal number. The lengths keep
// keys apart even when the texts hold colons: "a:b" with "c" gives 3:a:b:1:c, which no other split
// can produce.
TEST(FormatIdentityKey, JoinsLengthPrefixedKindAndIdWithTheNumber) {
    struct identity_case {
        std::string kind;
        std::string id;
        int32_t number;
        std::string expected;
    };
    const std::vector<identity_case> cases = {
        {"paint", "p1", 3, "5:paint:2:p1:3"},
        {"paint", "p1", -1, "5:paint:2:p1:-1"},
        {"", "", 0, "0::0::0"},
        {"a:b", "c", std::numeric_limits<int32_t>::min(), "3:a:b:1:c:-2147483648"},
        {"image", "\xC3\xA9", std::numeric_limits<int32_t>::max(), "5:image:2:\xC3\xA9:2147483647"},
        {"{0}", "{1}", 7, "3:{0}:3:{1}:7"},
    };
    // Starts with "x" so that the final check shows appending keeps earlier text.
    std::string appended = "x";
    std::string expected_appended = "x";
    for (const identity_case& c : cases) {
        EXPECT_EQ(format_identity_key(c.kind, c.id, c.number), c.expected);
        append_identity_key(appended, c.kind, c.id, c.number);
        expected_appended += c.expected;
    }
    EXPECT_EQ(appended, expected_appended) << "appending keeps what the text held";
}

// Lengths and numbers across every digit count, and texts on both sides of the length at which a key
// no longer fits the writer's stack buffer, against the key spelled out with std::to_string.
TEST(FormatIdentityKey, WritesEveryWidthOfLengthAndNumber) {
    // Numbers of one to six digits, positive and negative, change the key's length.
    const std::vector<int32_t> numbers = {0, 9, 10, 99, 100, 999, 1000, 123456, -1, -9, -10, -999, -1000};
    // Id lengths from 130 to 138 combine with the kind lengths to cross the length at which the
    // key no longer fits the stack buffer.
    const std::vector<size_t> id_lengths = {0,   1,   9,   10,  99,  100,  130, 131,
                                            132, 137, 138, 200, 999, 1000, 1001};
    for (const size_t id_length : id_lengths) {
        for (const size_t kind_length : {size_t{5}, size_t{16}, size_t{100}}) {
            const std::string id(id_length, 'i');
            const std::string kind(kind_length, 'k');
            for (const int32_t number : numbers) {
                // Builds the expected key with std::to_string, independently of the code under
                // test.
                const std::string expected = std::to_string(kind.size()) + ":" + kind + ":" +
                                             std::to_string(id.size()) + ":" + id + ":" +
                                             std::to_string(number);
                std::string appended = "prefix";
                append_identity_key(appended, kind, id, number);
                ASSERT_EQ(appended, "prefix" + expected) << kind_length << " " << id_length << " " << number;
                ASSERT_EQ(format_identity_key(kind, id, number), expected);
            }
        }
    }
}

// The kind and the id may be views of the text the key is appended to, as a string may be appended to
// itself: the key is that of the text as it was before the call, however long.
TEST(FormatIdentityKey, AppendsAKeyMadeOfTheTextItself) {
    for (const size_t length : {size_t{3}, size_t{200}, size_t{1000}}) {
        std::string text(length, 'a');
        // Asks for the capacity to match the size, so the append is likely to reallocate and move
        // the bytes the views refer to.
        text.shrink_to_fit();
        const std::string before = text;
        const std::string_view whole = text;
        // Both the kind and the id view the text being appended to.
        append_identity_key(text, whole.substr(0, 2), whole, 4);
        // The expected key is computed from a copy taken before the call.
        const std::string expected = before + format_identity_key(before.substr(0, 2), before, 4);
        EXPECT_TRUE(text == expected) << length;
    }
}

TEST(FormatBool, WritesTrueOrFalse) {
    EXPECT_EQ(format_bool(true), "true");
    EXPECT_EQ(format_bool(false), "false");
}

// starts_with compares bytes case-sensitively, embedded NUL included. An empty prefix matches any
// text, even an empty one.
TEST(StartsWith, ComparesTheLeadingBytes) {
    struct prefix_case {
        std::string text;
        std::string prefix;
        bool expected;
    };
    const std::vector<prefix_case> cases = {
        {"sha256:ab", "sha256:", true},
        {"sha", "sha256:", false},
        {"x", "", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"Sha256:ab", "sha256:", false},
        {std::string("a\0b", 3), std::string("a\0", 2), true},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const prefix_case& c : cases) {
        EXPECT_EQ(starts_with(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
    }
}

TEST(IsHexText, AcceptsOnlyHexadecimalDigits) {
    // The empty text counts as hex, and each ASCII neighbour of the ranges 0-9, A-F and a-f is
    // rejected.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"0aF9", true},
        {"0123456789abcdefABCDEF", true},
        {"0g", false},
        {"0x1", false},
        // The neighbours of each accepted range.
        {"/", false},
        {":", false},
        {"@", false},
        {"G", false},
        {"`", false},
        {"g", false},
        {" 1", false},
        {"1 ", false},
        {"-1", false},
        {"\xC3\xA9", false},
        {std::string("a\0", 2), false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(is_hex_text(text), expected) << text;
    }
}

// Long texts are read in blocks; a single foreign byte is found wherever it lies, the last byte of a
// block and the first of the next included.
TEST(IsHexText, FindsOneForeignByteAnywhereInALongText) {
    // 222 hex digits, long enough to be read in several blocks.
    const std::string digits = std::string(200, 'a') + "0123456789ABCDEFabcdef";
    EXPECT_TRUE(is_hex_text(digits));
    // Every position gets each foreign byte in turn, so a block's first and last bytes are both
    // covered.
    for (size_t position = 0; position < digits.size(); ++position) {
        for (const char foreign : {'g', 'G', ' ', '\0'}) {
            std::string text = digits;
            text[position] = foreign;
            EXPECT_FALSE(is_hex_text(text)) << "foreign byte " << int{foreign} << " at " << position;
        }
    }
}

} // namespace
} // namespace vuro

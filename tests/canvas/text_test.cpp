#include "canvas/text.h"

#include "canvas/drawing.h"
#include "platform/gl.h"
#include "tests/canvas/drawing_fixture.h"

#include <cstring>
#include <string>

namespace vuro::testing {
namespace {

TEST(replaced_sequence_length, CoversOneValidSequenceOrOneByte) {
    struct sequence_case {
        std::string bytes;
        size_t length;
    };
    const sequence_case cases[] = {
        {"\xC3\xA9", 2},             // a Latin letter with accent
        {"\xDF\xBF", 2},             // the last two-byte character
        {"\xE2\x82\xAC", 3},         // a currency sign
        {"\xF0\x9F\x98\x80", 4},     // a four-byte character
        {"\xF0\x90\x80\x80", 4},     // the first four-byte character
        {"\xC3\x41", 1},             // a lead byte without its continuation
        {"\x80", 1},                 // a stray continuation byte
        {"\xED\xA0\x80", 1},         // an encoded surrogate
        {"\xED\x9F\xBF", 3},         // the last character before the surrogates
        {"\xE0\x80\x80", 1},         // overlong
        {"\xE0\xA0\x80", 3},         // the first three-byte character
        {"\xF0\x8F\xBF\xBF", 1},     // overlong
        {"\xF4\x8F\xBF\xBF", 4},     // the last code point
        {"\xF4\x90\x80\x80", 1},     // beyond the last code point
        {"\xF5\x80\x80\x80", 1},     // no such lead byte
        {"\xC0\x80", 1},             // always overlong
        {"\xC1\xBF", 1},             // always overlong
        {"\xE2\x82", 1},             // truncated at the end of the text
        {"\xF0\x9F\x98", 1},         // truncated at the end of the text
        {"\t", 1},                   // a control byte
        {"\x7F", 1},                 // delete
        {std::string("\x00", 1), 1}, // a null byte inside the text
    };
    for (const sequence_case& c : cases) {
        EXPECT_EQ(replaced_sequence_length(c.bytes, 0), c.length) << ::testing::PrintToString(c.bytes);
    }
}

TEST(is_continuation_byte_at, LooksOnlyInsideTheText) {
    const std::string text = "\xC3\xA9";
    EXPECT_TRUE(is_continuation_byte_at(text, 0, 1));
    EXPECT_FALSE(is_continuation_byte_at(text, 0, 0));
    EXPECT_FALSE(is_continuation_byte_at(text, 0, 2));
    EXPECT_FALSE(is_continuation_byte_at(text, 1, 1));
    EXPECT_FALSE(is_continuation_byte_at(text, 5, 0));
    // A view that ends before a continuation byte does not see it.
    const std::string_view cut("\xE2\x82\xAC", 2);
    EXPECT_FALSE(is_continuation_byte_at(cut, 0, 2));
    EXPECT_EQ(replaced_sequence_length(cut, 0), 1u);
}

TEST(text_style_for, ChoosesTheSizeByStyleNumber) {
    struct style_case {
        int32_t style;
        size_t regular_slot;
        int32_t baseline;
    };
    const style_case cases[] = {
        {-2147483647 - 1, 4, 12},
        {0, 4, 12},
        {150, 4, 12},
        {249, 4, 12},
        {250, 6, 16},
        {329, 6, 16},
        {330, 8, 23},
        {331, 6, 16},
        {2147483647, 6, 16},
    };
    for (const style_case& c : cases) {
        const text_style style = text_style_for(c.style);
        EXPECT_EQ(style.regular_slot, c.regular_slot) << c.style;
        EXPECT_EQ(style.bold_slot, c.regular_slot + 1) << c.style;
        EXPECT_EQ(style.baseline_offset, c.baseline) << c.style;
    }
}

using text_test = canvas_test;

constexpr rgb white{255, 255, 255};

// The rows and columns that hold ink in a block.
struct ink_extent {
    int top = 1 << 30;
    int bottom = -1;
    int left = 1 << 30;
    int right = -1;
};

ink_extent extent_of(const pixel_block& block) {
    ink_extent extent;
    for (int row = block.y; row < block.y + block.height; ++row) {
        for (int column = block.x; column < block.x + block.width; ++column) {
            if (!within(block.at(column, row), frame_background, 1)) {
                extent.top = std::min(extent.top, row);
                extent.bottom = std::max(extent.bottom, row);
                extent.left = std::min(extent.left, column);
                extent.right = std::max(extent.right, column);
            }
        }
    }
    return extent;
}

TEST_F(text_test, InkSitsOnTheBaselineOfTheChosenSize) {
    struct size_case {
        const char* name;
        void (*draw)(int32_t x, int32_t y);
        int32_t baseline;
        int32_t cap_height_at_least;
    };
    const size_case cases[] = {
        {"style 150", [](int32_t x, int32_t y) { DrawTextStyled("MH", x, y, 150, 255, 255, 255); }, 12, 9},
        {"style 249", [](int32_t x, int32_t y) { DrawTextStyled("MH", x, y, 249, 255, 255, 255); }, 12, 9},
        {"style 250", [](int32_t x, int32_t y) { DrawTextStyled("MH", x, y, 250, 255, 255, 255); }, 16, 12},
        {"style 329", [](int32_t x, int32_t y) { DrawTextStyled("MH", x, y, 329, 255, 255, 255); }, 16, 12},
        {"style 330", [](int32_t x, int32_t y) { DrawTextStyled("MH", x, y, 330, 255, 255, 255); }, 23, 18},
        {"style 331", [](int32_t x, int32_t y) { DrawTextStyled("MH", x, y, 331, 255, 255, 255); }, 16, 12},
        {"heading 149", [](int32_t x, int32_t y) { DrawHeading("MH", x, y, 149); }, 16, 12},
        {"heading 150", [](int32_t x, int32_t y) { DrawHeading("MH", x, y, 150); }, 23, 18},
        {"caption", [](int32_t x, int32_t y) { DrawCaption("MH", x, y); }, 12, 9},
    };
    const window_record& record = open_window(320, 200);
    for (const size_case& c : cases) {
        BeginFrame("", "");
        c.draw(100, 140);
        const ink_extent ink = extent_of(read_block(record, 90, 130, 120, 60));
        EXPECT_EQ(ink.bottom, 140 + c.baseline - 1) << c.name;
        EXPECT_GE(ink.bottom - ink.top + 1, c.cap_height_at_least) << c.name;
        EXPECT_GE(ink.left, 100) << c.name;
        EXPECT_LE(ink.left, 103) << c.name;
    }
}

TEST_F(text_test, EveryCharacterOutsideAsciiShowsAsOneQuestionMark) {
    struct replacement_case {
        std::string text;
        std::string shown_as;
    };
    const replacement_case cases[] = {
        {"\xC3\xA9", "?"},
        {"caf\xC3\xA9!", "caf?!"},
        {"\xE2\x82\xAC"
         "5",
         "?5"},
        {"\xF0\x9F\x98\x80", "?"},
        {"\xC3\x41", "?A"},
        {"\x80", "?"},
        {"\xED\xA0\x80", "???"},
        {"a\tb", "a?b"},
        {"line\nbreak", "line?break"},
        {"\x7F~", "?~"},
    };
    const window_record& record = open_window(400, 200);
    for (const replacement_case& c : cases) {
        BeginFrame("", "");
        DrawTextStyled(c.text, 20, 150, 150, 255, 255, 255);
        DrawTextStyled(c.shown_as, 220, 150, 150, 255, 255, 255);
        const pixel_block drawn = read_block(record, 15, 140, 170, 30);
        const pixel_block expected = read_block(record, 215, 140, 170, 30);
        EXPECT_GT(ink_count(expected, frame_background), 10) << c.shown_as;
        EXPECT_TRUE(ink_mask(drawn, frame_background) == ink_mask(expected, frame_background))
            << ::testing::PrintToString(c.text) << " is not drawn as " << c.shown_as;
    }
}

// Text whose start lies outside the window shows the part that lies inside, the same pixels as the
// text drawn inside the window, moved.
TEST_F(text_test, TextStartingOutsideTheWindowIsCutAtItsEdge) {
    struct cut_case {
        const char* name;
        const char* text;
        int32_t x, y;                     // where the text is drawn, its start outside the 320 x 200 window
        int32_t shift_x, shift_y;         // the reference is drawn this much further right and down
        int32_t left, top, width, height; // the part of the window that shows the cut text
    };
    const cut_case cases[] = {
        {"left edge", "MMMMMM", -7, 100, 100, 0, 0, 90, 40, 30},
        {"below the bottom edge", "MHMH", 100, 192, 0, -100, 90, 180, 60, 20},
        {"above the top edge", "gjpq", 100, -13, 0, 100, 90, 0, 60, 8},
    };
    const window_record& record = open_window(320, 200);
    for (const cut_case& c : cases) {
        BeginFrame("", "");
        DrawTextStyled(c.text, c.x + c.shift_x, c.y + c.shift_y, 150, 255, 255, 255);
        const pixel_block expected =
            read_block(record, c.left + c.shift_x, c.top + c.shift_y, c.width, c.height);
        BeginFrame("", "");
        DrawTextStyled(c.text, c.x, c.y, 150, 255, 255, 255);
        const pixel_block drawn = read_block(record, c.left, c.top, c.width, c.height);
        EXPECT_GT(ink_count(expected, frame_background), 10) << c.name;
        EXPECT_TRUE(ink_mask(drawn, frame_background) == ink_mask(expected, frame_background)) << c.name;
    }
}

TEST_F(text_test, SpacesDrawNoInk) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    DrawTextStyled("    ", 100, 140, 330, 255, 255, 255);
    EXPECT_EQ(ink_count(read_block(record, 90, 130, 120, 60), frame_background), 0);
}

TEST_F(text_test, EmptyTextDrawsNothing) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    DrawTextStyled("", 20, 150, 150, 255, 255, 255);
    EXPECT_EQ(ink_count(read_block(record, 0, 140, 320, 60), frame_background), 0);
}

// A word drawn straight from one font slot's display lists, with its baseline at baseline_y.
pixel_block word_from_slot(const window_record& record, const char* word, size_t slot, int32_t baseline_y) {
    BeginFrame("", "");
    set_color_rgba(255, 255, 255, 255);
    glRasterPos2f(100.0f, float(baseline_y));
    glListBase(record.fonts[slot].list_base - 32);
    glCallLists(GLsizei(std::strlen(word)), GL_UNSIGNED_BYTE, word);
    return read_block(record, 90, 130, 120, 60);
}

TEST_F(text_test, DrawsWithTheBoldMemberOfThePair) {
    struct pair_case {
        const char* name;
        void (*draw)(const char* word);
        size_t bold_slot;
        size_t regular_slot;
        int32_t baseline;
    };
    const pair_case cases[] = {
        {"caption", [](const char* word) { DrawCaption(word, 100, 140); }, 5, 4, 12},
        {"style 250", [](const char* word) { DrawTextStyled(word, 100, 140, 250, 255, 255, 255); }, 7, 6, 16},
        {"style 330", [](const char* word) { DrawTextStyled(word, 100, 140, 330, 255, 255, 255); }, 9, 8, 23},
    };
    const char* const word = "Mars";
    const window_record& record = open_window(320, 200);
    for (const pair_case& c : cases) {
        BeginFrame("", "");
        c.draw(word);
        const pixel_block drawn = read_block(record, 90, 130, 120, 60);
        const pixel_block bold = word_from_slot(record, word, c.bold_slot, 140 + c.baseline);
        const pixel_block regular = word_from_slot(record, word, c.regular_slot, 140 + c.baseline);
        EXPECT_GT(ink_count(drawn, frame_background), 20) << c.name;
        EXPECT_TRUE(ink_mask(drawn, frame_background) == ink_mask(bold, frame_background)) << c.name;
        EXPECT_FALSE(ink_mask(regular, frame_background) == ink_mask(bold, frame_background)) << c.name;
    }
}

TEST_F(text_test, UsesTheRegularFontWhenTheBoldOneIsMissing) {
    // The fonts are made 12, 13, 15 px, each regular then bold: the sixth is the 15 px bold one.
    platform::test::fail_call("CreateFontA", platform::test::fault_mode::once, 5);
    const window_record& record = open_window(320, 200);
    ASSERT_EQ(record.fonts[5].font, nullptr);
    ASSERT_NE(record.fonts[4].list_base, 0u);
    BeginFrame("", "");
    DrawCaption("MH", 100, 140);
    const ink_extent ink = extent_of(read_block(record, 90, 130, 120, 60));
    EXPECT_EQ(ink.bottom, 140 + 12 - 1);
}

TEST_F(text_test, UsesTheRegularFontWhenTheBoldListsAreMissing) {
    platform::test::fail_call("wglUseFontBitmapsA", platform::test::fault_mode::once, 5);
    const window_record& record = open_window(320, 200);
    ASSERT_EQ(record.fonts[5].list_base, 0u);
    BeginFrame("", "");
    DrawCaption("MH", 100, 140);
    EXPECT_GT(ink_count(read_block(record, 90, 130, 120, 60), frame_background), 20);
}

// A style whose pair has no lists draws nothing, even while the window's other fonts have theirs.
TEST_F(text_test, APairWithoutListsDrawsNoTextBesideTheOtherFonts) {
    // The first four fonts (12 and 13 px) are made; from the 15 px pair on none is.
    platform::test::fail_call("CreateFontA", platform::test::fault_mode::always, 4);
    const window_record& record = open_window(320, 200);
    ASSERT_NE(record.fonts[0].list_base, 0u);
    ASSERT_EQ(record.fonts[4].list_base, 0u);
    ASSERT_EQ(record.fonts[5].list_base, 0u);
    BeginFrame("", "");
    DrawCaption("MH", 100, 140);
    EXPECT_EQ(ink_count(read_block(record, 0, 0, 320, 200), frame_background), 0);
}

// The 96 lists reserved for a font whose bitmaps could not be made are given back.
TEST_F(text_test, AFontWhoseBitmapsFailedLeavesNoLists) {
    platform::test::fail_call("wglUseFontBitmapsA", platform::test::fault_mode::once, 2);
    const window_record& record = open_window(320, 200);
    ASSERT_EQ(record.fonts[2].list_base, 0u);
    GLuint lists = 0;
    for (GLuint name = 1; name <= 2048; ++name) {
        lists += glIsList(name) ? 1 : 0;
    }
    EXPECT_EQ(lists, 9u * 96u);
}

TEST_F(text_test, WindowWithoutFontsDrawsNoText) {
    platform::test::fail_call("CreateFontA", platform::test::fault_mode::always);
    const window_record& record = open_window(320, 200);
    BeginFrame("Title", "Subtitle");
    DrawTextStyled("MH", 100, 140, 330, 255, 255, 255);
    EXPECT_EQ(ink_count(read_block(record, 0, 0, 320, 200), frame_background), 0);
}

using text_colour_test = framebuffer_test;

TEST_P(text_colour_test, GlyphsTakeTheStyleColour) {
    struct colour_case {
        const char* name;
        void (*draw)();
        rgb colour;
    };
    const colour_case cases[] = {
        {"caption", [] { DrawCaption("MMMM", 20, 150); }, rgb{139, 169, 169}},
        {"heading", [] { DrawHeading("MMMM", 20, 150, 100); }, rgb{221, 233, 230}},
        {"styled", [] { DrawTextStyled("MMMM", 20, 150, 250, 90, 180, 30); }, rgb{90, 180, 30}},
    };
    const window_record& record = open_framebuffer(320, 200);
    // A plain framebuffer keeps the bytes exactly; an sRGB one may round the decoded colour back by one.
    const int tolerance = GetParam() == framebuffer_kind::plain ? 0 : 1;
    for (const colour_case& c : cases) {
        BeginFrame("", "");
        c.draw();
        const pixel_block block = read_block(record, 10, 140, 200, 40);
        int ink = 0;
        for (uint32_t pixel : block.pixels) {
            const rgb colour = colour_of(pixel);
            if (!within(colour, frame_background, 1)) {
                ++ink;
                EXPECT_TRUE(within(colour, c.colour, tolerance)) << c.name << ": " << colour;
            }
        }
        EXPECT_GT(ink, 40) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Framebuffers, text_colour_test,
                         ::testing::Values(framebuffer_kind::srgb, framebuffer_kind::plain),
                         framebuffer_name);

} // namespace
} // namespace vuro::testing

/*
 * Tests how a window's record collects text input. WM_CHAR and WM_IME_CHAR units are paired into
 * code points and appended as UTF-8, with pending_high_surrogate carrying a high surrogate from
 * one message to the next. WM_UNICHAR appends whole code points. Input method messages keep a
 * composition string until its result is typed through the same character path. text_input is
 * capped at 512 bytes; text_input_revision counts appended code points, and composition_revision
 * counts composition starts and changes. Further tests check that each input context taken is
 * released and that the input method windows are placed at the caret.
 */
#include "canvas/input_recording.h"
#include "platform/test_input_devices.h"
#include "platform/user32.h"
#include "tests/canvas/input_fixture.h"

#include <limits>
#include <string>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

const std::string grinning = "\xF0\x9F\x98\x80"; // U+1F600, a surrogate pair in UTF-16
// Two bytes of UTF-8, one UTF-16 unit.
const std::string e_acute = "\xC3\xA9";
const std::string kana_a = "\xE3\x81\x82"; // three bytes of UTF-8, one UTF-16 unit

// Posts each unit as its own message with lParam 1, a repeat count of one, so a surrogate pair
// arrives split across two messages.
void post_units(HWND window, UINT message, const std::vector<WPARAM>& units) {
    for (WPARAM unit : units) {
        pt::post(window, message, unit, 1);
    }
}

TEST_F(input_test, CharacterMessagesAppendUtf8AndPairSurrogates) {
    struct units_case {
        const char* name;
        std::vector<WPARAM> units;
        std::string text;
        uint64_t code_points;
    };
    // A high surrogate is kept only until the next unit. A low surrogate completes it into one
    // code point, for example 0xD83D then 0xDE00 gives four bytes and a revision step of 1. Any
    // other unit drops the high surrogate, and a low surrogate without one is dropped. Controls,
    // including DEL and NUL, add nothing.
    const units_case cases[] = {
        {"ascii", {u'h', u'i'}, "hi", 2},
        {"pair", {0xD83D, 0xDE00}, grinning, 1},
        {"lone low surrogate", {0xDE00}, "", 0},
        {"high then a letter", {0xD83D, u'a'}, "a", 1},
        {"high, letter, low", {0xD83D, u'a', 0xDE00}, "a", 1},
        {"lowest pair", {0xD800, 0xDC00}, "\xF0\x90\x80\x80", 1},
        {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", 1},
        {"last unit of 16 bits", {0xFFFF}, "\xEF\xBF\xBF", 1},
        {"two highs then a low", {0xD83C, 0xD83D, 0xDE00}, grinning, 1},
        {"low after a pair", {0xD83D, 0xDE00, 0xDE00}, grinning, 1},
        {"controls", {0x0D, 0x09, 0x08, 0x1B, 0x1F, 0x7F, 0x00}, "", 0},
        {"space and accents", {0x20, 0xE9, 0x3042}, " " + e_acute + kana_a, 3},
        // A wParam wider than 16 bits is no UTF-16 unit: nothing is recorded, and a pending high
        // surrogate is dropped as before any unit that is not a low one.
        {"beyond 16 bits", {0x10041}, "", 0},
        {"beyond 16 bits, then a low surrogate", {0x1D83D, 0xDE00}, "", 0},
        {"high, beyond 16 bits, low", {0xD83D, 0x10041, 0xDE00}, "", 0},
    };
    // Both character messages must give the same results for every case.
    for (const UINT message : {UINT(WM_CHAR), UINT(WM_IME_CHAR)}) {
        for (const units_case& c : cases) {
            // Resets the text and any pending surrogate so no case inherits state from the one
            // before.
            record().text_input.clear();
            record().pending_high_surrogate = 0;
            const uint64_t revision = record().text_input_revision;
            post_units(window(), message, c.units);
            drain();
            EXPECT_EQ(record().text_input, c.text) << c.name << ", message " << message;
            EXPECT_EQ(record().text_input_revision, revision + c.code_points)
                << c.name << ", message " << message;
        }
    }
}

TEST_F(input_test, TypedTextArrivesAsCharacters) {
    pt::type_text(window(), "a" + e_acute + grinning);
    drain();
    EXPECT_EQ(record().text_input, "a" + e_acute + grinning);
}

TEST_F(input_test, TextInputKeepsAtMost512Bytes) {
    // 509 bytes leaves room for exactly 3 more. A character that would pass 512 bytes is dropped
    // whole, and a later, shorter one can still fit.
    record().text_input = std::string(509, 'x');
    const uint64_t revision = record().text_input_revision;
    pt::type_text(window(), grinning); // 4 bytes: 513, dropped
    drain();
    EXPECT_EQ(record().text_input.size(), 509u);
    pt::type_text(window(), e_acute); // 2 bytes: 511
    pt::type_text(window(), kana_a);  // 3 bytes: 514, dropped
    pt::type_text(window(), "z");     // 1 byte: 512
    pt::type_text(window(), "!");     // 513, dropped
    drain();
    EXPECT_EQ(record().text_input, std::string(509, 'x') + e_acute + "z");
    // Only the two characters that were appended advance the revision.
    EXPECT_EQ(record().text_input_revision, revision + 2);
}

TEST_F(input_test, UnicharMessagesAppendWholeCodePoints) {
    record().pending_high_surrogate = 0xD83D;
    // A whole code point is appended and also clears the pending high surrogate.
    EXPECT_EQ(SendMessageW(window(), WM_UNICHAR, 0x1F600, 0), 0);
    EXPECT_EQ(record().pending_high_surrogate, 0);
    EXPECT_EQ(SendMessageW(window(), WM_UNICHAR, 0xD800, 0), 0); // a surrogate is not a character
    EXPECT_EQ(SendMessageW(window(), WM_UNICHAR, 0x110000, 0), 0);
    // A wParam beyond 32 bits is no code point either, whatever its low bits say.
    EXPECT_EQ(SendMessageW(window(), WM_UNICHAR, (WPARAM(1) << 32) | 'A', 0), 0);
    // 0xFFFF is the WM_UNICHAR probe: the handler answers 1 and appends nothing, so the text holds
    // only the first character.
    EXPECT_EQ(SendMessageW(window(), WM_UNICHAR, 0xFFFF, 0), 1);
    EXPECT_EQ(record().text_input, grinning);
}

// Accepts only text code points: controls below 0x20 and 0x7F are refused, as are surrogates and
// anything above 0x10FFFF. Each accepted code point takes its shortest UTF-8 form. A character
// that would take the string past 512 bytes is not written at all.
TEST(append_utf8_code_point, EncodesTextCodePointsWithin512Bytes) {
    struct code_point_case {
        uint32_t code_point;
        std::string appended;
    };
    const code_point_case cases[] = {
        {0x41, "A"},
        {0xE9, e_acute},
        {0x3042, kana_a},
        {0x1F600, grinning},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        // The edges of the one-, two-, three- and four-byte forms.
        {0x7E, "~"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F, ""},
        {0x7F, ""},
        {0x0A, ""},
        {0xD800, ""},
        {0xDFFF, ""},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (const code_point_case& c : cases) {
        // The "<" prefix shows that the function appends rather than overwrites.
        std::string text = "<";
        append_utf8_code_point(text, c.code_point);
        EXPECT_EQ(text, "<" + c.appended) << std::hex << c.code_point;
    }
    std::string full(510, 'x');
    // 510 + 3 = 513 bytes would pass the cap, so nothing is written; 510 + 2 = 512 fits exactly.
    append_utf8_code_point(full, 0x3042);
    EXPECT_EQ(full.size(), 510u);
    append_utf8_code_point(full, 0xE9);
    EXPECT_EQ(full.size(), 512u);
}

TEST_F(input_test, CompositionFollowsTheInputMethodUntilItsResult) {
    const uint64_t revision = record().composition_revision;
    pt::compose(window(), "k");
    pt::compose(window(), kana_a);
    drain();
    EXPECT_TRUE(record().composing);
    EXPECT_EQ(record().composition, kana_a);
    EXPECT_EQ(record().composition_revision, revision + 3) << "start, then two changes";
    EXPECT_EQ(record().text_input, "");

    // Committing while composing ends the composition and appends its result to the text.
    pt::commit_text(window(), kana_a + e_acute);
    drain();
    EXPECT_FALSE(record().composing);
    EXPECT_EQ(record().composition, "");
    EXPECT_EQ(record().text_input, kana_a + e_acute);

    pt::commit_text(window(), "x"); // no composition open: typed characters
    drain();
    EXPECT_EQ(record().text_input, kana_a + e_acute + "x");
}

// The focus ends a composition for good: once it is back, typed characters are text, not the result of
// the composition that was open when it left.
TEST_F(input_test, ACompositionLeftByTheFocusStaysEnded) {
    pt::compose(window(), kana_a);
    drain();
    ASSERT_TRUE(record().composing);
    // Losing the focus ends the open composition and clears its string.
    pt::activate_window(pt::other_application_window());
    drain();
    EXPECT_FALSE(record().composing);
    EXPECT_EQ(record().composition, "");
    pt::activate_window(window());
    drain();
    ASSERT_TRUE(record().focused);

    const uint64_t revision = record().composition_revision;
    pt::commit_text(window(), "x");
    drain();
    EXPECT_EQ(record().text_input, "x");
    EXPECT_FALSE(record().composing);
    EXPECT_EQ(record().composition_revision, revision) << "typed text changes no composition";
}

TEST_F(input_test, CancelledCompositionLeavesNoText) {
    pt::compose(window(), kana_a);
    // An empty composition string cancels the composition without appending text.
    pt::compose(window(), "");
    drain();
    EXPECT_FALSE(record().composing);
    EXPECT_EQ(record().composition, "");
    EXPECT_EQ(record().text_input, "");
}

TEST_F(input_test, CompositionStringsDropUnpairedSurrogatesAndControls) {
    // a, a pair, a lone low, a high followed by b, b, a lone low, a CR and a trailing high. Only
    // a, the pair and b survive.
    const std::u16string units = {u'a', 0xD83D, 0xDE00, 0xDC00, 0xD83D, u'b', 0xDE00, 0x0D, 0xD83D};
    pt::set_composition_units(window(), GCS_COMPSTR, units);
    SendMessageW(window(), WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_TRUE(record().composing);
    EXPECT_EQ(record().composition, "a" + grinning + "b");
}

TEST_F(input_test, CompositionResultsGoThroughTheCharacterPath) {
    pt::set_composition_units(window(), GCS_RESULTSTR, std::u16string{0xD83D, 0xDE00, u'x', 0xDC00, 0xD83D});
    pt::set_composition_units(window(), GCS_COMPSTR, u"ignored");
    record().composing = true;
    record().composition = "pending";
    // With both flags set, only the result is handled: it is typed, and the pending composition is
    // closed and cleared.
    SendMessageW(window(), WM_IME_COMPOSITION, 0, GCS_RESULTSTR | GCS_COMPSTR); // the result wins
    EXPECT_EQ(record().text_input, grinning + "x");
    EXPECT_EQ(record().pending_high_surrogate, 0) << "a trailing high surrogate is not kept";
    EXPECT_FALSE(record().composing);
    EXPECT_EQ(record().composition, "");
}

TEST_F(input_test, CompositionReadsAtMost512BytesOfUnits) {
    // 300 units of a three-byte character: 256 units are read, of which 170 fit in 512 bytes of UTF-8.
    pt::set_composition_units(window(), GCS_COMPSTR, std::u16string(300, u'\u3042'));
    SendMessageW(window(), WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    std::string expected;
    for (int i = 0; i < 170; ++i) {
        expected += kana_a;
    }
    // 170 x 3 = 510 bytes; a 171st character would take 513 and is dropped.
    EXPECT_EQ(record().composition, expected);
    // A result of 300 letters: the first 256 units are typed.
    pt::set_composition_units(window(), GCS_RESULTSTR, std::u16string(300, u'r'));
    SendMessageW(window(), WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    // Letters take one byte each, so all 256 units read fit in 512 bytes.
    EXPECT_EQ(record().text_input, std::string(256, 'r'));
}

TEST_F(input_test, CompositionWithoutAnInputContextIsEmpty) {
    pt::set_composition_units(window(), GCS_COMPSTR, u"abc");
    // With no input context, the composition still starts, advancing the revision once, but its
    // string stays empty.
    pt::fail_call("ImmGetContext", pt::fault_mode::always);
    const uint64_t revision = record().composition_revision;
    SendMessageW(window(), WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    EXPECT_TRUE(record().composing);
    EXPECT_EQ(record().composition, "");
    EXPECT_EQ(record().composition_revision, revision + 1);
}

// Every input context taken to read a composition or to place the input method's windows is released.
TEST_F(input_test, EveryInputContextTakenIsReleased) {
    pt::set_composition_units(window(), GCS_COMPSTR, u"ka");
    pt::set_composition_units(window(), GCS_RESULTSTR, u"ka");
    struct release_case {
        const char* what;
        LPARAM kind;
        int32_t caret_x;
        int contexts;
    };
    // With the caret unset, only the read takes a context. With the caret set, placing the input
    // method windows takes a second one.
    const release_case cases[] = {
        {"composition, caret unset", GCS_COMPSTR, -1, 1},
        {"composition, caret set", GCS_COMPSTR, 10, 2},
        {"result, caret unset", GCS_RESULTSTR, -1, 1},
        {"result, caret set", GCS_RESULTSTR, 10, 2},
    };
    for (const release_case& c : cases) {
        record().caret_x = c.caret_x;
        record().caret_y = 10;
        record().caret_height = 18;
        // Clears the call log so each case counts only its own context calls.
        pt::clear_calls();
        SendMessageW(window(), WM_IME_COMPOSITION, 0, c.kind);
        EXPECT_EQ(pt::call_count("ImmGetContext"), c.contexts) << c.what;
        EXPECT_EQ(pt::call_count("ImmReleaseContext"), c.contexts) << c.what;
    }
}

TEST_F(input_test, InputMethodWindowsFollowTheCaretOnceItIsSet) {
    pt::compose(window(), "k");
    drain();
    EXPECT_FALSE(pt::composition_window(window()).has_value()) << "the caret starts unset";
    struct caret_case {
        int32_t x, y, height;
    };
    // A negative x or y, or a height of 0 or less, leaves the caret unset, and no windows are
    // placed.
    const caret_case unplaced[] = {{-1, 10, 18}, {10, -1, 18}, {10, 10, 0}, {10, 10, -3}};
    for (const caret_case& c : unplaced) {
        record().caret_x = c.x;
        record().caret_y = c.y;
        record().caret_height = c.height;
        pt::compose(window(), "ka");
        drain();
        EXPECT_FALSE(pt::composition_window(window()).has_value()) << c.x << ", " << c.y << ", " << c.height;
    }
    record().caret_x = 40;
    record().caret_y = 50;
    record().caret_height = 18;
    pt::compose(window(), "kan");
    drain();
    const std::optional<COMPOSITIONFORM> composition = pt::composition_window(window());
    const std::optional<CANDIDATEFORM> candidate = pt::candidate_window(window());
    ASSERT_TRUE(composition.has_value());
    ASSERT_TRUE(candidate.has_value());
    EXPECT_EQ(composition->dwStyle, CFS_POINT);
    EXPECT_EQ(composition->ptCurrentPos.x, 40);
    EXPECT_EQ(composition->ptCurrentPos.y, 50);
    EXPECT_EQ(candidate->dwIndex, 0u);
    EXPECT_EQ(candidate->dwStyle, CFS_CANDIDATEPOS);
    EXPECT_EQ(candidate->ptCurrentPos.x, 40);
    // The candidate window goes below the caret, at its bottom: 50 + 18 = 68.
    EXPECT_EQ(candidate->ptCurrentPos.y, 68);

    // The bottom of a caret at the foot of the 32-bit range stays there.
    record().caret_y = std::numeric_limits<int32_t>::max() - 5;
    pt::compose(window(), "kana");
    drain();
    ASSERT_TRUE(pt::candidate_window(window()).has_value());
    // max - 5 + 18 would overflow, so the bottom clamps to int32 max.
    EXPECT_EQ(pt::candidate_window(window())->ptCurrentPos.y, std::numeric_limits<int32_t>::max());

    // The start of a composition places them before any composition string arrives.
    record().caret_x = 7;
    record().caret_y = 9;
    record().caret_height = 12;
    SendMessageW(window(), WM_IME_STARTCOMPOSITION, 0, 0);
    ASSERT_TRUE(pt::composition_window(window()).has_value());
    ASSERT_TRUE(pt::candidate_window(window()).has_value());
    EXPECT_EQ(pt::composition_window(window())->ptCurrentPos.x, 7);
    EXPECT_EQ(pt::composition_window(window())->ptCurrentPos.y, 9);
    EXPECT_EQ(pt::candidate_window(window())->ptCurrentPos.x, 7);
    // The start message places both windows as well: the candidate y is 9 + 12 = 21.
    EXPECT_EQ(pt::candidate_window(window())->ptCurrentPos.y, 21);
}

} // namespace
} // namespace vuro::testing

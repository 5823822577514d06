/*
 * Checks the canvas key and mouse queries against input simulated through the platform test
 * interface. The behaviours covered are mapping key names to virtual-key codes, counting fresh
 * presses per code in the window record, consuming those presses one per KeyPressed call and
 * dropping them with the focus. It also covers recording each key message's code, modifiers and
 * repeat flag, and reading held keys, buttons and the cursor only while the window is in front.
 * Most tests post input, drain and then query. The first tests query without draining, so a query
 * must see posted presses on its own.
 */
#include "canvas/input.h"
#include "platform/user32.h"
#include "tests/canvas/input_fixture.h"
#include "tests/platform/sdl_window_lookup.h"

#include <SDL2/SDL.h>

#include <array>
#include <limits>
#include <string>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

TEST(key_name_to_virtual_key, MapsTheNamedKeysCaseInsensitively) {
    // Letters and digits map to their uppercase ASCII codes as virtual keys. The zero cases show
    // that a name is matched whole: a trailing space, a leading zero as in f01, f0 and f13 outside
    // F1 to F12, other words such as ctrl or spacebar, and a non-ASCII byte sequence all give 0.
    const std::pair<std::string, int32_t> cases[] = {
        {"a", 0x41},     {"A", 0x41},      {"z", 0x5A},        {"f", 0x46},      {"0", 0x30},
        {"9", 0x39},     {"F1", 0x70},     {"f9", 0x78},       {"F10", 0x79},    {"f11", 0x7A},
        {"F12", 0x7B},   {"left", 0x25},   {"RIGHT", 0x27},    {"Up", 0x26},     {"down", 0x28},
        {"SPACE", 0x20}, {"enter", 0x0D},  {"Return", 0x0D},   {"tab", 0x09},    {"home", 0x24},
        {"end", 0x23},   {"pageup", 0x21}, {"PageDown", 0x22}, {"escape", 0x1B}, {"Esc", 0x1B},
        {"shift", 0x10}, {"f0", 0},        {"f13", 0},         {"F1 ", 0},       {"", 0},
        {" ", 0},        {"ctrl", 0},      {"spacebar", 0},    {"page up", 0},   {"\xC3\xA4", 0},
        {"-", 0},        {"f01", 0},       {"Z", 0x5A},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(key_name_to_virtual_key(name), code) << '"' << name << '"';
    }
    // The string's full length counts, not a terminating zero: "a" followed by a NUL byte is no
    // key, though "a" alone is.
    EXPECT_EQ(key_name_to_virtual_key(std::string("a\0", 2)), 0);
}

TEST_F(input_test, KeyPressedConsumesFreshPressesOneAtATime) {
    // Two separate presses leave a count of two, so exactly two calls answer true. The name is
    // matched regardless of case, and both spellings take from the same count.
    press(VK_SPACE);
    press(VK_SPACE);
    EXPECT_TRUE(KeyPressed("SPACE"));
    EXPECT_TRUE(KeyPressed("space"));
    EXPECT_FALSE(KeyPressed("space"));
    EXPECT_FALSE(KeyPressed("a")) << "another key was not pressed";
}

TEST_F(input_test, HoldingAKeyCountsOnePress) {
    // Ten key-downs without a key-up: only the first is a fresh press, and the nine that follow
    // arrive as repeats and add nothing to the count.
    for (int i = 0; i < 10; ++i) {
        pt::key_down(window(), 'A'); // auto-repeat after the first
    }
    pt::key_up(window(), 'A');
    EXPECT_TRUE(KeyPressed("a"));
    EXPECT_FALSE(KeyPressed("a"));
}

TEST_F(input_test, PressesSaturateAtTwoHundredFiftyFive) {
    // A byte counter would wrap 300 presses to 44; the count instead stops at 255. Draining first
    // makes sure all 300 were handled before the count is read.
    for (int i = 0; i < 300; ++i) {
        press(VK_RETURN);
    }
    drain();
    EXPECT_EQ(record().key_press_counts[VK_RETURN], 255);
    int consumed = 0;
    // Each true answer takes one from the count, so the loop ends after exactly 255 calls.
    while (KeyPressed("enter")) {
        ++consumed;
    }
    EXPECT_EQ(consumed, 255);
}

TEST_F(input_test, KeyPressedAnswersOnlyForTheFocusedForegroundWindow) {
    press(VK_ESCAPE);
    drain();
    // With another application in front, or with the record's focus flag cleared, the query
    // answers false but leaves the count alone. The press is still there once both conditions hold
    // again.
    pt::set_foreground_window(pt::other_application_window());
    EXPECT_FALSE(KeyPressed("esc"));
    pt::set_foreground_window(window());
    record().focused = false;
    EXPECT_FALSE(KeyPressed("esc"));
    record().focused = true;
    EXPECT_TRUE(KeyPressed("esc")) << "the press waited while the window was not in front";
}

TEST_F(input_test, LosingTheFocusDropsQueuedPresses) {
    press('Q');
    drain();
    // Deactivation and reactivation both happen before any query, so it is the focus loss itself
    // that drops the press, not a later check.
    pt::activate_window(pt::other_application_window());
    pt::activate_window(window());
    EXPECT_FALSE(KeyPressed("q"));
}

// The window system reports a key typed just before the focus went, and then the loss of the focus, in one
// batch: the press is the window's while it has the focus, and goes with the focus.
TEST_F(canvas_test, AKeyTypedJustBeforeTheFocusWentIsDroppedWithTheFocus) {
    // This test feeds SDL events directly, so it opens its own window and looks up the SDL id of
    // the window titled "canvas test"; an id of 0 ends the test.
    window_record& record = open_window();
    const Uint32 sdl_window = sdl_window_id("canvas test");
    ASSERT_NE(sdl_window, 0u);
    push_focus(sdl_window, SDL_WINDOWEVENT_FOCUS_GAINED);
    drain();
    ASSERT_TRUE(record.focused);
    // The down and up for Q are queued together with the focus loss below and are handled in a
    // single drain, forming the one batch the comment above describes.
    for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event key{};
        key.type = type;
        key.key.windowID = sdl_window;
        key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        key.key.keysym.scancode = SDL_SCANCODE_Q;
        key.key.keysym.sym = SDLK_q;
        SDL_PushEvent(&key);
    }
    push_focus(sdl_window, SDL_WINDOWEVENT_FOCUS_LOST);
    drain();
    EXPECT_FALSE(record.focused);
    // event_code shows the key message was handled, while the zero count shows its press went with
    // the focus.
    EXPECT_EQ(record.event_code, 'Q') << "the key reached the window";
    EXPECT_EQ(record.key_press_counts['Q'], 0);
    // Regaining the focus does not bring the dropped press back.
    push_focus(sdl_window, SDL_WINDOWEVENT_FOCUS_GAINED);
    drain();
    ASSERT_TRUE(record.focused);
    EXPECT_FALSE(KeyPressed("q"));
}

TEST_F(input_test, KeyEventsRecordCodeModifiersAndRepeat) {
    // The mask values follow the steps: shift alone gives 1, adding control gives 3, releasing
    // shift leaves 2, and alt then makes 6. So shift, control and alt hold bits 1, 2 and 4.
    pt::key_down(window(), VK_SHIFT);
    drain();
    EXPECT_EQ(record().modifier_mask, 1);
    EXPECT_EQ(record().event_kind, 100);
    EXPECT_EQ(record().event_repeat, 0);
    pt::key_down(window(), VK_CONTROL);
    // The second key-down of control is a repeat: event_repeat becomes 1 while control's press
    // count stays 1.
    pt::key_down(window(), VK_CONTROL); // a repeat
    drain();
    EXPECT_EQ(record().modifier_mask, 3);
    EXPECT_EQ(record().event_modifiers, 3);
    EXPECT_EQ(record().event_code, VK_CONTROL);
    EXPECT_EQ(record().event_detail, VK_CONTROL);
    EXPECT_EQ(record().event_repeat, 1);
    EXPECT_EQ(record().key_press_counts[VK_CONTROL], 1);
    pt::key_up(window(), VK_SHIFT);
    drain();
    EXPECT_EQ(record().modifier_mask, 2);
    // After the key-up the kind reads 101, where key-downs give 100, and event_repeat still reads
    // 1.
    EXPECT_EQ(record().event_kind, 101);
    EXPECT_EQ(record().event_repeat, 1);
    // Even arriving as a system key, alt updates the modifier mask like the other modifiers.
    pt::key_down(window(), VK_MENU); // a system key
    drain();
    EXPECT_EQ(record().modifier_mask, 6);
    EXPECT_EQ(record().key_event_words, (std::array<int64_t, 3>{1, 1, 0}));
}

// A key-down is a repeat when its lParam has the previous-state bit or a repeat count above 1; the scan
// code, extended, context and transition bits do not make one.
TEST_F(input_test, KeyDownRepeatsAreTheRepeatCountAndPreviousStateBitsOnly) {
    struct lparam_case {
        LPARAM lparam;
        int64_t repeat;
    };
    // In a Win32 key-down lParam, bits 0 to 15 are the repeat count, 16 to 23 the scan code, 24
    // the extended flag, 29 the context, 30 the previous state and 31 the transition. Counts of 0
    // and 1 are no repeat; counts of 2 and 0xFFFF are; 0x4000FFFE has both marks.
    const lparam_case cases[] = {
        {1, 0},          {0, 0},          {0x00FF0001, 0}, {0x01000001, 0}, {0x20000001, 0},
        {0x80000001, 0}, {2, 1},          {0xFFFF, 1},     {0x40000001, 1}, {0x4000FFFE, 1},
    };
    for (const lparam_case& c : cases) {
        // Counts are cleared each round so the check can tell whether this one message counted a
        // fresh press; only a non-repeat does.
        record().key_press_counts.fill(0);
        SendMessageW(window(), WM_KEYDOWN, 'K', c.lparam);
        EXPECT_EQ(record().event_repeat, c.repeat) << std::hex << c.lparam;
        EXPECT_EQ(record().key_press_counts['K'], c.repeat == 0 ? 1 : 0) << std::hex << c.lparam;
        EXPECT_EQ(record().event_kind, 100) << std::hex << c.lparam;
    }
}

// Presses are counted for the key codes 0..255; KeyPressed answers only for a named key, so the count of
// code 0 is never consumed by a name that maps to no key.
TEST_F(input_test, PressesAreCountedForCodesUpTo255AndCode0IsNeverConsumed) {
    const std::array<uint8_t, 256> none{};
    // Codes 256, 0xFFFF and a value whose low byte is 0x41 touch no slot at all, neither one out
    // of range nor the slot of their low byte. event_code still records the full value.
    for (const WPARAM code : {WPARAM(256), WPARAM(0xFFFF), WPARAM(0x100000041)}) {
        SendMessageW(window(), WM_KEYDOWN, code, 1);
        EXPECT_EQ(record().key_press_counts, none) << std::hex << code;
        EXPECT_EQ(record().event_code, int64_t(code));
        EXPECT_EQ(record().event_kind, 100);
    }
    EXPECT_EQ(record().text_input, "") << "nothing beyond the counts was written";
    // 255 is the last code with a slot and 0 the first.
    SendMessageW(window(), WM_KEYDOWN, 255, 1);
    EXPECT_EQ(record().key_press_counts[255], 1);
    SendMessageW(window(), WM_KEYDOWN, 0, 1);
    ASSERT_EQ(record().key_press_counts[0], 1);
    // Names that map to no key give 0, yet must not take the press counted for code 0, which is
    // still 1 afterwards.
    for (const std::string name : {"", "no such key", "f0", "f13"}) {
        EXPECT_FALSE(KeyPressed(name)) << '"' << name << '"';
    }
    EXPECT_EQ(record().key_press_counts[0], 1);
}

TEST_F(input_test, KeyDownAndMouseDownReadTheHeldStateInTheForegroundOnly) {
    // Held state comes from the simulated asynchronous key state, not from counted presses, so no
    // press is needed. With another application's window or no window in front, the answer is
    // false even while the key is held.
    pt::set_async_key_state(VK_LEFT, true);
    pt::set_async_key_state(VK_LBUTTON, true);
    EXPECT_TRUE(KeyDown("left"));
    EXPECT_TRUE(MouseDown("left"));
    EXPECT_FALSE(KeyDown("right"));
    EXPECT_FALSE(KeyDown("no such key"));
    pt::set_foreground_window(pt::other_application_window());
    EXPECT_FALSE(KeyDown("left"));
    EXPECT_FALSE(MouseDown("left"));
    pt::set_foreground_window(nullptr);
    EXPECT_FALSE(KeyDown("left"));
}

TEST_F(input_test, MouseDownNamesTheThreeButtons) {
    const std::pair<std::string, int> cases[] = {
        {"left", VK_LBUTTON},
        {"PRIMARY", VK_LBUTTON},
        {"l", VK_LBUTTON},
        {"Right", VK_RBUTTON},
        {"secondary", VK_RBUTTON},
        {"R", VK_RBUTTON},
        {"middle", VK_MBUTTON},
        {"M", VK_MBUTTON},
        {"x1", 0},
        {"", 0},
        {"lefty", 0},
        {"wheel", 0},
    };
    for (const auto& [name, button] : cases) {
        // Each name is tried with each of four buttons held alone and must be true only for its
        // own button. So x1 stays false even while X1 is held, and names mapping to 0 match
        // nothing.
        for (int held : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1}) {
            pt::release_all_keys();
            pt::set_async_key_state(held, true);
            EXPECT_EQ(MouseDown(name), held == button) << '"' << name << "\" with button " << held << " held";
        }
    }
}

TEST_F(input_test, MouseQueriesReadTheCursorInClientCoordinates) {
    pt::mouse_move(window(), 30, 40);
    EXPECT_EQ(MouseX(), 30);
    EXPECT_EQ(MouseY(), 40);
    struct rect_case {
        int32_t x, y, width, height;
        bool inside;
    };
    // The cases treat a rectangle as half-open: with the cursor at (30, 40), width 30 from 0
    // misses and width 31 hits. Empty and negative sizes never contain it, while int32-maximum
    // sizes from 10 do. A rectangle from -big ends at -1 and misses, and one starting at big
    // cannot reach 30 whatever its width.
    constexpr int32_t big = std::numeric_limits<int32_t>::max();
    const rect_case cases[] = {
        {30, 40, 1, 1, true},     {31, 40, 1, 1, false},         {30, 41, 1, 1, false},
        {0, 0, 30, 100, false},   {0, 0, 31, 41, true},          {0, 0, 100, 40, false},
        {10, 10, big, big, true}, {-big, -big, big, big, false}, {30, 40, 0, 0, false},
        {30, 40, -1, -1, false},  {big, 40, big, 1, false},
    };
    for (const rect_case& c : cases) {
        EXPECT_EQ(MouseInRect(c.x, c.y, c.width, c.height), c.inside)
            << c.x << ", " << c.y << ", " << c.width << ", " << c.height;
    }
}

TEST_F(input_test, MouseQueriesAnswerMinusOneOutsideTheForeground) {
    pt::mouse_move(window(), 30, 40);
    pt::set_foreground_window(pt::other_application_window());
    EXPECT_EQ(MouseX(), -1);
    EXPECT_EQ(MouseY(), -1);
    // MouseInRect tests the same -1 position, so the 1 x 1 rectangle at (-1, -1) contains it while
    // the window's area does not.
    EXPECT_TRUE(MouseInRect(-1, -1, 1, 1));
    EXPECT_FALSE(MouseInRect(0, 0, 100, 100));
}

} // namespace
} // namespace vuro::testing

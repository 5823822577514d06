// Touch, pointer and input-method calls of the platform layer, and the translation of the window
// system's text-editing, text and finger events into their messages (events pushed into SDL's queue on
// the offscreen driver, as the window system would deliver them).

#include "platform/imm32.h"
#include "platform/pointer_input.h"
#include "platform/test_input_devices.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/sdl_window_lookup.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Builds a text-editing event as the window system would deliver it and queues it for the next
// pump. The event starts zero-filled and strncpy copies at most one byte less than the buffer, so
// the last byte stays zero and overlong text is cut off rather than left unterminated. A window id
// of 0 names no window, which the focus test relies on.
void push_editing(Uint32 window_id, const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    event.edit.windowID = window_id;
    std::strncpy(event.edit.text, text, sizeof(event.edit.text) - 1);
    SDL_PushEvent(&event);
}

// Queues a text-input (commit) event in the same way. The zeroed event plus the size-1 copy keep
// the text terminated.
void push_text(Uint32 window_id, const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window_id;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

// Queues a finger-down event. x and y are fractions of the window's size, not pixels: 0.25 across
// a 200-wide window is 50.
void push_finger_down(Uint32 window_id, SDL_FingerID finger, float x, float y) {
    SDL_Event event{};
    event.type = SDL_FINGERDOWN;
    event.tfinger.windowID = window_id;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    SDL_PushEvent(&event);
}

// Reads one composition string of the window's context in two calls. The first call, with a null
// buffer, answers the size in bytes. The string is sized in UTF-16 units, so 6 bytes gives 3
// units. A negative answer, such as IMM_ERROR_GENERAL, gives an empty string. The context is
// released before returning, so each call pairs its get with a release.
std::u16string composition_string(HWND window, LPARAM kind) {
    const HIMC context = ImmGetContext(window);
    const LONG bytes = ImmGetCompositionStringW(context, DWORD(kind), nullptr, 0);
    std::u16string text(size_t(bytes > 0 ? bytes / 2 : 0), u'\0');
    ImmGetCompositionStringW(context, DWORD(kind), text.data(), DWORD(text.size() * 2));
    ImmReleaseContext(window, context);
    return text;
}

using input_devices_test = platform_test;

// A composition opens on the first editing event, is updated by the next, and is closed by a
// commit or by empty editing text. Text typed with no composition open arrives as characters.
TEST_F(input_devices_test, TextEditingEventsOpenChangeAndCommitAComposition) {
    const HWND window = make_window();
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    // Drops the messages that window creation produced, so each expectation below sees only what
    // its own events caused.
    take_messages();

    // The first editing event both opens the composition and reports it, and the second only
    // reports the change. That is why two events give three messages.
    push_editing(id, "k");
    push_editing(id, "\xE3\x81\x8B"); // one kana
    pump();
    EXPECT_EQ(take_messages(),
              (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION}));
    EXPECT_EQ(composition_string(window, GCS_COMPSTR), u"\u304B");

    // A commit while composing reports the result and then ends the composition. The result string
    // holds the committed text, and the composition string is cleared.
    push_text(id, "\xE8\x98\xAD");
    pump();
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(composition_string(window, GCS_RESULTSTR), u"\u862D");
    EXPECT_EQ(composition_string(window, GCS_COMPSTR), u"");

    // Each typed character gives one WM_CHAR, so two characters give two messages.
    push_text(id, "ok"); // no composition open: characters
    pump();
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_CHAR, WM_CHAR}));

    // Empty editing text after an open composition still reports the empty composition, then ends
    // it.
    push_editing(id, "x");
    push_editing(id, ""); // the input method cancelled it
    pump();
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
                                                  WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    EXPECT_EQ(composition_string(window, GCS_COMPSTR), u"");
}

// Once the focus has gone, the input method's cancel of the composition reaches no window (SDL names no
// window for it). The composition still ends with the focus: what the input method sends when the window
// has the focus again is a new start, and typed characters are characters, not a result.
TEST_F(input_devices_test, ACompositionEndsWhenTheFocusLeavesItsWindow) {
    const HWND window = make_window();
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    // The window needs the focus before the focus-lost steps below mean anything, so a failure
    // here stops the test.
    push_focus(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    ASSERT_EQ(GetFocus(), window);

    struct after_focus_case {
        const char* name;
        const char* editing; // what the input method sends once the focus is back, or null
        const char* text;    // then typed, or null
        std::vector<UINT> messages;
        std::u16string composition;
    };
    // Each case runs from the same point: a composition is open, the focus leaves, and the focus
    // comes back. The case says what arrives afterwards and what the composition string must hold.
    const after_focus_case cases[] = {
        {"typed text", nullptr, "x", {WM_CHAR}, u""},
        {"empty composition", "", nullptr, {}, u""},
        {"restored composition",
         "\xE3\x81\x8B",
         nullptr,
         {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION},
         u"\u304B"},
    };
    // Without a composition the focus leaving ends none, though the window has its input context.
    ImmReleaseContext(window, ImmGetContext(window));
    // The context fetched just above holds no composition, so losing the focus must give
    // WM_KILLFOCUS once and no end of composition.
    push_focus(id, SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    const std::vector<UINT> left = take_messages();
    EXPECT_EQ(std::count(left.begin(), left.end(), UINT(WM_KILLFOCUS)), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), UINT(WM_IME_ENDCOMPOSITION)), 0);
    push_focus(id, SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    ASSERT_EQ(GetFocus(), window);

    for (const after_focus_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a composition for this case. The messages it causes are taken away so that only
        // the focus change is counted next.
        push_editing(id, "k");
        pump();
        take_messages();

        // The cancel is queued with window id 0, as SDL sends it after the focus has gone. The
        // single WM_IME_ENDCOMPOSITION counted below must therefore come from the focus loss
        // itself.
        push_focus(id, SDL_WINDOWEVENT_FOCUS_LOST);
        push_editing(0, "");
        pump();
        const std::vector<UINT> on_leaving = take_messages();
        EXPECT_EQ(std::count(on_leaving.begin(), on_leaving.end(), UINT(WM_IME_ENDCOMPOSITION)), 1);
        EXPECT_EQ(std::count(on_leaving.begin(), on_leaving.end(), UINT(WM_KILLFOCUS)), 1);
        EXPECT_EQ(composition_string(window, GCS_COMPSTR), u"");

        // The focus-gained messages are taken before the case's own events, so c.messages lists
        // only what those events cause.
        push_focus(id, SDL_WINDOWEVENT_FOCUS_GAINED);
        pump();
        ASSERT_EQ(GetFocus(), window);
        take_messages();
        if (c.editing != nullptr) {
            push_editing(id, c.editing);
        }
        if (c.text != nullptr) {
            push_text(id, c.text);
        }
        pump();
        EXPECT_EQ(take_messages(), c.messages);
        EXPECT_EQ(composition_string(window, GCS_COMPSTR), c.composition);
        // The restored case leaves a composition open. Empty editing text closes it, so the next
        // case again starts with none.
        push_editing(id, ""); // ends a restored composition before the next case
        pump();
    }
}

// Moving the focus to another window of the process ends the composition of the window that had it, as
// leaving the application does: the window told of the lost focus hears the end once, and its context
// holds no composition string afterwards.
TEST_F(input_devices_test, ACompositionEndsWhenTheFocusMovesToAnotherWindowOfTheProcess) {
    // Two windows with their own titles, so each one's SDL id can be looked up by title.
    const HWND first = make_window(160, 120, WS_OVERLAPPEDWINDOW, u"first");
    const HWND second = make_window(160, 120, WS_OVERLAPPEDWINDOW, u"second");
    pump();
    const Uint32 first_id = sdl_window_id("first");
    ASSERT_NE(first_id, 0u);
    ASSERT_TRUE(SetForegroundWindow(first));
    pump();
    ASSERT_EQ(GetFocus(), first);
    push_editing(first_id, "k");
    pump();
    ASSERT_EQ(composition_string(first, GCS_COMPSTR), u"k");
    // The log is cleared after the composition is open, so the loop below sees only messages
    // caused by the focus moving.
    log().clear();

    ASSERT_TRUE(SetForegroundWindow(second));
    pump();
    EXPECT_EQ(GetFocus(), second);
    int ends = 0;
    // Every end of composition must go to the window that lost the focus, and exactly one must
    // arrive in total.
    for (const logged_message& entry : log()) {
        if (entry.message == WM_IME_ENDCOMPOSITION) {
            EXPECT_EQ(entry.window, first);
            ++ends;
        }
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(composition_string(first, GCS_COMPSTR), u"");
}

// typed: what the key types; SDLK_UNKNOWN for what SDL's key map says.
void push_key(Uint32 window_id, Uint32 type, SDL_Scancode scancode, Uint16 modifiers,
              SDL_Keycode typed = SDLK_UNKNOWN) {
    // key.state follows the event type, so a release is never marked pressed. Without an explicit
    // typed keycode, sym is what SDL's key map gives for the scancode. modifiers carries KMOD_NUM
    // when Num Lock is on.
    SDL_Event event{};
    event.type = type;
    event.key.windowID = window_id;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = typed != SDLK_UNKNOWN ? typed : SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

// The keypad's digits and decimal point are its editing and cursor keys while Num Lock is off, and
// digits while it is on; the virtual key of the release is that of the press.
TEST_F(input_devices_test, KeypadKeysFollowNumLock) {
    // Each keypad key is pressed and released once with Num Lock off and once with it on. The
    // press and the release must carry the same virtual key.
    make_window();
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    struct keypad_case {
        SDL_Scancode scancode;
        WPARAM num_lock_off;
        WPARAM num_lock_on;
    };
    // Enter and plus map to the same virtual key in both states. The digits and the decimal point
    // switch between a cursor or editing key and a numpad key.
    const keypad_case cases[] = {
        {SDL_SCANCODE_KP_0, VK_INSERT, VK_NUMPAD0},      {SDL_SCANCODE_KP_1, VK_END, VK_NUMPAD0 + 1},
        {SDL_SCANCODE_KP_2, VK_DOWN, VK_NUMPAD0 + 2},    {SDL_SCANCODE_KP_3, VK_NEXT, VK_NUMPAD0 + 3},
        {SDL_SCANCODE_KP_4, VK_LEFT, VK_NUMPAD0 + 4},    {SDL_SCANCODE_KP_5, VK_CLEAR, VK_NUMPAD0 + 5},
        {SDL_SCANCODE_KP_6, VK_RIGHT, VK_NUMPAD0 + 6},   {SDL_SCANCODE_KP_7, VK_HOME, VK_NUMPAD0 + 7},
        {SDL_SCANCODE_KP_8, VK_UP, VK_NUMPAD0 + 8},      {SDL_SCANCODE_KP_9, VK_PRIOR, VK_NUMPAD0 + 9},
        {SDL_SCANCODE_KP_PERIOD, VK_DELETE, VK_DECIMAL}, {SDL_SCANCODE_KP_ENTER, VK_RETURN, VK_RETURN},
        {SDL_SCANCODE_KP_PLUS, VK_ADD, VK_ADD},
    };
    for (const keypad_case& c : cases) {
        for (const bool num_lock : {false, true}) {
            SCOPED_TRACE(std::string(SDL_GetScancodeName(c.scancode)) + (num_lock ? " with" : " without") +
                         " Num Lock");
            // Num Lock reaches the translation only through the modifier bits of the key events.
            const Uint16 modifiers = num_lock ? Uint16(KMOD_NUM) : Uint16(KMOD_NONE);
            log().clear();
            push_key(id, SDL_KEYDOWN, c.scancode, modifiers);
            push_key(id, SDL_KEYUP, c.scancode, modifiers);
            pump();
            const WPARAM expected = num_lock ? c.num_lock_on : c.num_lock_off;
            // Exactly the press and the release are logged for each key, so the two indexes below
            // are those two messages.
            ASSERT_EQ(log().size(), 2u);
            EXPECT_EQ(log()[0].message, UINT(WM_KEYDOWN));
            EXPECT_EQ(log()[0].wparam, expected);
            EXPECT_EQ(log()[1].message, UINT(WM_KEYUP));
            EXPECT_EQ(log()[1].wparam, expected);
        }
    }
}

// Keys away from the keypad carry the virtual keys of their names, the modifiers on either side their
// generic codes; a letter's key that types no Latin letter (a Cyrillic layout, say) is still that letter.
TEST_F(input_devices_test, KeysCarryTheVirtualKeysOfTheirNames) {
    // The virtual key comes from the scancode, not from what the key types.
    make_window();
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    struct key_case {
        SDL_Scancode scancode;
        SDL_Keycode typed;
        WPARAM virtual_key;
    };
    // For A and Z the typed keycode is given explicitly and differs from the letter, yet the
    // expected virtual key is still the scancode's letter. Left and right Shift, Ctrl and Alt
    // share their generic code, while the two GUI keys keep separate left and right codes.
    const key_case cases[] = {
        {SDL_SCANCODE_A, 0x444, 'A'},
        {SDL_SCANCODE_Z, 0x44F, 'Z'},
        {SDL_SCANCODE_0, SDLK_UNKNOWN, '0'},
        {SDL_SCANCODE_9, SDLK_UNKNOWN, '9'},
        {SDL_SCANCODE_F1, SDLK_UNKNOWN, 0x70},
        {SDL_SCANCODE_F12, SDLK_UNKNOWN, 0x7B},
        {SDL_SCANCODE_PAGEUP, SDLK_UNKNOWN, 0x21},
        {SDL_SCANCODE_PAGEDOWN, SDLK_UNKNOWN, 0x22},
        {SDL_SCANCODE_HOME, SDLK_UNKNOWN, 0x24},
        {SDL_SCANCODE_END, SDLK_UNKNOWN, 0x23},
        {SDL_SCANCODE_CAPSLOCK, SDLK_UNKNOWN, VK_CAPITAL},
        {SDL_SCANCODE_GRAVE, SDLK_UNKNOWN, VK_OEM_3},
        {SDL_SCANCODE_NONUSBACKSLASH, SDLK_UNKNOWN, VK_OEM_102},
        {SDL_SCANCODE_LSHIFT, SDLK_UNKNOWN, VK_SHIFT},
        {SDL_SCANCODE_RSHIFT, SDLK_UNKNOWN, VK_SHIFT},
        {SDL_SCANCODE_LCTRL, SDLK_UNKNOWN, VK_CONTROL},
        {SDL_SCANCODE_RCTRL, SDLK_UNKNOWN, VK_CONTROL},
        {SDL_SCANCODE_LALT, SDLK_UNKNOWN, VK_MENU},
        {SDL_SCANCODE_RALT, SDLK_UNKNOWN, VK_MENU},
        {SDL_SCANCODE_LGUI, SDLK_UNKNOWN, VK_LWIN},
        {SDL_SCANCODE_RGUI, SDLK_UNKNOWN, VK_RWIN},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
        log().clear();
        push_key(id, SDL_KEYDOWN, c.scancode, KMOD_NONE, c.typed);
        push_key(id, SDL_KEYUP, c.scancode, KMOD_NONE, c.typed);
        pump();
        ASSERT_EQ(log().size(), 2u);
        EXPECT_EQ(log()[0].wparam, c.virtual_key);
        EXPECT_EQ(log()[1].wparam, c.virtual_key);
    }
}

// Num Lock switched while a keypad key is held: its release is that of the key it pressed, so that the key
// is not left down.
TEST_F(input_devices_test, AKeyIsReleasedAsTheKeyItPressed) {
    // Num Lock is turned on between the first press and its release. The release must still carry
    // VK_UP, the key that was pressed, or that key would stay down.
    make_window();
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    log().clear();
    push_key(id, SDL_KEYDOWN, SDL_SCANCODE_KP_8, KMOD_NONE);
    push_key(id, SDL_KEYUP, SDL_SCANCODE_KP_8, KMOD_NUM);
    push_key(id, SDL_KEYDOWN, SDL_SCANCODE_KP_8, KMOD_NUM);
    push_key(id, SDL_KEYUP, SDL_SCANCODE_KP_8, KMOD_NUM);
    pump();
    // The third element records whether lParam has KF_REPEAT_BIT set. The expectation has it set
    // on each release and clear on each press.
    std::vector<std::tuple<UINT, WPARAM, bool>> messages;
    for (const logged_message& entry : log()) {
        messages.emplace_back(entry.message, entry.wparam, (entry.lparam & KF_REPEAT_BIT) != 0);
    }
    EXPECT_EQ(messages, (std::vector<std::tuple<UINT, WPARAM, bool>>{{WM_KEYDOWN, VK_UP, false},
                                                                     {WM_KEYUP, VK_UP, true},
                                                                     {WM_KEYDOWN, VK_NUMPAD0 + 8, false},
                                                                     {WM_KEYUP, VK_NUMPAD0 + 8, true}}));
}

// Pumps the queue and answers what each result message read, before it was dispatched.
std::vector<std::u16string> results_read_with_their_messages(HWND window) {
    // Messages are removed one at a time, and the result string is read when a result message is
    // taken, before it is dispatched. Each read therefore shows what the context holds for that
    // message. The null window filter takes every window's messages until the queue is empty.
    std::vector<std::u16string> results;
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_IME_COMPOSITION && (message.lParam & GCS_RESULTSTR) != 0) {
            results.push_back(composition_string(window, GCS_RESULTSTR));
        }
        DispatchMessageW(&message);
    }
    return results;
}

// Two commits before the program takes the first result message: each message reads its own text, whether
// the window system or the test interface committed them.
TEST_F(input_devices_test, EachResultMessageReadsTheTextCommittedWithIt) {
    // Two complete commits are made before any message is read, once through SDL events and once
    // through the test interface. Each result message must still read its own commit, not the last
    // one.
    const HWND window = make_window();
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    take_messages();
    const char* const ka = "\xE3\x81\x8B";
    const char* const sa = "\xE3\x81\x95";
    const std::vector<std::u16string> both{u"\u304B", u"\u3055"};

    // No pump runs between these events. Both commits are made before the loop below reads the
    // first result.
    push_editing(id, "k");
    push_text(id, ka);
    push_editing(id, "s");
    push_text(id, sa);
    EXPECT_EQ(results_read_with_their_messages(window), both) << "from the window system";

    pt::compose(window, "k");
    pt::commit_text(window, ka);
    pt::compose(window, "s");
    pt::commit_text(window, sa);
    // Both commits wait until their messages are taken, and none are left afterwards.
    EXPECT_EQ(pt::pending_composition_results(), 2u);
    EXPECT_EQ(results_read_with_their_messages(window), both) << "from the test interface";
    EXPECT_EQ(pt::pending_composition_results(), 0u);
    // After every message is dispatched, the context's result string is the last commit's text.
    EXPECT_EQ(composition_string(window, GCS_RESULTSTR), u"\u3055") << "the last result stays readable";
}

// A result message the program posts itself carries no committed text: it leaves the next commit's text to
// that commit's own message.
TEST_F(input_devices_test, AResultMessageThatTheProgramPostsTakesNoCommittedText) {
    // The posted message is queued first, so it is read first. It reads an empty result, and the
    // commit's own message still reads A.
    const HWND window = make_window();
    pump();
    PostMessageW(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    pt::compose(window, "a");
    pt::commit_text(window, "A");
    EXPECT_EQ(results_read_with_their_messages(window), (std::vector<std::u16string>{u"", u"A"}));
}

// Destroying a window drops the result waiting for it and leaves the other window's result
// readable.
TEST_F(input_devices_test, ResultsWaitingForADestroyedWindowGoWithIt) {
    const HWND destroyed = make_window();
    const HWND kept = make_window();
    pump();
    pt::compose(destroyed, "a");
    pt::commit_text(destroyed, "A");
    pt::compose(kept, "b");
    pt::commit_text(kept, "B");
    ASSERT_EQ(pt::pending_composition_results(), 2u);
    ASSERT_TRUE(DestroyWindow(destroyed));
    EXPECT_EQ(pt::pending_composition_results(), 1u);
    EXPECT_EQ(results_read_with_their_messages(kept), std::vector<std::u16string>{u"B"});
    EXPECT_EQ(pt::pending_composition_results(), 0u);
}

TEST_F(input_devices_test, FingerEventsBecomeTouchMessagesWithOnePoint) {
    // 200 by 100, so the finger's fractions below map to whole pixels.
    const HWND window = make_window(200, 100);
    // Finger events reach only a window registered for touch; the next test covers an unregistered
    // window.
    ASSERT_TRUE(RegisterTouchWindow(window, 0));
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    take_messages();
    // The client area's origin in screen coordinates, since touch points are given in screen
    // space.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);

    // Finger 7 at 0.25 and 0.5 of a 200 by 100 window is client point (50, 50).
    push_finger_down(id, 7, 0.25f, 0.5f);
    pump();
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].message, WM_TOUCH);
    // The low word of wParam is the point count, here 1.
    EXPECT_EQ(LOWORD(log()[0].wparam), 1);
    const HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(log()[0].lparam);
    TOUCHINPUT point{};
    ASSERT_TRUE(GetTouchInputInfo(handle, 1, &point, sizeof(TOUCHINPUT)));
    EXPECT_EQ(point.dwID, 7u);
    EXPECT_EQ(point.dwFlags, TOUCHEVENTF_DOWN);
    // The client offset is added to the screen origin and scaled by 100, so 50 pixels right of
    // origin.x becomes (origin.x + 50) * 100.
    EXPECT_EQ(point.x, (origin.x + 50) * 100);
    EXPECT_EQ(point.y, (origin.y + 50) * 100);
    // Closing succeeds once. After that the handle answers neither reads nor a second close.
    EXPECT_TRUE(CloseTouchInputHandle(handle));
    EXPECT_FALSE(GetTouchInputInfo(handle, 1, &point, sizeof(TOUCHINPUT)));
    EXPECT_FALSE(CloseTouchInputHandle(handle));
}

// The window system's touches reach a window only while it is registered for touch; no handle is made for
// a touch that no window hears of.
TEST_F(input_devices_test, FingerEventsReachOnlyAWindowRegisteredForTouch) {
    const HWND window = make_window();
    pump();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    take_messages();
    // A baseline count rather than zero, so handles opened elsewhere do not affect the
    // comparisons.
    const size_t open_before = pt::open_touch_handles();

    // Unregistered window: no message arrives and no handle is opened.
    push_finger_down(id, 1, 0.5f, 0.5f);
    pump();
    EXPECT_EQ(take_messages(), std::vector<UINT>{}) << "never registered";
    EXPECT_EQ(pt::open_touch_handles(), open_before);

    // Once the window is registered, one WM_TOUCH arrives and exactly one more handle is open.
    ASSERT_TRUE(RegisterTouchWindow(window, 0));
    push_finger_down(id, 2, 0.5f, 0.5f);
    pump();
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].message, WM_TOUCH);
    const HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(log()[0].lparam);
    log().clear();
    EXPECT_EQ(pt::open_touch_handles(), open_before + 1);

    // After unregistering, no message arrives. Closing the handle from the registered touch brings
    // the count back to the baseline.
    ASSERT_TRUE(UnregisterTouchWindow(window));
    push_finger_down(id, 3, 0.5f, 0.5f);
    pump();
    EXPECT_EQ(take_messages(), std::vector<UINT>{}) << "registered no longer";
    EXPECT_TRUE(CloseTouchInputHandle(handle));
    EXPECT_EQ(pt::open_touch_handles(), open_before);
}

TEST_F(input_devices_test, TouchHandlesHoldTheirPointsUntilClosed) {
    // The handle holds two points. The three-entry array lets a read ask for more points than it
    // holds.
    const HWND window = make_window();
    const HTOUCHINPUT handle = pt::touch(window, {pt::touch_point(1, TOUCHEVENTF_DOWN, 1000, 2000),
                                                  pt::touch_point(2, TOUCHEVENTF_MOVE, 3000, 4000)});
    TOUCHINPUT points[3]{};
    // The last error is zeroed before each failing call, so the check after it sees that call's
    // own code.
    SetLastError(0);
    EXPECT_FALSE(GetTouchInputInfo(handle, 3, points, sizeof(TOUCHINPUT))) << "more points than it holds";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_FALSE(GetTouchInputInfo(handle, 2, points, sizeof(TOUCHINPUT) - 1)) << "a wrong entry size";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // With the right count and entry size the read succeeds, and the second entry holds the second
    // point.
    ASSERT_TRUE(GetTouchInputInfo(handle, 2, points, sizeof(TOUCHINPUT)));
    EXPECT_EQ(points[1].dwID, 2u);
    EXPECT_EQ(points[1].y, 4000);
    EXPECT_TRUE(pt::touch_handle_open(handle));
    EXPECT_TRUE(CloseTouchInputHandle(handle));
    EXPECT_FALSE(pt::touch_handle_open(handle));
    // A closed handle fails both reads and closes with ERROR_INVALID_HANDLE, not
    // ERROR_INVALID_PARAMETER.
    SetLastError(0);
    EXPECT_FALSE(GetTouchInputInfo(handle, 1, points, sizeof(TOUCHINPUT)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(CloseTouchInputHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The count rides in the low word of wParam: a touch of more points than that holds says the most it can.
TEST_F(input_devices_test, ATouchOfMorePointsThanAWordCountsSaysTheLargestCount) {
    const HWND window = make_window();
    pump();
    take_messages();
    // 0x10000 points is one more than a 16-bit word can count. wParam is expected to stop at
    // 0xFFFF, while lParam is still the handle.
    const std::vector<TOUCHINPUT> points(0x10000, pt::touch_point(1, TOUCHEVENTF_MOVE, 100, 100));
    const HTOUCHINPUT handle = pt::touch(window, points);
    MSG message{};
    // Filters on this window and on WM_TOUCH only, so the touch message is taken without
    // dispatching anything else.
    ASSERT_TRUE(PeekMessageW(&message, window, WM_TOUCH, WM_TOUCH, PM_REMOVE));
    EXPECT_EQ(message.wParam, WPARAM(0xFFFF));
    EXPECT_EQ(reinterpret_cast<HTOUCHINPUT>(message.lParam), handle);
    EXPECT_TRUE(CloseTouchInputHandle(handle));
}

// Destroying a window discards its queued touch message and closes that message's handle. Another
// window's queued handle stays open until it is closed here.
TEST_F(input_devices_test, DestroyingAWindowClosesTheTouchHandlesOfItsQueuedMessages) {
    const HWND destroyed = make_window();
    const HWND kept = make_window();
    const HTOUCHINPUT discarded = pt::touch(destroyed, {pt::touch_point(1, TOUCHEVENTF_DOWN, 100, 200)});
    const HTOUCHINPUT waiting = pt::touch(kept, {pt::touch_point(2, TOUCHEVENTF_DOWN, 300, 400)});
    ASSERT_TRUE(DestroyWindow(destroyed));
    EXPECT_FALSE(pt::touch_handle_open(discarded));
    EXPECT_TRUE(pt::touch_handle_open(waiting)) << "another window's message is still queued";
    EXPECT_TRUE(CloseTouchInputHandle(waiting));
}

// Pointer 4 is unknown until its type is set. A touch pointer answers its type but not pen
// information until pen state is set for it. After that it reports itself as a pen with the given
// mask, pressure and id, and forgetting it makes it unknown again.
TEST_F(input_devices_test, PointersAnswerTheirTypeAndPensTheirPressure) {
    POINTER_INPUT_TYPE type = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPointerType(4, &type)) << "an unknown pointer";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    pt::set_pointer_type(4, PT_TOUCH);
    ASSERT_TRUE(GetPointerType(4, &type));
    EXPECT_EQ(type, PT_TOUCH);
    POINTER_PEN_INFO pen{};
    SetLastError(0);
    EXPECT_FALSE(GetPointerPenInfo(4, &pen)) << "not a pen";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    pt::set_pen_state(4, PEN_MASK_PRESSURE, 700);
    ASSERT_TRUE(GetPointerPenInfo(4, &pen));
    EXPECT_EQ(pen.penMask, PEN_MASK_PRESSURE);
    EXPECT_EQ(pen.pressure, 700u);
    EXPECT_EQ(pen.pointerInfo.pointerType, PT_PEN);
    EXPECT_EQ(pen.pointerInfo.pointerId, 4u);
    pt::forget_pointer(4);
    EXPECT_FALSE(GetPointerType(4, &type));
}

// Contexts are handed out only for this process's windows, one per window. Asking with an index
// the context does not answer, or with a null context, gives IMM_ERROR_GENERAL.
TEST_F(input_devices_test, InputContextsBelongToTheProcesssWindows) {
    const HWND window = make_window();
    const HIMC context = ImmGetContext(window);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ImmGetContext(window), context) << "one context per window";
    EXPECT_EQ(ImmGetContext(pt::other_application_window()), nullptr);
    EXPECT_EQ(ImmGetCompositionStringW(context, 0x10, nullptr, 0), IMM_ERROR_GENERAL);
    EXPECT_EQ(ImmGetCompositionStringW(nullptr, DWORD(GCS_COMPSTR), nullptr, 0), IMM_ERROR_GENERAL);

    // Three UTF-16 units are 6 bytes. A 5-byte buffer takes only whole units, so 2 units are
    // copied and 4 is answered.
    pt::set_composition_units(window, GCS_COMPSTR, u"abc");
    char16_t two[2]{};
    EXPECT_EQ(ImmGetCompositionStringW(context, DWORD(GCS_COMPSTR), nullptr, 0), 6);
    EXPECT_EQ(ImmGetCompositionStringW(context, DWORD(GCS_COMPSTR), two, 5), 4) << "whole units only";
    EXPECT_EQ(std::u16string(two, 2), u"ab");

    // The forms given to the context are kept per window, and the test interface reads them back.
    const COMPOSITIONFORM composition{CFS_POINT, POINT{12, 34}, RECT{}};
    const CANDIDATEFORM candidate{0, CFS_CANDIDATEPOS, POINT{12, 50}, RECT{}};
    EXPECT_TRUE(ImmSetCompositionWindow(context, &composition));
    EXPECT_TRUE(ImmSetCandidateWindow(context, &candidate));
    ASSERT_TRUE(pt::composition_window(window).has_value());
    EXPECT_EQ(pt::composition_window(window)->ptCurrentPos.y, 34);
    EXPECT_EQ(pt::candidate_window(window)->ptCurrentPos.y, 50);
    EXPECT_TRUE(ImmReleaseContext(window, context));
    // Releasing through another application's window fails, even with a valid context.
    EXPECT_FALSE(ImmReleaseContext(pt::other_application_window(), context));
}

// A buffer or a form that is missing is refused, and what the context holds stays as it was.
TEST_F(input_devices_test, InputContextCallsWithoutTheirBufferOrFormAreRefused) {
    const HWND window = make_window();
    const HIMC context = ImmGetContext(window);
    pt::set_composition_units(window, GCS_COMPSTR, u"abc");
    // A null buffer with a nonzero size is refused, unlike the size query with size 0.
    EXPECT_EQ(ImmGetCompositionStringW(context, DWORD(GCS_COMPSTR), nullptr, 4), IMM_ERROR_GENERAL);
    const COMPOSITIONFORM composition{CFS_POINT, POINT{12, 34}, RECT{}};
    const CANDIDATEFORM candidate{0, CFS_CANDIDATEPOS, POINT{12, 50}, RECT{}};
    ASSERT_TRUE(ImmSetCompositionWindow(context, &composition));
    ASSERT_TRUE(ImmSetCandidateWindow(context, &candidate));
    // Null forms are refused. The string and the forms set before stay unchanged, as checked
    // below.
    EXPECT_FALSE(ImmSetCompositionWindow(context, nullptr));
    EXPECT_FALSE(ImmSetCandidateWindow(context, nullptr));
    EXPECT_EQ(composition_string(window, GCS_COMPSTR), u"abc");
    ASSERT_TRUE(pt::composition_window(window).has_value());
    EXPECT_EQ(pt::composition_window(window)->ptCurrentPos.y, 34);
    ASSERT_TRUE(pt::candidate_window(window).has_value());
    EXPECT_EQ(pt::candidate_window(window)->ptCurrentPos.y, 50);
    ImmReleaseContext(window, context);
}

TEST_F(input_devices_test, AWindowsInputContextEndsWithTheWindow) {
    const HWND window = make_window();
    const HIMC context = ImmGetContext(window);
    pt::set_composition_units(window, GCS_COMPSTR, u"abc");
    // After the window is destroyed, its context answers only errors and can no longer be
    // released.
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(ImmGetCompositionStringW(context, DWORD(GCS_COMPSTR), nullptr, 0), IMM_ERROR_GENERAL);
    EXPECT_FALSE(ImmReleaseContext(window, context));
}

// The caret rectangle handed to the window system spans from the composition point to the candidate
// point; at the ends of the coordinate range it is held there instead of overflowing.
TEST_F(input_devices_test, InputMethodWindowsArePlacedAnywhereInTheCoordinateRange) {
    constexpr LONG most = std::numeric_limits<LONG>::max();
    constexpr LONG least = std::numeric_limits<LONG>::min();
    struct placement {
        POINT composition;
        std::optional<POINT> candidate;
    };
    // The points sit at the extremes of LONG. The first placement sets no candidate window, so the
    // composition point alone is used.
    const placement placements[] = {
        {{most, most}, std::nullopt},
        {{0, -10}, POINT{0, most}},
        {{least, least}, POINT{most, most}},
        {{most, least}, POINT{least, most}},
    };
    // A new window for each placement, destroyed at the end, so no form carries over into the next
    // placement.
    for (const placement& placed : placements) {
        const HWND window = make_window();
        const HIMC context = ImmGetContext(window);
        const COMPOSITIONFORM composition{CFS_POINT, placed.composition, RECT{}};
        EXPECT_TRUE(ImmSetCompositionWindow(context, &composition));
        if (placed.candidate) {
            const CANDIDATEFORM candidate{0, CFS_CANDIDATEPOS, *placed.candidate, RECT{}};
            EXPECT_TRUE(ImmSetCandidateWindow(context, &candidate));
            ASSERT_TRUE(pt::candidate_window(window).has_value());
            // The stored forms keep the points as given, even at the extremes of the range.
            EXPECT_EQ(pt::candidate_window(window)->ptCurrentPos.y, placed.candidate->y);
        }
        ASSERT_TRUE(pt::composition_window(window).has_value());
        EXPECT_EQ(pt::composition_window(window)->ptCurrentPos.x, placed.composition.x);
        ImmReleaseContext(window, context);
        DestroyWindow(window);
    }
}

} // namespace
} // namespace vuro::testing

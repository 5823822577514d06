/*
 * Tests the simulated input layer. Its pt functions turn key, mouse and text events into messages
 * queued for a window, and they also update the key table that GetAsyncKeyState reads. The tests
 * read the queue with queued(), which takes messages out without dispatching them, so they can
 * check messages in order and parameters exactly. Each test starts with an empty queue and no key
 * down. short_press_test holds the layer's clock with set_clock, so it can check that a button
 * press released before any poll still reads down once.
 */
#include "tests/platform/platform_fixture.h"

#include <array>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

class simulated_input_test : public platform_test {
  protected:
    // Creating the window queues start-up messages; pump and take_messages drain them, so queued()
    // in a test sees only that test's input. release_all_keys then clears any key or button an
    // earlier test left down.
    void SetUp() override {
        platform_test::SetUp();
        window = make_window();
        pump();
        take_messages();
        pt::release_all_keys();
    }

    // The messages queued by the simulation, taken out of the queue without dispatching.
    static std::vector<MSG> queued() {
        std::vector<MSG> messages;
        MSG message{};
        // A null window and a 0 to 0 filter take every message of the thread for any window. This
        // lets the capture test find a message addressed to a second window.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            messages.push_back(message);
        }
        return messages;
    }

    HWND window = nullptr;
};

// The message, wParam and lParam expected for one keyboard message.
struct key_message {
    UINT message;
    WPARAM virtual_key;
    LPARAM lparam;
};

TEST_F(simulated_input_test, KeysMakeKeyMessagesWithTheirStateBits) {
    pt::key_down(window, 'A');
    pt::key_down(window, 'A'); // auto-repeat
    pt::key_up(window, 'A');
    pt::key_down(window, VK_LEFT);
    pt::key_up(window, VK_LEFT);
    pt::key_down(window, VK_MENU);
    pt::key_down(window, VK_F4);
    pt::key_up(window, VK_F4);
    pt::key_up(window, VK_MENU);
    pt::key_down(window, VK_F10);
    // Every lParam has a repeat count of 1. The repeat bit is set when the key was already down,
    // so the second 'A' has it and every key-up has it. The arrow key carries the extended bit.
    // While Alt is held, keys come as WM_SYS messages with the Alt bit, and so does Alt itself.
    // F10 alone is also a WM_SYS message, but without the Alt bit.
    const key_message expected[] = {
        {WM_KEYDOWN, 'A', 1},
        {WM_KEYDOWN, 'A', 1 | KF_REPEAT_BIT},
        {WM_KEYUP, 'A', 1 | KF_REPEAT_BIT | KF_UP_BIT},
        {WM_KEYDOWN, VK_LEFT, 1 | KF_EXTENDED_BIT},
        {WM_KEYUP, VK_LEFT, 1 | KF_EXTENDED_BIT | KF_REPEAT_BIT | KF_UP_BIT},
        {WM_SYSKEYDOWN, VK_MENU, 1 | KF_ALTDOWN_BIT},
        {WM_SYSKEYDOWN, VK_F4, 1 | KF_ALTDOWN_BIT},
        {WM_SYSKEYUP, VK_F4, 1 | KF_ALTDOWN_BIT | KF_REPEAT_BIT | KF_UP_BIT},
        {WM_SYSKEYUP, VK_MENU, 1 | KF_ALTDOWN_BIT | KF_REPEAT_BIT | KF_UP_BIT},
        {WM_SYSKEYDOWN, VK_F10, 1},
    };
    // Ten calls must give exactly ten messages; an extra or missing message fails here before the
    // loop indexes past either array.
    const std::vector<MSG> messages = queued();
    ASSERT_EQ(messages.size(), std::size(expected));
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].hwnd, window);
        EXPECT_EQ(messages[i].message, expected[i].message);
        EXPECT_EQ(messages[i].wParam, expected[i].virtual_key);
        EXPECT_EQ(messages[i].lParam, expected[i].lparam);
    }
}

// GetAsyncKeyState reflects key and button events as they are simulated, with no pumping in
// between. Only the top bit is checked while a key is down.
TEST_F(simulated_input_test, TheAsyncStateFollowsTheSimulatedDevices) {
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
    pt::key_down(window, VK_SPACE);
    EXPECT_NE(GetAsyncKeyState(VK_SPACE) & 0x8000, 0);
    pt::set_async_key_state(VK_RSHIFT, true);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0) << "either shift counts as shift";
    pt::mouse_button(window, VK_LBUTTON, true, 5, 6);
    EXPECT_NE(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    pt::key_up(window, VK_SPACE);
    pt::mouse_button(window, VK_LBUTTON, false, 5, 6);
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    // 0 and 256 lie just outside the virtual-key range and read up.
    EXPECT_EQ(GetAsyncKeyState(0), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

// Shift, Control and Alt read down while either of their keys is, and a side key only under its own code.
TEST_F(simulated_input_test, TheModifiersReadDownUnderEitherOfTheirKeys) {
    const int modifiers[] = {VK_SHIFT, VK_CONTROL, VK_MENU};
    const struct {
        int held;
        int modifier;
    } cases[] = {
        {VK_SHIFT, VK_SHIFT},     {VK_LSHIFT, VK_SHIFT}, {VK_RSHIFT, VK_SHIFT},
        {VK_CONTROL, VK_CONTROL}, {VK_LCONTROL, VK_CONTROL}, {VK_RCONTROL, VK_CONTROL},
        {VK_MENU, VK_MENU},       {VK_LMENU, VK_MENU},   {VK_RMENU, VK_MENU},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // Each case starts from an empty table, so the only key down is c.held.
        pt::release_all_keys();
        pt::set_async_key_state(c.held, true);
        for (const int modifier : modifiers) {
            // GetAsyncKeyState returns a SHORT, so a key that is down reads -32768. A plain int
            // 0x8000 would never compare equal to that, which is why the expected value is cast to
            // SHORT.
            EXPECT_EQ(GetAsyncKeyState(modifier), modifier == c.modifier ? SHORT(0x8000) : 0) << modifier;
        }
        for (const int side : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU}) {
            EXPECT_EQ(GetAsyncKeyState(side), side == c.held ? SHORT(0x8000) : 0) << side;
        }
    }
}

// Virtual keys run from 1 to 255; every other number reads up without touching the key table.
TEST_F(simulated_input_test, TheKeyStateCoversVirtualKeys1To255) {
    // 0xFE and 0xFF are the top two entries of the table. Setting them and then clearing them
    // shows the table reaches 255.
    for (const int key : {0xFE, 0xFF}) {
        pt::set_async_key_state(key, true);
        EXPECT_EQ(GetAsyncKeyState(key), SHORT(0x8000)) << key;
        pt::set_async_key_state(key, false);
        EXPECT_EQ(GetAsyncKeyState(key), 0) << key;
    }
    // Negative numbers and the int extremes must read 0 rather than index the table.
    for (const int outside : {0, -1, 256, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        EXPECT_EQ(GetAsyncKeyState(outside), 0) << outside;
    }
}

TEST_F(simulated_input_test, GetCursorPosRefusesANullPoint) {
    pt::set_cursor_pos(12, 34);
    // Clearing the last error first shows that the failed call itself set ERROR_INVALID_PARAMETER.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(GetCursorPos(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    POINT point{-1, -1};
    EXPECT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 12);
    EXPECT_EQ(point.y, 34);
}

// The eleven standard cursors load, each as one handle of its own that both calls answer; the program has
// no cursor resources, so a module's cursor and any other id are refused.
TEST_F(simulated_input_test, OnlyTheStandardCursorsLoad) {
    const WORD standard[] = {IDC_ARROW_ID,    IDC_IBEAM_ID,   IDC_WAIT_ID,   IDC_CROSS_ID,
                             IDC_SIZENWSE_ID, IDC_SIZENESW_ID, IDC_SIZEWE_ID, IDC_SIZENS_ID,
                             IDC_SIZEALL_ID,  IDC_NO_ID,      IDC_HAND_ID};
    std::set<HCURSOR> handles;
    for (const WORD id : standard) {
        const HCURSOR cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(id));
        ASSERT_NE(cursor, nullptr) << id;
        // The A and W forms, and a second load, all return the same handle for one id.
        EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(id)), cursor) << id;
        EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(id)), cursor) << id;
        handles.insert(cursor);
        // SetCursor with a loaded handle makes its id the current one, as current_cursor_id
        // reports.
        SetCursor(cursor);
        EXPECT_EQ(pt::current_cursor_id(), id);
    }
    // The set holds one entry per distinct handle, so a size of eleven proves that no two ids
    // share a handle.
    EXPECT_EQ(handles.size(), std::size(standard));

    const HINSTANCE module = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
    ASSERT_NE(module, nullptr);
    const struct {
        HINSTANCE instance;
        WORD id;
    } refused[] = {{module, IDC_ARROW_ID}, {nullptr, 0}, {nullptr, 32516}, {nullptr, 32650}, {nullptr, 1}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.id);
        // The error is cleared before each call, so each expected ERROR_INVALID_PARAMETER comes
        // from that call alone.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadCursorA(r.instance, MAKEINTRESOURCEA(r.id)), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(LoadCursorW(r.instance, MAKEINTRESOURCEW(r.id)), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

// SetCursor answers the cursor it replaced; null hides the cursor; a handle that is no loaded cursor changes
// nothing. Every call is logged.
TEST_F(simulated_input_test, SetCursorAnswersThePreviousCursorAndRefusesUnknownHandles) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR beam = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_IBEAM_ID));
    SetCursor(arrow);
    // The setup SetCursor is cleared from the log, so the log holds exactly the four calls below.
    pt::clear_calls();
    EXPECT_EQ(SetCursor(beam), arrow);
    EXPECT_EQ(pt::current_cursor_id(), IDC_IBEAM_ID);
    // This value was never returned by LoadCursor. The answer is still the current cursor, the
    // beam.
    EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(uintptr_t(0x5EED))), beam);
    EXPECT_EQ(pt::current_cursor_id(), IDC_IBEAM_ID) << "an unknown handle changes nothing";
    EXPECT_EQ(SetCursor(nullptr), beam);
    EXPECT_EQ(pt::current_cursor_id(), 0);
    // After hiding, the cursor that was replaced is null.
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_EQ(pt::current_cursor_id(), IDC_ARROW_ID);
    // The refused unknown handle is logged too, so four calls leave four entries.
    EXPECT_EQ(pt::calls(), std::vector<std::string>(4, "SetCursor"));
}

TEST_F(simulated_input_test, TextArrivesAsUtf16CharacterMessages) {
    // The text is UTF-8 with a one-byte, a two-byte and a four-byte sequence. Each UTF-16 unit
    // becomes its own WM_CHAR message.
    pt::type_text(window, "a\xC3\xA9\xF0\x9F\x98\x80");
    std::vector<WPARAM> units;
    for (const MSG& message : queued()) {
        EXPECT_EQ(message.message, WM_CHAR);
        units.push_back(message.wParam);
    }
    // The character beyond 0xFFFF arrives as a surrogate pair, high unit first.
    EXPECT_EQ(units, (std::vector<WPARAM>{'a', 0xE9, 0xD83D, 0xDE00}));
}

TEST_F(simulated_input_test, MouseMessagesCarryClientPointsButtonsAndTheCursor) {
    pt::mouse_move(window, 12, 34);
    // The Control key-down queues a WM_KEYDOWN as messages[1]. That is why the button message is
    // at index 2, and why it carries MK_CONTROL.
    pt::key_down(window, VK_CONTROL);
    // The point is left of the client area, so x is -3. GET_X_LPARAM sign-extends the low word to
    // get -3 back.
    pt::mouse_button(window, VK_RBUTTON, true, -3, 40);
    // A delta of -240 is two notches toward the user. It travels in the high word of wParam, and
    // the point in lParam is in screen coordinates.
    pt::mouse_wheel(window, -240, 12, 34);
    const std::vector<MSG> messages = queued();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(messages[0].lParam, MAKELPARAM(12, 34));
    EXPECT_EQ(messages[2].message, WM_RBUTTONDOWN);
    EXPECT_EQ(messages[2].wParam, MK_RBUTTON | MK_CONTROL);
    EXPECT_EQ(GET_X_LPARAM(messages[2].lParam), -3);
    EXPECT_EQ(messages[3].message, WM_MOUSEWHEEL);
    EXPECT_EQ(SHORT(HIWORD(messages[3].wParam)), -240);
    // The client origin lies at screen (40, 30), so client x 12 becomes screen x 52.
    EXPECT_EQ(GET_X_LPARAM(messages[3].lParam), 40 + 12) << "wheel points are screen points";
    POINT cursor{};
    // The cursor follows the last event, the wheel at client (12, 34), and sits at screen (52,
    // 64).
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 40 + 12);
    EXPECT_EQ(cursor.y, 30 + 34);
    ScreenToClient(window, &cursor);
    EXPECT_EQ(cursor.x, 12);
}

// A key that is no mouse button makes no button event: the cursor, the key's state and the queue stay.
TEST_F(simulated_input_test, AButtonEventForAKeyChangesNothing) {
    pt::set_cursor_pos(100, 90);
    // 'A' is set down so the loop can show that a button-up event naming 'A' does not release it.
    pt::set_async_key_state('A', true);
    const std::pair<int, bool> presses[] = {
        {'A', false}, {VK_SPACE, true}, {VK_CANCEL, true}, {0, true}, {256, true}, {-1, true},
    };
    for (const auto& [key, down] : presses) {
        SCOPED_TRACE(key);
        pt::mouse_button(window, key, down, 5, 6);
        POINT cursor{};
        GetCursorPos(&cursor);
        // Comparing both coordinates as one array reports the whole point when either one moved.
        EXPECT_EQ((std::array{cursor.x, cursor.y}), (std::array{100, 90}));
        EXPECT_TRUE(queued().empty());
    }
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_CANCEL), 0);
}

TEST_F(simulated_input_test, MouseMessagesGoToTheCaptureWindowInItsCoordinates) {
    // The second window is moved so that its client origin lies at screen (140, 30).
    const HWND other = make_window();
    SetWindowPos(other, nullptr, 140, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetCapture(other);
    // Client x 110 of the first window is screen x 150, which is client x 10 of the capturing
    // window.
    pt::mouse_move(window, 110, 5);
    const std::vector<MSG> messages = queued();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].hwnd, other);
    EXPECT_EQ(GET_X_LPARAM(messages[0].lParam), 10);
    // Capture is released so it does not redirect mouse input in later tests.
    ReleaseCapture();
}

TEST_F(simulated_input_test, AMouseMoveAsksTheProcedureForTheCursorFirst) {
    pt::mouse_move(window, 20, 20);
    // These two messages were sent to the procedure during the move, not queued, so the log shows
    // them without a pump.
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR}));
    EXPECT_EQ(pt::current_cursor_id(), 32512) << "the class cursor, set by the default procedure";
}

// Over the client area the default procedure sets the class cursor (and leaves the cursor to the program
// when the class has none); over the eight borders the sizing cursors, anywhere else the arrow. It answers
// TRUE when it set a cursor.
TEST_F(simulated_input_test, TheDefaultProcedureSetsTheCursorForTheHitCode) {
    // The class is value-initialised, so it has no cursor.
    WNDCLASSEXW cursorless_class{};
    cursorless_class.cbSize = sizeof(cursorless_class);
    cursorless_class.lpfnWndProc = DefWindowProcW;
    cursorless_class.lpszClassName = u"vuro_cursorless_window";
    ASSERT_NE(RegisterClassExW(&cursorless_class), 0);
    const HWND cursorless = CreateWindowExW(0, u"vuro_cursorless_window", u"", WS_OVERLAPPEDWINDOW, 40, 30, 100,
                                            100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cursorless, nullptr);
    struct cursor_case {
        HWND window;
        LRESULT hit;
        LRESULT answer;
        int cursor;
    };
    // The cross is set before every case, so a FALSE answer can be seen as a cursor left
    // unchanged.
    constexpr int untouched = IDC_CROSS_ID;
    const cursor_case cases[] = {
        {window, HTCLIENT, TRUE, IDC_ARROW_ID},           {cursorless, HTCLIENT, FALSE, untouched},
        {cursorless, HTCAPTION, TRUE, IDC_ARROW_ID},      {window, HTNOWHERE, TRUE, IDC_ARROW_ID},
        {window, HTERROR, TRUE, IDC_ARROW_ID},            {window, HTBORDER, TRUE, IDC_ARROW_ID},
        {window, HTCLOSE, TRUE, IDC_ARROW_ID},            {window, HTLEFT, TRUE, IDC_SIZEWE_ID},
        {window, HTRIGHT, TRUE, IDC_SIZEWE_ID},           {window, HTTOP, TRUE, IDC_SIZENS_ID},
        {window, HTBOTTOM, TRUE, IDC_SIZENS_ID},          {window, HTTOPLEFT, TRUE, IDC_SIZENWSE_ID},
        {window, HTBOTTOMRIGHT, TRUE, IDC_SIZENWSE_ID},   {window, HTTOPRIGHT, TRUE, IDC_SIZENESW_ID},
        {cursorless, HTBOTTOMLEFT, TRUE, IDC_SIZENESW_ID},
    };
    for (const cursor_case& c : cases) {
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CROSS_ID)));
        // The low word of lParam holds the hit code and the high word the mouse message. Casting
        // through SHORT lets negative codes such as HTERROR fit in a WORD.
        EXPECT_EQ(DefWindowProcW(c.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(c.window),
                                 MAKELPARAM(WORD(SHORT(c.hit)), WORD(WM_MOUSEMOVE))),
                  c.answer)
            << c.hit;
        EXPECT_EQ(pt::current_cursor_id(), c.cursor) << c.hit;
    }
    DestroyWindow(cursorless);
}

// Mouse presses shorter than the time between two polls of the button state. The layer's clock stands
// still in these tests, so only set_clock moves it.
class short_press_test : public simulated_input_test {
  protected:
    void SetUp() override {
        simulated_input_test::SetUp();
        // The clock holds press_time, so every click in a test shares one millisecond until
        // set_clock moves it.
        pt::set_clock(press_time);
    }
    void TearDown() override {
        // nullopt hands the clock back to the layer, so later tests do not run with a frozen time.
        pt::set_clock(std::nullopt);
        simulated_input_test::TearDown();
    }

    void click(int button) {
        pt::mouse_button(window, button, true, 5, 6);
        pt::mouse_button(window, button, false, 5, 6);
    }
    static bool reads_down(int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; }

    // This value is far enough from zero that the expiry cases can set the clock both before and
    // after it.
    static constexpr int64_t press_time = 1'000'000;
    static constexpr int buttons[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
};

TEST_F(short_press_test, APressReleasedBeforeAnyPollReadsDownAtTheNextPollOnly) {
    for (int button : buttons) {
        SCOPED_TRACE(button);
        // The press and the release both happen before any poll.
        click(button);
        for (int other : buttons) {
            if (other != button) {
                EXPECT_EQ(GetAsyncKeyState(other), 0) << "button " << other << " was not pressed";
            }
        }
        // The first poll reports the latched press, and later polls see the released button.
        EXPECT_EQ(GetAsyncKeyState(button), SHORT(0x8000));
        EXPECT_EQ(GetAsyncKeyState(button), 0);
        EXPECT_EQ(GetAsyncKeyState(button), 0);
    }
}

TEST_F(short_press_test, TheMessagesOfAShortPressStayAsTheyAre) {
    click(VK_LBUTTON);
    // Reading the latched press leaves the queued messages as they were.
    GetAsyncKeyState(VK_LBUTTON);
    const std::vector<MSG> messages = queued();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(messages[0].wParam, MK_LBUTTON);
    EXPECT_EQ(messages[1].message, WM_LBUTTONUP);
    // At the release no button is down, so wParam has no MK flags.
    EXPECT_EQ(messages[1].wParam, 0u);
    EXPECT_EQ(messages[1].lParam, MAKELPARAM(5, 6));
}

TEST_F(short_press_test, TwoShortPressesBetweenPollsReadDownOnce) {
    click(VK_LBUTTON);
    // A second press 100 ms later, still before any poll, adds no second read.
    pt::set_clock(press_time + 100);
    click(VK_LBUTTON);
    EXPECT_TRUE(reads_down(VK_LBUTTON));
    EXPECT_FALSE(reads_down(VK_LBUTTON));
}

// A poll that read a short press down has not seen the next one, made after it.
TEST_F(short_press_test, ShortPressesWithAPollBetweenThemReadDownOnceEach) {
    for (int press = 0; press < 3; ++press) {
        click(VK_RBUTTON);
        EXPECT_TRUE(reads_down(VK_RBUTTON)) << press;
    }
    EXPECT_FALSE(reads_down(VK_RBUTTON));
}

TEST_F(short_press_test, AHeldButtonReadsDownForAsLongAsItIsHeld) {
    pt::mouse_button(window, VK_LBUTTON, true, 5, 6);
    // The button stays down at each clock value, even 60000 ms after the press, because it is held
    // and not latched.
    for (int64_t later : {0, 100, 250, 60'000}) {
        pt::set_clock(press_time + later);
        EXPECT_TRUE(reads_down(VK_LBUTTON)) << later << " ms after the press";
    }
    pt::mouse_button(window, VK_LBUTTON, false, 5, 6);
    // The polls above already saw the press while it was held, so the release leaves nothing to
    // read.
    EXPECT_FALSE(reads_down(VK_LBUTTON)) << "the press was seen while the button was held";
}

TEST_F(short_press_test, AnUnseenPressExpires250MillisecondsAfterItWasMade) {
    const struct {
        int64_t pressed_at;
        int64_t poll_time;
        bool down;
    } cases[] = {
        {press_time, press_time, true},           // in the press's own millisecond
        {press_time, press_time + 249, true},     // the last millisecond of the latch
        {press_time, press_time + 250, false},    // expired
        {press_time, press_time + 10'000, false}, // long expired
        {press_time, press_time - 1, false},      // a clock that stands before the press
        {press_time, INT64_MIN, false},           // the ends of the clock's range
        {press_time, INT64_MAX, false},
        {INT64_MAX, INT64_MIN, false}, // before the press, although the difference wraps round to 1
    };
    for (const auto& poll : cases) {
        SCOPED_TRACE(poll.poll_time);
        // Each case presses at pressed_at and polls at poll_time. A press lasts from its own
        // millisecond through 249 ms later.
        pt::set_clock(poll.pressed_at);
        click(VK_LBUTTON);
        pt::set_clock(poll.poll_time);
        EXPECT_EQ(reads_down(VK_LBUTTON), poll.down);
        // The first poll consumes the press, or the press had expired, so a second poll reads up
        // in every case.
        EXPECT_FALSE(reads_down(VK_LBUTTON)) << "a press is read at most once";
    }
}

TEST_F(short_press_test, KeysHaveNoLatch) {
    for (int key : {int(VK_SPACE), int('A'), int(VK_LEFT), int(VK_SHIFT)}) {
        SCOPED_TRACE(key);
        pt::key_down(window, key);
        pt::key_up(window, key);
        // Only mouse buttons latch; a key that is up reads 0 straight away.
        EXPECT_EQ(GetAsyncKeyState(key), 0);
    }
}

// The device's state can be ahead of its events: a poll that saw the button down before the press
// became a message has seen that press.
TEST_F(short_press_test, APressSeenDownBeforeItsMessageIsNotReadAgain) {
    // The button is set down without any message. The poll that reads it counts as having seen the
    // click that follows.
    pt::set_async_key_state(VK_LBUTTON, true);
    EXPECT_TRUE(reads_down(VK_LBUTTON));
    click(VK_LBUTTON);
    EXPECT_FALSE(reads_down(VK_LBUTTON));
    // This press comes after that poll, so it latches again.
    click(VK_LBUTTON);
    EXPECT_TRUE(reads_down(VK_LBUTTON)) << "the next press was not seen";
}

// A poll that saw an earlier press has not seen a press made after that one was released, even when the
// release made no message.
TEST_F(short_press_test, APressAfterAReleaseWithoutAMessageIsReadDown) {
    for (int button : buttons) {
        SCOPED_TRACE(button);
        // Both the press and the release here change only the state and make no message.
        pt::set_async_key_state(button, true);
        EXPECT_TRUE(reads_down(button));
        pt::set_async_key_state(button, false);
        // This click comes after the release, so the earlier poll did not see it.
        click(button);
        EXPECT_TRUE(reads_down(button)) << "the press came after the poll";
        EXPECT_FALSE(reads_down(button));
    }
}

TEST_F(short_press_test, ReleasingAllKeysForgetsAnUnseenPress) {
    click(VK_LBUTTON);
    // Releasing all keys also drops a latched press that no poll has read.
    pt::release_all_keys();
    EXPECT_FALSE(reads_down(VK_LBUTTON));
}

} // namespace
} // namespace vuro::testing

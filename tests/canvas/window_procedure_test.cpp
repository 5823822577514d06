/*
 * Tests the window procedure. Messages reach it through SendMessageW to a fixture window, through
 * pt::post and PumpMessages, or straight through handle_window_message for a handle that has no
 * record. Each test checks the returned LRESULT, the window_record, the event_sequence counter in
 * window_runtime_state and the host_lifecycle_events block. Lifecycle messages are recorded even
 * without a record, with window id 0. Other messages for a window without a record must leave
 * every record and the sequence counter as they were.
 */
#include "canvas/window_procedure.h"
#include "platform/kernel32.h"
#include "platform/user32.h"
#include "tests/canvas/canvas_fixture.h"

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// PumpMessages handles only a limited batch per call, so this keeps pumping until the double's
// queue is empty.
void drain_messages() {
    do {
        PumpMessages();
    } while (pt::queued_message_count() > 0);
}

TEST_F(canvas_test, ABurstOfAHundredMessagesIsPumpedThirtyTwoAtATime) {
    window_record& record = open_window();
    // Drained first so that messages queued by window creation do not count in the batches below.
    drain_messages();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(pt::post(record.window, WM_ACTIVATEAPP, 1, 0));
    }
    const host_lifecycle_block& lifecycle = host_lifecycle_events();
    std::vector<int64_t> per_call;
    // Each WM_ACTIVATEAPP advances lifecycle_sequence by one, so 100 messages split into 32, 32,
    // 32 and 4, and a fifth call finds nothing.
    for (int call = 0; call < 5; ++call) {
        const int64_t before = lifecycle.lifecycle_sequence;
        PumpMessages();
        per_call.push_back(lifecycle.lifecycle_sequence - before);
    }
    EXPECT_EQ(per_call, (std::vector<int64_t>{32, 32, 32, 4, 0}));
}

// One lifecycle message together with its expected answer, the kind and value recorded, and the
// flag expected with the focused record and without any record.
struct lifecycle_case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
    int64_t kind;
    int64_t value;
    int64_t flag_with_focused_record;
    int64_t flag_without_record;
};

TEST_F(canvas_test, LifecycleMessagesAreRecordedWithAndWithoutARecord) {
    window_record& record = open_window();
    ASSERT_TRUE(record.focused);
    // The two flag columns differ only in the last power and session cases, where the flag is 1
    // with the focused record and 0 without one.
    const lifecycle_case cases[] = {
        {WM_QUERYENDSESSION, 0, 0x80000000, 1, 4, 0x80000000, 0, 0},
        {WM_ENDSESSION, 0, 0, 0, 5, 0, 1, 1},
        {WM_ENDSESSION, 1, 0, 0, 5, 1, 0, 0},
        {WM_ACTIVATEAPP, 1, 0, 0, 1, 1, 1, 1},
        {WM_ACTIVATEAPP, 0, 0, 0, 1, 0, 0, 0},
        {WM_POWERBROADCAST, 4, 0, 1, 2, 4, 0, 0},
        {WM_POWERBROADCAST, 7, 0, 1, 2, 7, 1, 1},
        {WM_POWERBROADCAST, 18, 0, 1, 2, 18, 1, 1},
        {WM_POWERBROADCAST, 10, 0, 1, 2, 10, 1, 0},
        {WM_WTSSESSION_CHANGE, 6, 0, 0, 3, 6, 0, 0},
        {WM_WTSSESSION_CHANGE, 7, 0, 0, 3, 7, 0, 0},
        {WM_WTSSESSION_CHANGE, 5, 0, 0, 3, 5, 1, 1},
        {WM_WTSSESSION_CHANGE, 8, 0, 0, 3, 8, 1, 1},
        {WM_WTSSESSION_CHANGE, 3, 0, 0, 3, 3, 1, 0},
    };
    const host_lifecycle_block& block = host_lifecycle_events();
    for (const lifecycle_case& wanted : cases) {
        for (const bool with_record : {true, false}) {
            SCOPED_TRACE(std::to_string(wanted.message) + " " + std::to_string(wanted.wparam) +
                         (with_record ? " with record" : " without record"));
            const int64_t sequence = block.lifecycle_sequence;
            const LRESULT result =
                with_record ? SendMessageW(record.window, wanted.message, wanted.wparam, wanted.lparam)
                            : handle_window_message(pt::other_application_window(), wanted.message,
                                                    wanted.wparam, wanted.lparam);
            EXPECT_EQ(result, wanted.result);
            // Each message advances lifecycle_sequence exactly once, whether or not a record
            // exists.
            EXPECT_EQ(block.lifecycle_sequence, sequence + 1);
            EXPECT_EQ(block.lifecycle_kind, wanted.kind);
            EXPECT_EQ(block.lifecycle_value, wanted.value);
            EXPECT_EQ(block.lifecycle_window_id, with_record ? record.id : 0);
            EXPECT_EQ(block.lifecycle_flag,
                      with_record ? wanted.flag_with_focused_record : wanted.flag_without_record);
        }
    }
}

// The window manager's close button arrives as a window-system event and reaches the procedure through
// the pump: the window is hidden, not destroyed.
TEST_F(canvas_test, ACloseRequestHidesTheWindowAndKeepsItRegistered) {
    window_record& record = open_window();
    record.key_press_counts[0x41] = 2;
    record.key_press_counts[0x20] = 255;
    // The double posts the close as the window manager would, and PumpMessages delivers it.
    pt::request_close(record.window);
    PumpMessages();
    EXPECT_FALSE(record.alive);
    EXPECT_FALSE(record.visible);
    EXPECT_TRUE(record.close_requested);
    // Every one of the 256 counts is cleared, including the one at its maximum of 255.
    EXPECT_EQ(record.key_press_counts, (std::array<uint8_t, 256>{}));
    // The handle is kept and the record stays registered, because the window is only hidden.
    EXPECT_NE(record.window, nullptr);
    EXPECT_EQ(find_window_record(record.id), &record);
    const auto window = pt::describe_window(record.window);
    ASSERT_TRUE(window) << "the window still exists";
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(window->last_show_command, SW_HIDE);
    EXPECT_EQ(find_current_window(), nullptr);
}

// A window closed while another application is in front (from the task bar, say) loses no focus on
// the way: the close request itself drops the queued presses.
TEST_F(canvas_test, ACloseRequestForAnUnfocusedWindowDropsItsPresses) {
    window_record& record = open_window();
    // The other application takes the focus first, so no focus loss happens during the close
    // itself.
    pt::activate_window(pt::other_application_window());
    ASSERT_FALSE(record.focused);
    record.key_press_counts[0x41] = 2;
    record.key_press_counts[0xFF] = 255;
    EXPECT_EQ(SendMessageW(record.window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(record.key_press_counts, (std::array<uint8_t, 256>{}));
    EXPECT_TRUE(record.close_requested);
    EXPECT_FALSE(record.alive);
}

// A WM_SIZE request with its 16-bit width and height, and the client size and minimized state
// expected afterwards.
struct size_message {
    WPARAM request;
    WORD width;
    WORD height;
    int32_t client_width;
    int32_t client_height;
    bool minimized;
};

TEST_F(canvas_test, SizeMessagesRecordTheClientSizeWithZeroAsOne) {
    window_record& record = open_window();
    // A zero dimension is stored as 1, so 0 by 480 becomes 1 by 480. A minimized 0 by 0 becomes 1
    // by 1 and sets minimized.
    const size_message cases[] = {
        {SIZE_RESTORED, 500, 300, 500, 300, false},      {SIZE_RESTORED, 0, 480, 1, 480, false},
        {SIZE_RESTORED, 640, 0, 640, 1, false},          {SIZE_MINIMIZED, 0, 0, 1, 1, true},
        {SIZE_MAXIMIZED, 1920, 1080, 1920, 1080, false},
    };
    for (const size_message& wanted : cases) {
        SCOPED_TRACE(std::to_string(wanted.width) + " x " + std::to_string(wanted.height));
        const int64_t sequence = record.last_event_sequence;
        EXPECT_EQ(
            SendMessageW(record.window, WM_SIZE, wanted.request, MAKELPARAM(wanted.width, wanted.height)), 0);
        EXPECT_EQ(record.client_width, wanted.client_width);
        EXPECT_EQ(record.client_height, wanted.client_height);
        EXPECT_EQ(record.minimized, wanted.minimized);
        EXPECT_GT(record.last_event_sequence, sequence);
    }
}

TEST_F(canvas_test, MoveMessagesRecordSignedPositionsAndRefreshTheDpiAndMonitor) {
    window_record& record = open_window();
    // WORD(-20) is 0xFFEC. The procedure reads the position as signed, so the record holds -20.
    SendMessageW(record.window, WM_MOVE, 0, MAKELPARAM(WORD(-20), WORD(-300)));
    EXPECT_EQ(record.client_x, -20);
    EXPECT_EQ(record.client_y, -300);
    // The percent is dpi * 100 / 96 rounded to nearest with halves going up: 108 gives 112.5,
    // which becomes 113, and 1 gives about 1.04, which becomes 1.
    const std::pair<UINT, int32_t> dpis[] = {{96, 100}, {120, 125}, {144, 150}, {168, 175}, {108, 113}, {1, 1}};
    for (const auto& [dpi, percent] : dpis) {
        pt::set_window_dpi(record.window, dpi);
        SendMessageW(record.window, WM_MOVE, 0, MAKELPARAM(10, 10));
        EXPECT_EQ(record.dpi_percent, percent) << dpi;
    }
    // Moving onto monitor index 1 appends it to the list as ordinal 2. Going back gives ordinal 1
    // again, and WM_SIZE refreshes the monitor as well without adding a third entry.
    pt::set_window_monitor(record.window, 1);
    SendMessageW(record.window, WM_MOVE, 0, MAKELPARAM(2000, 10));
    EXPECT_EQ(record.monitor_ordinal, 2);
    pt::set_window_monitor(record.window, 0);
    SendMessageW(record.window, WM_MOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(record.monitor_ordinal, 1);
    pt::set_window_monitor(record.window, 1);
    SendMessageW(record.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    EXPECT_EQ(record.monitor_ordinal, 2) << "a monitor keeps its ordinal";
    EXPECT_EQ(get_window_runtime_state().monitors.size(), 2u);
}

TEST_F(canvas_test, LosingTheFocusClearsPressesAndEndsTheComposition) {
    window_record& record = open_window();
    record.key_press_counts[0x41] = 4;
    record.composing = true;
    record.composition = "ka";
    const uint64_t revision = record.composition_revision;
    // The focus loss clears the presses and closes the open composition, and closing it bumps the
    // revision once.
    EXPECT_EQ(SendMessageW(record.window, WM_KILLFOCUS, 0, 0), 0);
    EXPECT_FALSE(record.focused);
    EXPECT_EQ(record.key_press_counts[0x41], 0);
    EXPECT_FALSE(record.composing);
    EXPECT_EQ(record.composition, "");
    EXPECT_EQ(record.composition_revision, revision + 1);
    SendMessageW(record.window, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(record.composition_revision, revision + 1) << "no composition was open";
    EXPECT_EQ(SendMessageW(record.window, WM_SETFOCUS, 0, 0), 0);
    EXPECT_TRUE(record.focused);
}

// The other application's activation arrives as lifecycle kind 1 with flag 0, and reactivating the
// window sets the flag to 1.
TEST_F(canvas_test, ActivationByAnotherApplicationMovesTheFocus) {
    window_record& record = open_window();
    pt::activate_window(pt::other_application_window());
    EXPECT_FALSE(record.focused);
    EXPECT_FALSE(is_own_window_foreground());
    EXPECT_EQ(host_lifecycle_events().lifecycle_kind, 1);
    EXPECT_EQ(host_lifecycle_events().lifecycle_flag, 0);
    pt::activate_window(record.window);
    EXPECT_TRUE(record.focused);
    EXPECT_TRUE(is_own_window_foreground());
    EXPECT_EQ(host_lifecycle_events().lifecycle_flag, 1);
}

TEST_F(canvas_test, CompositionStartAndEndRecordTheirState) {
    window_record& record = open_window();
    record.composition = "left over";
    const uint64_t revision = record.composition_revision;
    // Starting a composition discards the leftover text and bumps the revision. Ending it clears
    // the text and bumps the revision again.
    EXPECT_EQ(SendMessageW(record.window, WM_IME_STARTCOMPOSITION, 0, 0), 0);
    EXPECT_TRUE(record.composing);
    EXPECT_EQ(record.composition, "");
    EXPECT_EQ(record.composition_revision, revision + 1);
    record.composition = "kan";
    EXPECT_EQ(SendMessageW(record.window, WM_IME_ENDCOMPOSITION, 0, 0), 0);
    EXPECT_FALSE(record.composing);
    EXPECT_EQ(record.composition, "");
    EXPECT_EQ(record.composition_revision, revision + 2);
}

TEST_F(canvas_test, ShowAndCaptureMessagesUpdateTheRecord) {
    window_record& record = open_window();
    SendMessageW(record.window, WM_SHOWWINDOW, 0, 0);
    EXPECT_FALSE(record.visible);
    SendMessageW(record.window, WM_SHOWWINDOW, 1, 0);
    EXPECT_TRUE(record.visible);
    SendMessageW(record.window, WM_SHOWWINDOW, 0, 0);
    SendMessageW(record.window, WM_SHOWWINDOW, 2, 0);
    EXPECT_TRUE(record.visible) << "any wParam but 0 shows";
    record.frame_dragging = true;
    record.frame_drag_code = 13;
    SetCapture(record.window); // a capture change told while the window still has the capture
    // The lost capture ends the frame drag and records the capture loss on the record.
    EXPECT_EQ(SendMessageW(record.window, WM_CAPTURECHANGED, 0, 0), 0);
    EXPECT_FALSE(record.frame_dragging);
    EXPECT_EQ(record.frame_drag_code, 0u);
    EXPECT_EQ(record.event_kind, 204);
    EXPECT_EQ(record.pointer_capture_lost, 1);
    EXPECT_EQ(record.pointer_captured, 0) << "a lost capture is never a captured pointer";
    ReleaseCapture();
}

// The custom frame answers the mouse and cursor messages it takes with 0 or 1 and leaves the rest to the
// default procedure, whose answers are told apart here by a planned one.
TEST_F(canvas_test, MouseAndCursorMessagesReachTheDefaultProcedureOnlyWhenTheFrameDoesNotTakeThem) {
    window_record& record = open_window(300, 200);
    // A planned answer that is neither 0 nor 1 shows which messages went on to the default
    // procedure.
    constexpr LRESULT default_answer = 0x5E;
    const UINT messages[] = {WM_SETCURSOR, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
    for (const UINT message : messages) {
        pt::set_default_procedure_answer(message, default_answer);
    }
    // Moves the double's cursor to a client point converted to screen coordinates, because the
    // frame hit-tests the cursor position.
    const auto cursor_at = [&](int x, int y) {
        POINT screen{x, y};
        ClientToScreen(record.window, &screen);
        pt::set_cursor_pos(screen.x, screen.y);
    };
    struct step {
        const char* what;
        int x, y;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        LRESULT result;
    };
    // The hit code goes in the low word and the mouse message in the high word of lParam.
    const auto set_cursor = [](WORD hit) { return MAKELPARAM(hit, WORD(WM_MOUSEMOVE)); };
    // Only the left border with a client hit code is taken by the frame, which answers 1 and sets
    // the horizontal resize cursor. A press there starts a drag whose move and release the frame
    // answers with 0.
    const step steps[] = {
        {"content, client hit code", 150, 100, WM_SETCURSOR, 0, set_cursor(WORD(HTCLIENT)), default_answer},
        {"caption, client hit code", 100, 20, WM_SETCURSOR, 0, set_cursor(WORD(HTCLIENT)), default_answer},
        {"left border, client hit code", 3, 100, WM_SETCURSOR, 0, set_cursor(WORD(HTCLIENT)), 1},
        {"left border, no hit code", 3, 100, WM_SETCURSOR, 0, set_cursor(WORD(HTNOWHERE)), default_answer},
        {"left border, border hit code", 3, 100, WM_SETCURSOR, 0, set_cursor(WORD(HTLEFT)), default_answer},
        {"press on the content", 150, 100, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 100), default_answer},
        {"release on the content", 150, 100, WM_LBUTTONUP, 0, MAKELPARAM(150, 100), default_answer},
        {"move without a drag", 150, 100, WM_MOUSEMOVE, 0, MAKELPARAM(150, 100), default_answer},
        {"press on the left border", 3, 100, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 100), 0},
        {"move while dragging", 2, 100, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 100), 0},
        {"release ending the drag", 2, 100, WM_LBUTTONUP, 0, MAKELPARAM(2, 100), 0},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        cursor_at(s.x, s.y);
        // The cross cursor is set before each step so that only a cursor set by the frame replaces
        // it.
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CROSS_ID)));
        EXPECT_EQ(SendMessageW(record.window, s.message, s.wparam, s.lparam), s.result);
        if (s.message == WM_SETCURSOR) {
            EXPECT_EQ(pt::current_cursor_id(), s.result == 1 ? int(IDC_SIZEWE_ID) : int(IDC_CROSS_ID));
        }
    }
    // The release on the border ended the drag the press had started.
    EXPECT_FALSE(record.frame_dragging);
    for (const UINT message : messages) {
        // nullopt removes the planned answers so that later tests get the default procedure's own
        // answers.
        pt::set_default_procedure_answer(message, std::nullopt);
    }
}

struct message_result {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result;
};

TEST_F(canvas_test, MessagesAnswerWithTheirTableResults) {
    window_record& record = open_window(300, 200);
    POINT inside{150, 100};
    ClientToScreen(record.window, &inside);
    // A point far outside the client area is still answered with HTCLIENT.
    POINT outside{-400, -400};
    ClientToScreen(record.window, &outside);
    const auto point = [](POINT p) { return MAKELPARAM(WORD(p.x), WORD(p.y)); };
    // The cursor over the content: WM_SETCURSOR goes past the custom frame to the default procedure.
    pt::set_cursor_pos(inside.x, inside.y);
    const message_result cases[] = {
        {WM_ERASEBKGND, 0, 0, 1},
        {WM_UNICHAR, UNICODE_NOCHAR, 0, 1},
        {WM_UNICHAR, 'a', 0, 0},
        {WM_NCHITTEST, 0, point(inside), HTCLIENT},
        {WM_NCHITTEST, 0, point(outside), HTCLIENT},
        {WM_SETCURSOR, 0, MAKELPARAM(WORD(HTCLIENT), WORD(WM_MOUSEMOVE)), 1},
        {WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN_BIT | 1, 0},
        {WM_KEYDOWN, 'A', 1, 0},
        {WM_KEYUP, 'A', 1 | KF_REPEAT_BIT | KF_UP_BIT, 0},
        {WM_CHAR, 'a', 1, 0},
        {WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 100), 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(WHEEL_DELTA)), point(inside), 0},
        {WM_GETOBJECT, 0, -4, 0},
        {WM_IME_COMPOSITION, 0, 0, 0},
        {WM_RENDERFORMAT, 13, 0, 0},
        {WM_DESTROYCLIPBOARD, 0, 0, 0},
        {WM_USER + 5, 1, 2, 0},
    };
    for (const message_result& wanted : cases) {
        SCOPED_TRACE(wanted.message);
        EXPECT_EQ(SendMessageW(record.window, wanted.message, wanted.wparam, wanted.lparam), wanted.result);
    }
    EXPECT_EQ(pt::current_cursor_id(), 32512) << "the default procedure set the class cursor";
    EXPECT_TRUE(record.alive) << "Alt+F4 never reaches the default procedure";
    EXPECT_TRUE(IsWindow(record.window));
}

// Moves, sizes, focus changes and show changes take one new sequence number each and keep the kind of the
// last event that carried one.
TEST_F(canvas_test, StateChangesTakeOneSequenceNumberAndKeepTheEventKind) {
    window_record& record = open_window();
    drain_messages();
    const message_result cases[] = {
        {WM_MOVE, 0, MAKELPARAM(40, 50), 0},       {WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200), 0},
        {WM_KILLFOCUS, 0, 0, 0},                  {WM_SETFOCUS, 0, 0, 0},
        {WM_SHOWWINDOW, 0, 0, 0},                 {WM_SHOWWINDOW, 1, 0, 0},
    };
    for (const message_result& wanted : cases) {
        SCOPED_TRACE(std::to_string(wanted.message) + " " + std::to_string(wanted.wparam));
        // Set before each message so that a change to the event kind would show.
        record.event_kind = 101;
        const int64_t sequence = get_window_runtime_state().event_sequence;
        EXPECT_EQ(SendMessageW(record.window, wanted.message, wanted.wparam, wanted.lparam), wanted.result);
        // Each state change takes the value event_sequence had before the message as its number,
        // then advances the counter by one.
        EXPECT_EQ(get_window_runtime_state().event_sequence, sequence + 1);
        EXPECT_EQ(record.last_event_sequence, sequence);
        EXPECT_EQ(record.event_serial, sequence);
        EXPECT_EQ(record.input_sequence, sequence);
        EXPECT_EQ(record.event_kind, 101);
    }
}

// A window of the runtime's class that has no record: the probe window, or one being created. Of the
// translucent class, which has no background brush, so that the default procedure would not answer
// WM_ERASEBKGND with 1.
TEST_F(canvas_test, MessagesForAWindowWithoutARecordLeaveEveryRecordUntouched) {
    window_record& record = open_window();
    // A bare window of the translucent class, created directly so that it has no record.
    const HWND bare = CreateWindowExW(0, translucent_window_class, u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(bare, nullptr);
    const int64_t sequence = get_window_runtime_state().event_sequence;
    // A copy of the record, compared field by field after the messages.
    const window_record before = record;
    const message_result cases[] = {
        {WM_CLOSE, 0, 0, 0},
        {WM_SIZE, 0, MAKELPARAM(0, 0), 0},
        {WM_MOVE, 0, 0, 0},
        {WM_SETFOCUS, 0, 0, 0},
        {WM_KILLFOCUS, 0, 0, 0},
        {WM_SHOWWINDOW, 0, 0, 0},
        {WM_KEYDOWN, 'A', 1, 0},
        {WM_CHAR, 'a', 1, 0},
        {WM_CAPTURECHANGED, 0, 0, 0},
        {WM_ERASEBKGND, 0, 0, 1},
        {WM_UNICHAR, UNICODE_NOCHAR, 0, 1},
        {WM_NCHITTEST, 0, MAKELPARAM(5, 5), HTCLIENT},
        {WM_MOUSEWHEEL, 0, 0, 0},
        {WM_IME_STARTCOMPOSITION, 0, 0, 0},
    };
    for (const message_result& wanted : cases) {
        SCOPED_TRACE(wanted.message);
        EXPECT_EQ(SendMessageW(bare, wanted.message, wanted.wparam, wanted.lparam), wanted.result);
    }
    EXPECT_TRUE(IsWindow(bare)) << "WM_CLOSE without a record does not destroy the window";
    EXPECT_EQ(get_window_runtime_state().event_sequence, sequence);
    EXPECT_EQ(record.last_event_sequence, before.last_event_sequence);
    EXPECT_EQ(record.alive, before.alive);
    EXPECT_EQ(record.focused, before.focused);
    EXPECT_EQ(record.client_width, before.client_width);
    DestroyWindow(bare);
    EXPECT_TRUE(record.alive);
}

TEST_F(canvas_test, DestroyingTheWindowClearsTheRecordsHandleAndSessionRegistration) {
    window_record& record = open_window();
    const HWND window = record.window;
    // Resets the call counts so that the unregistration count covers only the destroy.
    pt::clear_calls();
    DestroyWindow(window);
    EXPECT_EQ(record.window, nullptr);
    EXPECT_FALSE(record.alive);
    EXPECT_FALSE(record.visible);
    EXPECT_FALSE(record.focused);
    EXPECT_EQ(pt::call_count("WTSUnRegisterSessionNotification"), 1);
    EXPECT_EQ(find_current_window(), nullptr);
}

// A destroyed window's record has no handle; a message for the null handle must not find it.
TEST_F(canvas_test, MessagesForTheNullHandleLeaveADestroyedWindowsRecordAlone) {
    window_record& record = open_window();
    DestroyWindow(record.window);
    ASSERT_EQ(record.window, nullptr);
    const int64_t sequence = get_window_runtime_state().event_sequence;
    const window_record before = record;
    const message_result cases[] = {
        {WM_CLOSE, 0, 0, 0},
        {WM_SIZE, 0, MAKELPARAM(500, 300), 0},
        {WM_SETFOCUS, 0, 0, 0},
        {WM_KEYDOWN, 'A', 1, 0},
    };
    for (const message_result& wanted : cases) {
        SCOPED_TRACE(wanted.message);
        // The destroyed window's record holds a null handle, and these messages for the null
        // handle must not be matched to it.
        EXPECT_EQ(handle_window_message(nullptr, wanted.message, wanted.wparam, wanted.lparam), wanted.result);
    }
    EXPECT_EQ(get_window_runtime_state().event_sequence, sequence);
    EXPECT_EQ(record.last_event_sequence, before.last_event_sequence);
    EXPECT_EQ(record.close_requested, before.close_requested);
    EXPECT_FALSE(record.focused);
    EXPECT_EQ(record.client_width, before.client_width);
    EXPECT_EQ(record.client_height, before.client_height);
    EXPECT_EQ(record.key_press_counts, before.key_press_counts);
}

} // namespace
} // namespace vuro::testing

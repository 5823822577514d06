/*
 * Tests the pointer lock on an 800 x 600 test window. Taking the lock clips the cursor to the
 * client area, hides it and turns on relative mouse mode. Relative raw mouse records for the lock
 * window are then summed into one packed 64-bit delta in the shared runtime state. Losing the
 * focus, minimizing, resizing, closing and destroying the window drop the clip or the whole lock.
 * The fixture's take_lock fills that state, registers the raw mouse and only then calls
 * reapply_pointer_lock, and most tests start from that order. The last two tests call
 * add_raw_mouse_delta from several threads on a local atomic word.
 */
#include "canvas/pointer_lock.h"
#include "platform/cursor_clip.h"
#include "platform/raw_input.h"
#include "platform/test_frame_pointer.h"
#include "tests/canvas/frame_fixture.h"

#include <array>
#include <limits>
#include <thread>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// The bounds of a signed 32-bit half of the delta, used by the saturation cases.
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
// The value pt::current_cursor_id() reports for the arrow cursor; hidden is the value it reports
// once the lock has hidden the cursor.
constexpr int arrow = IDC_ARROW_ID;
constexpr int hidden = 0;

// Orders a RECT as left, top, right, bottom so a clip can be compared with client_on_screen in a
// single EXPECT_EQ.
std::array<LONG, 4> edges(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// The 800 x 600 window at (200, 100) with the cursor over its content.
class pointer_lock_test : public frame_test {
  protected:
    // Left and top are the window origin; right and bottom are exclusive, 200 + 800 and 100 + 600.
    // A cursor pushed far right therefore stops at x 999, one pixel inside the right edge.
    static constexpr std::array<LONG, 4> client_on_screen{200, 100, 1000, 700};

    void SetUp() override {
        frame_test::SetUp();
        // Each test starts with the cursor at (600, 400), inside client_on_screen, so a refresh or
        // confinement sees it over the client area.
        pt::set_cursor_pos(600, 400);
    }

    // All lock fields live in the state returned by get_window_runtime_state, so tests read and
    // write it directly, both to check results and to set up edge cases.
    static window_runtime_state& lock() { return get_window_runtime_state(); }

    // What an operation that takes the lock does: the lock state, the raw mouse registered for the window,
    // then the confinement.
    void take_lock(bool cursor_visible = false) {
        window_runtime_state& state = lock();
        state.pointer_lock_window = window();
        state.pointer_lock_requested = 1;
        state.cursor_visible = cursor_visible ? 1 : 0;
        // Flags 0 and the window as target, so raw mouse records arrive as WM_INPUT on this
        // window.
        const RAWINPUTDEVICE mouse{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, 0, window()};
        ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof(mouse)));
        // The flag is set only after the registration succeeded; release_pointer_lock unregisters
        // only when it is 1 (see ReleasingWithoutARawRegistrationLeavesOtherRegistrationsAlone).
        state.raw_mouse_registered = 1;
        // Called last, once the state is complete, because confinement needs
        // pointer_lock_requested equal to 1 and the window in the foreground.
        reapply_pointer_lock(window());
    }

    // Unpacks the packed word: x from the low 32 bits, y from the high 32 bits.
    static std::array<int32_t, 2> delta() {
        const uint64_t word = lock().raw_mouse_delta.load();
        return {raw_mouse_delta_x(word), raw_mouse_delta_y(word)};
    }

    // Seeds the sum directly, bypassing WM_INPUT, so a case can start next to a limit.
    static void set_delta(int32_t x, int32_t y) { lock().raw_mouse_delta.store(pack_raw_mouse_delta(x, y)); }

    // Posts one relative raw mouse record to the lock window and drains the queue, so the handler
    // has run before the caller checks the delta.
    void raw_move(LONG dx, LONG dy) {
        pt::raw_mouse_motion(dx, dy);
        drain();
    }

    // True only when both the state flag and the platform clip are set. Either one alone counts as
    // not confined.
    static bool confined() { return lock().cursor_clipped != 0 && pt::cursor_clip().has_value(); }
};

TEST_F(pointer_lock_test, TakingTheLockConfinesAndHidesTheCursor) {
    take_lock();
    EXPECT_EQ(lock().cursor_clipped, 1);
    ASSERT_TRUE(pt::cursor_clip().has_value());
    EXPECT_EQ(edges(*pt::cursor_clip()), client_on_screen);
    EXPECT_EQ(pt::confined_window(), window());
    EXPECT_EQ(pt::current_cursor_id(), hidden);
    EXPECT_TRUE(pt::relative_mouse_mode());
    // A position far outside the window is clamped by the clip: x to right - 1 = 999 and y to top
    // = 100.
    pt::set_cursor_pos(5000, -5000);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ((std::array{cursor.x, cursor.y}), (std::array{999, 100})) << "the cursor cannot leave";
}

TEST_F(pointer_lock_test, RawMovesAreSummedIntoTheDelta) {
    take_lock();
    raw_move(5, -3);
    raw_move(2, 1);
    // 5 + 2 = 7 and -3 + 1 = -2; the two moves are summed, not replaced.
    EXPECT_EQ(delta(), (std::array{7, -2}));
    EXPECT_EQ(lock().raw_mouse_delta.load(), pack_raw_mouse_delta(7, -2));
    // -2 in two's complement fills the high half as 0xFFFFFFFE, above the low half holding 7.
    EXPECT_EQ(lock().raw_mouse_delta.load(), 0xFFFFFFFE00000007u) << "x low, y high";
    EXPECT_EQ(pt::open_raw_inputs(), 0u) << "every record went on to the default procedure";
}

// Each half clamps on its own. For example, 2147483640 + 10 would be 2147483650 and is stored as
// int32_max. The last two cases add values of opposite sign: the sum cannot overflow, so min + max
// gives -1 with no clamping.
TEST_F(pointer_lock_test, EachHalfSaturatesAtTheSigned32BitLimits) {
    take_lock();
    struct saturation_case {
        std::array<int32_t, 2> start;
        LONG dx;
        LONG dy;
        std::array<int32_t, 2> expected;
    };
    const saturation_case cases[] = {
        {{2147483640, 0}, 10, 0, {int32_max, 0}},
        {{-2147483645, 0}, -10, 0, {int32_min, 0}},
        {{0, 2147483640}, 0, 10, {0, int32_max}},
        {{0, -2147483645}, 0, -10, {0, int32_min}},
        {{int32_max, int32_min}, int32_max, int32_min, {int32_max, int32_min}},
        {{int32_max, int32_min}, -1, 1, {int32_max - 1, int32_min + 1}},
        {{-1, 1}, 1, -1, {0, 0}},
        {{int32_min, int32_max}, int32_max, int32_min, {-1, -1}},
    };
    for (const saturation_case& c : cases) {
        set_delta(c.start[0], c.start[1]);
        raw_move(c.dx, c.dy);
        EXPECT_EQ(delta(), c.expected) << c.start[0] << "," << c.start[1] << " + " << c.dx << "," << c.dy;
    }
}

TEST_F(pointer_lock_test, OnlyWholeRelativeMouseRecordsOfTheConfinedLockWindowCount) {
    take_lock();
    const HWND other = CreateWindowExW(0, opaque_window_class, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    RAWINPUT keyboard{};
    keyboard.header.dwType = RIM_TYPEKEYBOARD;
    RAWINPUT device = pt::raw_mouse_record(5, 5);
    device.header.dwType = RIM_TYPEHID;
    struct ignored_case {
        const char* what;
        HWND target;
        RAWINPUT record;
    };
    // Absolute moves are refused whenever the absolute bit is set, even alongside other flag bits.
    // Keyboard and other-device records are refused by type and size, and records for a window
    // other than the lock window are refused too.
    const ignored_case cases[] = {
        {"absolute position", window(), pt::raw_mouse_record(5, 5, MOUSE_MOVE_ABSOLUTE)},
        {"absolute position with more flags", window(), pt::raw_mouse_record(5, 5, 0x0003)},
        {"a 40-byte keyboard record", window(), keyboard},
        {"a 48-byte record of another device", window(), device},
        {"another window", other, pt::raw_mouse_record(5, 5)},
    };
    for (const ignored_case& c : cases) {
        pt::post_raw_input(c.target, c.record);
        drain();
        EXPECT_EQ(delta(), (std::array{0, 0})) << c.what;
    }
    // The fault covers one read. The later record with flag 0x0004 still reaches the handler and
    // is counted.
    pt::fail_call("GetRawInputData");
    pt::post_raw_input(window(), pt::raw_mouse_record(5, 5));
    drain();
    EXPECT_EQ(delta(), (std::array{0, 0})) << "a failed read";
    pt::post_raw_input(window(), pt::raw_mouse_record(5, 5, 0x0004));
    drain();
    // The record is counted because the absolute bit is clear.
    EXPECT_EQ(delta(), (std::array{5, 5})) << "flags other than the absolute move do not matter";
    // lParam 0 names no raw input handle, so the message falls through to the default procedure,
    // which returns 0.
    EXPECT_EQ(SendMessageW(window(), WM_INPUT, RIM_INPUT, 0), 0) << "an unknown handle goes to the default";
    DestroyWindow(other);
}

TEST_F(pointer_lock_test, NothingAccumulatesWithoutTheConfinement) {
    take_lock();
    // Drops only the confinement; the lock window and the request stay set.
    clear_cursor_clip(window());
    pt::post_raw_input(window(), pt::raw_mouse_record(5, 5));
    drain();
    EXPECT_EQ(delta(), (std::array{0, 0}));
    pt::post_raw_input(window(), pt::raw_mouse_record(5, 5));
    // This record was posted while unconfined but is handled after reapply, so the state at
    // handling time decides that it counts.
    reapply_pointer_lock(window());
    drain();
    EXPECT_EQ(delta(), (std::array{5, 5})) << "a record is counted by the state when it is handled";
}

TEST_F(pointer_lock_test, LosingTheFocusZeroesTheDeltaAndFreesTheCursor) {
    take_lock();
    raw_move(4, 4);
    // A nonzero value set by hand, so the check below shows that focus loss clears this field
    // along with the delta.
    lock().raw_mouse_reserved = 9;
    pt::activate_window(pt::other_application_window());
    EXPECT_EQ(lock().cursor_clipped, 0);
    EXPECT_EQ(delta(), (std::array{0, 0}));
    EXPECT_EQ(lock().raw_mouse_reserved, 0) << "cleared with the delta";
    EXPECT_FALSE(pt::cursor_clip().has_value());
    EXPECT_EQ(pt::current_cursor_id(), arrow);
    EXPECT_FALSE(pt::relative_mouse_mode());
    EXPECT_EQ(lock().pointer_lock_window, window()) << "the lock is kept, unconfined";
    EXPECT_EQ(lock().pointer_lock_requested, 1);
    // With focus in another application, no records reach the window, so the zeroed delta stays at
    // zero.
    raw_move(3, 3);
    EXPECT_EQ(delta(), (std::array{0, 0})) << "another application has the device";

    // Refocusing re-confines because the lock window and the request were kept. The sum starts
    // again from zero.
    pt::activate_window(window());
    EXPECT_TRUE(confined());
    EXPECT_EQ(pt::current_cursor_id(), hidden);
    raw_move(1, 2);
    EXPECT_EQ(delta(), (std::array{1, 2}));
}

TEST_F(pointer_lock_test, RegainingTheFocusWhileMinimizedDoesNotConfine) {
    take_lock();
    raw_move(4, 4);
    // Minimizing frees the cursor and zeroes the delta, the same as losing the focus.
    ShowWindow(window(), SW_MINIMIZE);
    drain();
    EXPECT_EQ(lock().cursor_clipped, 0);
    EXPECT_EQ(delta(), (std::array{0, 0}));
    EXPECT_FALSE(pt::cursor_clip().has_value());
    // Focus alone does not confine a minimized window; the clip comes back only once the window is
    // restored.
    pt::activate_window(window());
    ASSERT_TRUE(record().focused);
    ASSERT_TRUE(record().minimized);
    EXPECT_EQ(lock().cursor_clipped, 0);
    EXPECT_FALSE(pt::cursor_clip().has_value());
    ShowWindow(window(), SW_RESTORE);
    drain();
    EXPECT_TRUE(confined()) << "restored, focused and wanted";
}

TEST_F(pointer_lock_test, TheConfinementFollowsMovesAndSizes) {
    take_lock();
    raw_move(4, 4);
    SetWindowPos(window(), nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // A move shifts the clip by the new origin and keeps the 800 x 600 size.
    EXPECT_EQ(edges(*pt::cursor_clip()), (std::array<LONG, 4>{300, 250, 1100, 850}));
    EXPECT_EQ(delta(), (std::array{4, 4})) << "a move re-clips without restarting the sum";
    SetWindowPos(window(), nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    // The new right and bottom edges are 300 + 640 = 940 and 250 + 480 = 730. A size change also
    // zeroes the delta.
    EXPECT_EQ(edges(*pt::cursor_clip()), (std::array<LONG, 4>{300, 250, 940, 730}));
    EXPECT_EQ(delta(), (std::array{0, 0})) << "a size change confines anew";
    EXPECT_TRUE(confined());
}

// Moves and sizes renew only a confinement that is in force: a lock window that lost the focus (while it
// is still the foreground window) is neither clipped again by a move nor re-confined by a size change.
TEST_F(pointer_lock_test, MovesAndSizesOfAnUnfocusedLockWindowDoNotConfine) {
    take_lock();
    // Sent directly, so the record loses focus while the window stays in the foreground.
    // SWP_NOACTIVATE below keeps the moves from reactivating it.
    SendMessageW(window(), WM_KILLFOCUS, 0, 0);
    ASSERT_FALSE(record().focused);
    ASSERT_EQ(GetForegroundWindow(), window());
    ASSERT_FALSE(pt::cursor_clip().has_value());
    SetWindowPos(window(), nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(pt::cursor_clip().has_value()) << "a move";
    EXPECT_EQ(lock().cursor_clipped, 0);
    SetWindowPos(window(), nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(pt::cursor_clip().has_value()) << "a size change";
    EXPECT_EQ(lock().cursor_clipped, 0);
    EXPECT_EQ(lock().pointer_lock_requested, 1) << "the lock stays wanted";
}

TEST_F(pointer_lock_test, ClosingFreesTheCursorAndDestroyingReleasesTheLock) {
    take_lock();
    raw_move(4, 4);
    // WM_CLOSE drops the clip and the delta but keeps the lock's fields and the raw registration
    // until the window is destroyed.
    SendMessageW(window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(lock().cursor_clipped, 0);
    EXPECT_EQ(delta(), (std::array{0, 0}));
    EXPECT_FALSE(pt::cursor_clip().has_value());
    EXPECT_EQ(lock().raw_mouse_registered, 1) << "a closed window is not yet destroyed";

    // Closing through the record's id ends with the lock fully released: fields reset, cursor
    // visible and the raw mouse unregistered.
    CloseWindow(record().id);
    EXPECT_EQ(lock().pointer_lock_window, nullptr);
    EXPECT_EQ(lock().pointer_lock_requested, 0);
    EXPECT_EQ(lock().raw_mouse_registered, 0);
    EXPECT_EQ(lock().cursor_visible, 1);
    EXPECT_EQ(lock().cursor_clipped, 0);
    EXPECT_TRUE(pt::raw_input_registrations().empty()) << "the raw mouse is unregistered";
    EXPECT_FALSE(pt::cursor_clip().has_value());
    EXPECT_FALSE(pt::relative_mouse_mode());
}

TEST_F(pointer_lock_test, DestroyingTheLockWindowDirectlyReleasesEverything) {
    take_lock(true);
    raw_move(4, 4);
    // Clears the call log so call_count below counts only calls made during destruction.
    pt::clear_calls();
    DestroyWindow(window());
    EXPECT_EQ(lock().pointer_lock_window, nullptr);
    EXPECT_EQ(lock().raw_mouse_registered, 0);
    EXPECT_EQ(lock().cursor_visible, 1);
    EXPECT_EQ(delta(), (std::array{0, 0}));
    EXPECT_TRUE(pt::raw_input_registrations().empty());
    EXPECT_FALSE(pt::cursor_clip().has_value());
    // Exactly one registration call is made during destruction: the removal that leaves the
    // registration list empty.
    EXPECT_EQ(pt::call_count("RegisterRawInputDevices"), 1);
}

TEST_F(pointer_lock_test, ReleasingWithoutARawRegistrationLeavesOtherRegistrationsAlone) {
    take_lock();
    // Pretends the lock never registered the raw mouse, so release must leave the registration
    // made by take_lock in place.
    lock().raw_mouse_registered = 0;
    release_pointer_lock(window());
    EXPECT_EQ(pt::raw_input_registrations().size(), 1u) << "the flag said the lock did not register it";
    EXPECT_EQ(lock().pointer_lock_window, nullptr);
}

TEST_F(pointer_lock_test, TheLockHidesTheCursorBeforeTheFrameShowsItsCursors) {
    // Moves the cursor to a point given relative to the client origin and sets the cross cursor,
    // so any change the handler makes is visible. It then sends WM_SETCURSOR with the given hit
    // code.
    const auto set_cursor_over = [&](int x, int y, WORD hit = WORD(HTCLIENT)) {
        pt::set_cursor_pos(200 + x, 100 + y);
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CROSS_ID)));
        return SendMessageW(window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window()),
                            MAKELPARAM(hit, WORD(WM_MOUSEMOVE)));
    };
    take_lock(true);
    // (3, 300) lies near the left edge. While confined the cursor stays hidden even there.
    EXPECT_EQ(set_cursor_over(3, 300), 1);
    EXPECT_EQ(pt::current_cursor_id(), hidden) << "confined: hidden even over a border";
    EXPECT_EQ(set_cursor_over(3, 300, WORD(HTCAPTION)), 1);
    EXPECT_EQ(pt::current_cursor_id(), arrow) << "only over the client area: the default procedure's arrow";
    // The default procedure is made to answer 0x5E, so the test can see that WM_SETCURSOR with
    // HTNOWHERE passes its result through and leaves the cross cursor in place.
    pt::set_default_procedure_answer(WM_SETCURSOR, 0x5E);
    EXPECT_EQ(set_cursor_over(3, 300, WORD(HTNOWHERE)), 0x5E) << "no hit code: the default procedure's";
    EXPECT_EQ(pt::current_cursor_id(), IDC_CROSS_ID);
    // Restores the normal default answer so later messages are not affected.
    pt::set_default_procedure_answer(WM_SETCURSOR, std::nullopt);

    clear_cursor_clip(window());
    EXPECT_EQ(set_cursor_over(3, 300), 1);
    // Unconfined and visible, the frame picks a horizontal resize cursor for a point near its left
    // border.
    EXPECT_EQ(pt::current_cursor_id(), IDC_SIZEWE_ID) << "not confined and visible: the frame's cursor";
    lock().cursor_visible = 0;
    EXPECT_EQ(set_cursor_over(3, 300), 1);
    EXPECT_EQ(pt::current_cursor_id(), hidden) << "not confined but invisible";
}

// refresh_locked_cursor acts only when the cursor is inside the client area and the lock window is
// in the foreground. It then hides the cursor if it is clipped or invisible, and shows the arrow
// otherwise. The client area includes (999, 699) but excludes x 1000 and y 99.
TEST_F(pointer_lock_test, TheLockedCursorIsRefreshedOnlyOverTheForegroundLockWindow) {
    take_lock(true);
    clear_cursor_clip(window());
    struct refresh_case {
        const char* what;
        POINT cursor;
        bool foreground;
        uint8_t clipped;
        uint8_t visible;
        int expected;
    };
    constexpr int untouched = IDC_CROSS_ID;
    const refresh_case cases[] = {
        {"clipped", {600, 400}, true, 1, 1, hidden},
        {"visible", {600, 400}, true, 0, 1, arrow},
        {"invisible", {600, 400}, true, 0, 0, hidden},
        {"on the last pixel", {999, 699}, true, 0, 0, hidden},
        {"outside the client area", {1000, 400}, true, 0, 0, untouched},
        {"above it", {600, 99}, true, 1, 0, untouched},
        {"in the background", {600, 400}, false, 1, 0, untouched},
    };
    for (const refresh_case& c : cases) {
        pt::set_cursor_pos(c.cursor.x, c.cursor.y);
        pt::set_foreground_window(c.foreground ? window() : pt::other_application_window());
        lock().cursor_clipped = c.clipped;
        lock().cursor_visible = c.visible;
        // The cross cursor is set before each case so that "untouched" can be told apart from
        // hidden and arrow.
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CROSS_ID)));
        refresh_locked_cursor(window());
        EXPECT_EQ(pt::current_cursor_id(), c.expected) << c.what;
    }
}

TEST_F(pointer_lock_test, TheLockIsConfinedOnlyWhileWantedAndInTheForeground) {
    // No take_lock here: the fields are set by hand to test each condition of reapply_pointer_lock
    // on its own.
    lock().pointer_lock_window = window();
    lock().pointer_lock_requested = 0;
    reapply_pointer_lock(window());
    EXPECT_EQ(lock().cursor_clipped, 0) << "not wanted";
    lock().pointer_lock_requested = 2;
    reapply_pointer_lock(window());
    // Any value other than exactly 1 leaves the lock unconfined.
    EXPECT_EQ(lock().cursor_clipped, 0) << "wanted means exactly 1";
    lock().pointer_lock_requested = 1;
    pt::set_foreground_window(pt::other_application_window());
    reapply_pointer_lock(window());
    EXPECT_EQ(lock().cursor_clipped, 0) << "not in the foreground";
    pt::set_foreground_window(window());
    // The clip fails once; the next reapply succeeds and confines.
    pt::fail_call("ClipCursor");
    reapply_pointer_lock(window());
    EXPECT_EQ(lock().cursor_clipped, 0) << "the clip failed";
    reapply_pointer_lock(window());
    EXPECT_TRUE(confined());
}

// A confinement that cannot be renewed (the lock window lost the foreground without losing the focus, and
// then changed size) is dropped whole: the cursor is not left held by a clip the state no longer has.
TEST_F(pointer_lock_test, AConfinementThatCannotBeRenewedIsDroppedWhole) {
    take_lock();
    raw_move(4, 4);
    // The window stays focused but is no longer in the foreground, so the resize below cannot
    // renew the clip. The clip, the delta and relative mode are all dropped.
    pt::set_foreground_window(pt::other_application_window());
    ASSERT_TRUE(record().focused);
    SetWindowPos(window(), nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(lock().cursor_clipped, 0);
    EXPECT_FALSE(pt::cursor_clip().has_value());
    EXPECT_EQ(delta(), (std::array{0, 0}));
    EXPECT_FALSE(pt::relative_mouse_mode());
}

TEST_F(pointer_lock_test, OperationsForAnotherWindowLeaveTheLockAlone) {
    take_lock();
    raw_move(4, 4);
    const HWND other = CreateWindowExW(0, opaque_window_class, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       nullptr, nullptr);
    // Each lock operation is called for another window and for a null handle; none of them may
    // touch the lock held by window().
    for (HWND stranger : {other, static_cast<HWND>(nullptr)}) {
        clear_cursor_clip(stranger);
        reapply_pointer_lock(stranger);
        refresh_locked_cursor(stranger);
        release_pointer_lock(stranger);
        EXPECT_TRUE(confined());
        EXPECT_EQ(delta(), (std::array{4, 4}));
        EXPECT_EQ(lock().pointer_lock_window, window());
        EXPECT_EQ(lock().raw_mouse_registered, 1);
    }
    // Destroying an unrelated window leaves the lock confined.
    DestroyWindow(other);
    EXPECT_TRUE(confined());
}

TEST_F(pointer_lock_test, ClipCursorToClientNeedsANonEmptyClientArea) {
    // Fails for a null handle and for a window of another application, and sets no clip in either
    // case.
    EXPECT_FALSE(clip_cursor_to_client(nullptr));
    EXPECT_FALSE(clip_cursor_to_client(pt::other_application_window()));
    EXPECT_FALSE(pt::cursor_clip().has_value());
    pt::fail_call("ClipCursor");
    // The failed ClipCursor makes this call return false; the next call clips.
    EXPECT_FALSE(clip_cursor_to_client(window()));
    ASSERT_TRUE(clip_cursor_to_client(window()));
    EXPECT_EQ(edges(*pt::cursor_clip()), client_on_screen);
    EXPECT_EQ(lock().cursor_clipped, 0) << "only the clip; the lock state is the caller's";
    // ClipCursor(nullptr) frees the cursor so the clip does not outlast this test.
    ClipCursor(nullptr);
}

// Each add_raw_mouse_delta call updates both halves in one atomic step, so a reader never sees x
// and y out of step. Worked totals: 4 writers x 20000 moves give x = 80000 and y = -80000.
TEST(raw_mouse_delta, ConcurrentWritersLoseNoMotionAndReadersSeeWholePairs) {
    std::atomic<uint64_t> delta{0};
    constexpr int writers = 4;
    constexpr int moves = 20000;
    std::atomic<bool> torn{false};
    std::atomic<bool> done{false};
    // Every writer moves by (+1, -1): a reader must always see x == -y.
    std::thread reader([&] {
        while (!done.load()) {
            const uint64_t word = delta.load();
            if (raw_mouse_delta_x(word) != -raw_mouse_delta_y(word)) {
                torn = true;
            }
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < moves; ++i) {
                add_raw_mouse_delta(delta, 1, -1);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Set only after all writers have joined, so the reader keeps checking up to the last add.
    done = true;
    reader.join();
    EXPECT_EQ(raw_mouse_delta_x(delta.load()), writers * moves);
    EXPECT_EQ(raw_mouse_delta_y(delta.load()), -writers * moves);
    EXPECT_FALSE(torn.load());
}

// Starting 1000 from each limit, the four threads together add 4 x 1000 x 7 = 28000. That
// overshoots, and under contention each half must stop exactly at its limit rather than wrap
// around.
TEST(raw_mouse_delta, ConcurrentWritersSaturateExactlyAtTheLimits) {
    std::atomic<uint64_t> delta{pack_raw_mouse_delta(int32_max - 1000, int32_min + 1000)};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                add_raw_mouse_delta(delta, 7, -7);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(raw_mouse_delta_x(delta.load()), int32_max);
    EXPECT_EQ(raw_mouse_delta_y(delta.load()), int32_min);
}

} // namespace
} // namespace vuro::testing

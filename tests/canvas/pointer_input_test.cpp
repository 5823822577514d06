/*
 * Feeds the window's input recording with simulated mouse, wheel, pen, pointer and touch messages
 * from the test platform layer and checks the window_record fields after each drain(). Every
 * pointer event overwrites the current pointer fields. A press also copies a snapshot into the
 * press fields, and later moves and releases leave that snapshot alone. Other tests cover input
 * that must be ignored, such as mouse messages synthesised from pen or touch, touchpad or unknown
 * pointers, and platform calls made to fail with fail_call, and they check that touch handles get
 * closed.
 */
#include "canvas/input_recording.h"
#include "platform/test_input_devices.h"
#include "platform/user32.h"
#include "tests/canvas/input_fixture.h"

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// The screen point of a client point of the window.
POINT screen_of(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    return point;
}

TEST_F(input_test, MouseButtonsRecordThePointerAndThePressSnapshot) {
    pt::mouse_button(window(), VK_LBUTTON, true, 30, 40);
    drain();
    const window_record& r = record();
    EXPECT_EQ(r.event_kind, pointer_pressed_event);
    EXPECT_EQ(r.pointer_id, 1);
    EXPECT_EQ(r.pointer_type, mouse_pointer);
    EXPECT_EQ(r.pointer_buttons, int64_t(MK_LBUTTON));
    EXPECT_EQ(r.pointer_pressure, 1000);
    EXPECT_EQ(r.pointer_client_x, 30);
    EXPECT_EQ(r.pointer_client_y, 40);
    EXPECT_EQ(r.pointer_x, 30);
    EXPECT_EQ(r.pointer_y, 40);
    EXPECT_EQ(r.pointer_captured, 1);
    // The snapshot is tied to the event that took it because both share one serial.
    EXPECT_EQ(r.press_sequence, r.event_serial);
    EXPECT_EQ(r.press_pressure, 1000);
    EXPECT_EQ(r.press_client_x, 30);
    EXPECT_EQ(r.press_client_y, 40);
    EXPECT_EQ(r.press_captured, 1);
    const int64_t press_sequence = r.press_sequence;

    // The release happens at a different point, so the current fields follow it while the press
    // fields keep (30, 40).
    pt::mouse_button(window(), VK_LBUTTON, false, 35, 45);
    drain();
    EXPECT_EQ(r.event_kind, pointer_released_event);
    EXPECT_EQ(r.pointer_pressure, 0);
    EXPECT_EQ(r.pointer_captured, 0);
    EXPECT_EQ(r.pointer_client_x, 35);
    EXPECT_EQ(r.press_sequence, press_sequence) << "only a press takes a snapshot";
    EXPECT_EQ(r.press_client_x, 30);
}

// The wheel message carries the cursor's screen point: the client fields hold it in client coordinates.
TEST_F(input_test, WheelRecordsItsSignedDeltaAndWhereTheCursorIs) {
    pt::mouse_wheel(window(), -240, 10, 20);
    drain();
    const POINT screen = screen_of(window(), 10, 20);
    // If the window stood at the screen's origin, screen and client points would be the same and
    // the checks below could not tell them apart.
    ASSERT_NE(screen.x, 10) << "the window must not stand at the screen's origin";
    EXPECT_EQ(record().event_kind, mouse_wheel_event);
    EXPECT_EQ(record().pointer_wheel, -240);
    EXPECT_EQ(record().pointer_client_x, 10);
    EXPECT_EQ(record().pointer_client_y, 20);
    EXPECT_EQ(record().pointer_x, screen.x);
    EXPECT_EQ(record().pointer_y, screen.y);
    // A later move clears the wheel delta, so an old delta never rides along on an event that is
    // not a wheel.
    pt::mouse_move(window(), 12, 12);
    drain();
    EXPECT_EQ(record().event_kind, pointer_moved_event);
    EXPECT_EQ(record().pointer_wheel, 0);
}

TEST_F(input_test, MouseMessagesSynthesisedFromPenAndTouchAreIgnored) {
    struct extra_info_case {
        LPARAM extra_info;
        bool recorded;
    };
    // Only the three values sharing the upper 24 bits of 0xFF5157 are ignored, whatever their low
    // byte is. Changing the byte below them (0x58 or 0x56) or the top bit (0x7F), or passing 0,
    // gets the message recorded.
    const extra_info_case cases[] = {
        {0, true},          {0xFF515700, false}, {0xFF515780, false}, {0xFF5157FF, false},
        {0xFF515800, true}, {0xFF515600, true},  {0x7F515700, true},
    };
    for (const extra_info_case& c : cases) {
        for (UINT message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL}) {
            // last_event_sequence moves only when an event is recorded.
            const int64_t before = record().last_event_sequence;
            // A point of the content, away from the custom frame's borders.
            pt::post(window(), message, 0, MAKELPARAM(70, 90), c.extra_info);
            drain();
            EXPECT_EQ(record().last_event_sequence != before, c.recorded)
                << std::hex << "message " << message << " extra info " << c.extra_info;
        }
    }
    // Capture loss is recorded whatever the extra info says.
    const int64_t before = record().last_event_sequence;
    // Uses the same extra info as one of the ignored cases above, yet this message is still
    // recorded.
    pt::post(window(), WM_CAPTURECHANGED, 0, 0, 0xFF515780);
    drain();
    EXPECT_NE(record().last_event_sequence, before);
    EXPECT_EQ(record().event_kind, capture_lost_event);
    EXPECT_EQ(record().pointer_capture_lost, 1);
}

TEST_F(input_test, PenPressureIsScaledToAThousand) {
    // Pressure becomes pen * 1000 / 1024, rounded down and capped at 1000. So 2 gives 1.95 and
    // records 1, and 1023 gives 999.02 and records 999. Both 5000 and 0xFFFFFFFF stop at 1000
    // without wrapping around.
    const std::pair<UINT32, int64_t> cases[] = {
        {0, 0}, {1, 0}, {2, 1}, {512, 500}, {1023, 999}, {1024, 1000}, {5000, 1000}, {0xFFFFFFFF, 1000},
    };
    const POINT at = screen_of(window(), 50, 60);
    for (const auto& [pen, expected] : cases) {
        pt::set_pen_state(7, PEN_MASK_PRESSURE, pen);
        pt::pointer_message(window(), WM_POINTERDOWN, 7, at.x, at.y);
        drain();
        EXPECT_EQ(record().pointer_pressure, expected) << pen;
        EXPECT_EQ(record().pointer_type, pen_pointer);
    }
    EXPECT_EQ(record().pointer_id, 7);
    EXPECT_EQ(record().pointer_client_x, 50);
    EXPECT_EQ(record().pointer_client_y, 60);
    EXPECT_EQ(record().pointer_x, at.x);
    EXPECT_EQ(record().pointer_y, at.y);
    EXPECT_EQ(record().press_type, pen_pointer);
}

TEST_F(input_test, PenWithoutPressureUsesTheContactDefault) {
    const POINT at = screen_of(window(), 50, 60);
    // Only the tilt mask is set, so the pen reports no pressure.
    pt::set_pen_state(3, PEN_MASK_TILT_X, 900);
    pt::pointer_message(window(), WM_POINTERDOWN, 3, at.x, at.y);
    drain();
    // A pen down with no pressure counts as full contact, 1000.
    EXPECT_EQ(record().pointer_pressure, 1000);
    pt::pointer_message(window(), WM_POINTERUPDATE, 3, at.x, at.y);
    drain();
    // An update with no pressure counts as no contact, 0.
    EXPECT_EQ(record().pointer_pressure, 0);
    EXPECT_EQ(record().event_kind, pointer_moved_event);
    pt::set_pen_state(3, PEN_MASK_PRESSURE, 900);
    // Reading the pen info fails for the release, so the 900 set above goes unused and the release
    // still records pressure 0.
    pt::fail_call("GetPointerPenInfo");
    pt::pointer_message(window(), WM_POINTERUP, 3, at.x, at.y);
    drain();
    EXPECT_EQ(record().pointer_pressure, 0);
    EXPECT_EQ(record().event_kind, pointer_released_event);
}

TEST_F(input_test, PointerMessagesRecordMouseAndTouchAndIgnoreOtherPointers) {
    const POINT at = screen_of(window(), 20, 25);
    pt::set_pointer_type(1, PT_MOUSE);
    pt::set_pointer_type(2, PT_TOUCH);
    pt::set_pointer_type(5, PT_TOUCHPAD);
    pt::pointer_message(window(), WM_POINTERDOWN, 2, at.x, at.y,
                        POINTER_MESSAGE_FLAG_INCONTACT | POINTER_MESSAGE_FLAG_FIRSTBUTTON);
    drain();
    EXPECT_EQ(record().pointer_type, touch_pointer);
    EXPECT_EQ(record().pointer_id, 2);
    EXPECT_EQ(record().pointer_pressure, 1000);
    EXPECT_EQ(record().pointer_buttons, 0x14) << "bits 16..20 of wParam";
    EXPECT_EQ(record().pointer_client_x, 20);
    // Pointer 1 is a mouse, and an update with no flags records pressure 0.
    pt::pointer_message(window(), WM_POINTERUPDATE, 1, at.x, at.y);
    drain();
    EXPECT_EQ(record().pointer_type, mouse_pointer);
    EXPECT_EQ(record().pointer_pressure, 0);

    // The three downs that follow must all be ignored: a touchpad, an id with no type, and a mouse
    // whose type lookup fails.
    const int64_t before = record().last_event_sequence;
    pt::pointer_message(window(), WM_POINTERDOWN, 5, at.x, at.y); // a touchpad
    pt::pointer_message(window(), WM_POINTERDOWN, 9, at.x, at.y); // unknown to the window system
    pt::fail_call("GetPointerType", pt::fault_mode::once, 2);     // the third call fails
    pt::pointer_message(window(), WM_POINTERDOWN, 1, at.x, at.y);
    drain();
    EXPECT_EQ(record().last_event_sequence, before);
}

TEST_F(input_test, TouchPointsAreRecordedInOrderAndTheHandleIsClosed) {
    const POINT origin = screen_of(window(), 0, 0);
    // Touch coordinates come in hundredths of a screen pixel, so the +99 must be cut off, giving
    // client x 40 and not 41.
    const LONG x = (origin.x + 40) * 100 + 99; // hundredths are cut off
    const LONG y = (origin.y + 50) * 100;
    const uint64_t touches = record().touch_count;
    const HTOUCHINPUT handle =
        pt::touch(window(), {
                                pt::touch_point(11, TOUCHEVENTF_DOWN, x, y),
                                pt::touch_point(12, TOUCHEVENTF_MOVE, x + 500, y),
                                pt::touch_point(11, TOUCHEVENTF_UP, x + 1000, y + 1000),
                            });
    drain();
    const window_record& r = record();
    // Reading the touch input must close its handle.
    EXPECT_FALSE(pt::touch_handle_open(handle));
    // Each touch point is recorded as its own event, so the count rises by 3.
    EXPECT_EQ(r.touch_count, touches + 3);
    EXPECT_EQ(r.event_kind, pointer_released_event);
    EXPECT_EQ(r.pointer_type, touch_pointer);
    EXPECT_EQ(r.pointer_id, 11);
    EXPECT_EQ(r.pointer_buttons, 0);
    EXPECT_EQ(r.pointer_pressure, 0);
    EXPECT_EQ(r.pointer_captured, 0);
    // The UP point is 1000 hundredths, or 10 pixels, right of and below the DOWN point, which
    // gives client (50, 60).
    EXPECT_EQ(r.pointer_client_x, 50);
    EXPECT_EQ(r.pointer_client_y, 60);
    EXPECT_EQ(r.pointer_x, origin.x + 50);
    // The press snapshot comes from point 11's DOWN at (40, 50); point 12's move does not replace
    // it.
    EXPECT_EQ(r.press_id, 11);
    EXPECT_EQ(r.press_type, touch_pointer);
    EXPECT_EQ(r.press_pressure, 1000);
    EXPECT_EQ(r.press_client_x, 40);
    EXPECT_EQ(r.press_client_y, 50);
    EXPECT_EQ(r.press_x, origin.x + 40);
    EXPECT_EQ(r.press_captured, 1);
}

// Each touch point writes every pointer field: what a wheel, a capture loss or a cancel left is cleared.
TEST_F(input_test, TouchPointsOverwriteWhatEarlierPointerEventsLeft) {
    const POINT origin = screen_of(window(), 0, 0);
    struct touch_case {
        DWORD flags;
        int64_t kind;
        int64_t buttons;
        int64_t pressure;
        int64_t captured;
    };
    const touch_case cases[] = {
        {TOUCHEVENTF_DOWN, pointer_pressed_event, 1, 1000, 1},
        {TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY | TOUCHEVENTF_INRANGE, pointer_pressed_event, 1, 1000, 1},
        {TOUCHEVENTF_MOVE, pointer_moved_event, 0, 0, 0},
        {TOUCHEVENTF_UP, pointer_released_event, 0, 0, 0},
    };
    for (const touch_case& c : cases) {
        window_record& r = record();
        // Leftovers from other event kinds are set before each touch, so every case proves that
        // they get cleared.
        r.pointer_wheel = 120;
        r.pointer_capture_lost = 1;
        r.pointer_cancelled = 1;
        r.pointer_reserved = 9;
        r.pointer_buttons = 0x1F;
        // Client point (10, 20), written in hundredths of a screen pixel.
        pt::touch(window(), {pt::touch_point(4, c.flags, (origin.x + 10) * 100, (origin.y + 20) * 100)});
        drain();
        EXPECT_EQ(r.event_kind, c.kind) << c.flags;
        EXPECT_EQ(r.pointer_buttons, c.buttons) << c.flags;
        EXPECT_EQ(r.pointer_pressure, c.pressure) << c.flags;
        EXPECT_EQ(r.pointer_captured, c.captured) << c.flags;
        EXPECT_EQ(r.pointer_wheel, 0) << c.flags;
        EXPECT_EQ(r.pointer_capture_lost, 0) << c.flags;
        EXPECT_EQ(r.pointer_cancelled, 0) << c.flags;
        EXPECT_EQ(r.pointer_reserved, 0) << c.flags;
        EXPECT_EQ(r.pointer_client_x, 10) << c.flags;
        EXPECT_EQ(r.pointer_client_y, 20) << c.flags;
    }
}

// Mouse messages keep the low 16 bits of wParam as buttons, pointer messages bits 16..20.
TEST_F(input_test, ButtonBitsAreTheLowWordForMouseAndBits16To20ForPointers) {
    // The high bits of wParam must not leak into the buttons, so only 0x1234 remains.
    pt::post(window(), WM_MOUSEMOVE, WPARAM(0xABCD1234), MAKELPARAM(70, 90));
    drain();
    EXPECT_EQ(record().pointer_buttons, 0x1234);
    // Bit 40, set above the high word, checks that the wheel delta is read only from bits 16..31
    // as a signed 16-bit value.
    pt::post(window(), WM_MOUSEWHEEL, MAKEWPARAM(0x0002, WORD(SHORT(-120))) | (WPARAM(1) << 40),
             MAKELPARAM(70, 90));
    drain();
    EXPECT_EQ(record().pointer_buttons, 0x0002);
    EXPECT_EQ(record().pointer_wheel, -120);
    const POINT at = screen_of(window(), 20, 25);
    pt::set_pointer_type(1, PT_MOUSE);
    // The flags 0xFFFF keep only bits 16..20, giving 0x1F; 0xFFE0 has none of those bits and gives
    // 0.
    pt::pointer_message(window(), WM_POINTERUPDATE, 1, at.x, at.y, 0xFFFF);
    drain();
    EXPECT_EQ(record().pointer_buttons, 0x1F);
    pt::pointer_message(window(), WM_POINTERUPDATE, 1, at.x, at.y, 0xFFE0);
    drain();
    EXPECT_EQ(record().pointer_buttons, 0);
}

TEST_F(input_test, TouchHandleIsClosedWhenNothingCanBeRead) {
    const uint64_t touches = record().touch_count;
    // A touch message carrying no points at all.
    const HTOUCHINPUT empty = pt::touch(window(), {});
    // The next GetTouchInputInfo call fails, so the second handle cannot be read.
    pt::fail_call("GetTouchInputInfo");
    const HTOUCHINPUT unreadable = pt::touch(window(), {pt::touch_point(1, TOUCHEVENTF_DOWN, 100, 100)});
    drain();
    EXPECT_FALSE(pt::touch_handle_open(empty));
    EXPECT_FALSE(pt::touch_handle_open(unreadable));
    // Neither message recorded a touch, yet both handles must still be closed.
    EXPECT_EQ(record().touch_count, touches);
}

} // namespace
} // namespace vuro::testing

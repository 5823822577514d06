/*
 * Tests the platform layer's pointer confinement and raw input on SDL's offscreen driver. It
 * covers how ClipCursor holds the cursor, which window the window system confines and with what
 * SDL mouse rectangle, SetCursor's effect on SDL's cursor visibility, raw mouse registration,
 * WM_INPUT delivery and the lifetime of raw records, plus MapWindowPoints, PtInRect and the
 * hit-test hook. Most tests use confinement_test's shown window, whose client area lands at (40,
 * 30) on screen, and drive input through the platform::test hooks. They check results through
 * those hooks, through messages taken with next_message, or through SDL queries. SetUp and
 * TearDown both free the clip and drop every raw registration, so no test inherits another's
 * confinement.
 */
#include "platform/test_frame_pointer.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/sdl_window_lookup.h"

#include <SDL2/SDL.h>

#include <array>
#include <climits>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// GetRawInputData reports failure as this value, all bits set in its unsigned return type.
constexpr UINT failed = UINT(-1);

// A mouse registration on the generic usage page, with the given flags and target window.
RAWINPUTDEVICE mouse_device(DWORD flags, HWND target) {
    return RAWINPUTDEVICE{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, flags, target};
}

// The whole list goes to the layer in one call, so the layer checks and applies it as a single
// registration request.
BOOL register_devices(std::initializer_list<RAWINPUTDEVICE> devices) {
    return RegisterRawInputDevices(devices.begin(), UINT(devices.size()), sizeof(RAWINPUTDEVICE));
}

// Left, top, right, bottom as one array, so an EXPECT_EQ compares and prints a whole rectangle at
// once.
std::array<LONG, 4> edges(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Every test starts and ends with a free cursor and no raw input registered.
class confinement_test : public platform_test {
  protected:
    void SetUp() override {
        platform_test::SetUp();
        // Runs after the base SetUp, so a clip or registration left by an earlier test is gone
        // before the window is made.
        release_everything();
        window = make_window(200, 100);
        ShowWindow(window, SW_SHOW);
        // Pumping delivers the creation and show messages, and take_messages then discards them,
        // so every test starts with an empty log.
        pump();
        take_messages();
    }

    void TearDown() override {
        // Runs before the base TearDown destroys the windows, so the release and the messages it
        // queues still find its windows alive.
        release_everything();
        pump();
        platform_test::TearDown();
    }

    static void release_everything() {
        ClipCursor(nullptr);
        // Each registration the layer reports is removed by its usage with RIDEV_REMOVE and a null
        // target. RegistrationsAreCheckedWholeBeforeAnyIsMade shows that a remove naming a target
        // is refused.
        for (RAWINPUTDEVICE device : pt::raw_input_registrations()) {
            device.dwFlags = RIDEV_REMOVE;
            device.hwndTarget = nullptr;
            RegisterRawInputDevices(&device, 1, sizeof(device));
        }
    }

    // The next queued message, taken out without dispatching (a WM_INPUT record stays readable).
    static std::optional<MSG> next_message() {
        MSG message{};
        // PM_REMOVE without DispatchMessageW: the message never reaches DefWindowProcW, which
        // would release a WM_INPUT record's handle.
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            return std::nullopt;
        }
        return message;
    }

    static RAWINPUT read_record(LPARAM handle) {
        RAWINPUT record{};
        UINT size = sizeof(record);
        // The buffer is a whole RAWINPUT, and the call must answer with exactly that many bytes.
        // If it fails, the zeroed record is returned.
        EXPECT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(handle), RID_INPUT, &record, &size,
                                  sizeof(RAWINPUTHEADER)),
                  UINT(sizeof(RAWINPUT)));
        return record;
    }

    // The client rectangle of the window in screen coordinates.
    RECT screen_client_rect() {
        RECT rect{};
        GetClientRect(window, &rect);
        // Both corners are mapped in one call. For this 200 x 100 window at (40, 30), the client
        // rectangle {0, 0, 200, 100} becomes {40, 30, 240, 130}.
        POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
        MapWindowPoints(window, HWND_DESKTOP, corners, 2);
        return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }

    // Made in SetUp and destroyed by the base TearDown, which tracks every window made_window
    // created.
    HWND window = nullptr;
};

TEST_F(confinement_test, MapWindowPointsConvertsBetweenWindowsAndTheScreen) {
    const HWND other = make_window(50, 50);
    SetWindowPos(other, nullptr, 500, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    POINT points[2] = {{0, 0}, {200, 100}};
    // The error is preset so the next check shows that a successful call resets it to
    // ERROR_SUCCESS.
    SetLastError(ERROR_INVALID_HANDLE);
    // The return packs the x shift in the low word and the y shift in the high word, here (40,
    // 30), the client origin on screen.
    EXPECT_EQ(MapWindowPoints(window, HWND_DESKTOP, points, 2), int(MAKELPARAM(40, 30)));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ((std::array{points[0].x, points[0].y, points[1].x, points[1].y}),
              (std::array{40, 30, 240, 130}));
    // The other window sits at (500, 400), so (40, 30) becomes (40 - 500, 30 - 400) = (-460,
    // -370).
    MapWindowPoints(HWND_DESKTOP, other, points, 2);
    EXPECT_EQ((std::array{points[0].x, points[0].y, points[1].x, points[1].y}),
              (std::array{-460, -370, -260, -270}));
    // From other to window the shift is (500 - 40, 400 - 30) = (460, 370), which brings -460 back
    // to 0.
    EXPECT_EQ(MapWindowPoints(other, window, points, 1), int(MAKELPARAM(460, 370)));
    EXPECT_EQ(points[0].x, 0);
    // A window of another application is refused with 0, and the points are left untouched.
    EXPECT_EQ(MapWindowPoints(pt::other_application_window(), HWND_DESKTOP, points, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(points[0].x, 0) << "unchanged when refused";
}

TEST_F(confinement_test, PtInRectExcludesTheRightAndBottomEdges) {
    const RECT rect{10, 20, 30, 40};
    // Each point is tested against a half-open rectangle: (29, 39) is inside, and x = 30 or y = 40
    // is outside.
    const std::pair<POINT, BOOL> cases[] = {{{10, 20}, TRUE},  {{29, 39}, TRUE}, {{30, 39}, FALSE},
                                            {{29, 40}, FALSE}, {{9, 25}, FALSE}, {{15, 19}, FALSE}};
    for (const auto& [point, inside] : cases) {
        EXPECT_EQ(PtInRect(&rect, point), inside) << point.x << "," << point.y;
    }
    const RECT empty{10, 10, 10, 10};
    // An empty rectangle contains no point, not even its own corner.
    EXPECT_FALSE(PtInRect(&empty, POINT{10, 10}));
    EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
}

TEST_F(confinement_test, TheClipHoldsTheCursorUntilItIsFreed) {
    const RECT clip = screen_client_rect();
    pt::set_cursor_pos(0, 0);
    ASSERT_TRUE(ClipCursor(&clip));
    ASSERT_TRUE(pt::cursor_clip().has_value());
    EXPECT_EQ(edges(*pt::cursor_clip()), edges(clip));
    POINT cursor{};
    GetCursorPos(&cursor);
    // Setting the clip pulls the cursor at once from (0, 0) to the nearest pixel inside, the
    // top-left corner.
    EXPECT_EQ((std::array{cursor.x, cursor.y}), (std::array{clip.left, clip.top})) << "moved in at once";
    // Right and bottom are excluded, so (1000, 1000) clamps to (right - 1, bottom - 1). (-5, 60)
    // clamps only x, and (100, 80) is already inside.
    const std::pair<POINT, POINT> moves[] = {{{1000, 1000}, {clip.right - 1, clip.bottom - 1}},
                                             {{-5, 60}, {clip.left, 60}},
                                             {{100, 80}, {100, 80}}};
    for (const auto& [wanted, got] : moves) {
        pt::set_cursor_pos(wanted.x, wanted.y);
        GetCursorPos(&cursor);
        EXPECT_EQ((std::array{cursor.x, cursor.y}), (std::array{got.x, got.y}))
            << wanted.x << "," << wanted.y;
    }
    pt::mouse_move(window, 500, -50);
    const std::optional<MSG> move = next_message();
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->message, UINT(WM_MOUSEMOVE));
    // The target (500, -50) clamps to the client's last column, 199, and to its first row, 0.
    EXPECT_EQ(move->lParam, MAKELPARAM(199, 0)) << "the message says where the cursor went";

    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_FALSE(pt::cursor_clip().has_value());
    pt::set_cursor_pos(1000, 1000);
    GetCursorPos(&cursor);
    // With the clip freed, the same kind of far move is taken as asked.
    EXPECT_EQ(cursor.x, 1000);
}

TEST_F(confinement_test, AnEmptyClipHoldsTheCursorAtItsCorner) {
    const RECT point_clip{50, 60, 50, 60};
    ASSERT_TRUE(ClipCursor(&point_clip));
    pt::set_cursor_pos(500, -500);
    POINT cursor{};
    GetCursorPos(&cursor);
    // An empty clip holds the cursor on its one corner pixel, (50, 60).
    EXPECT_EQ((std::array{cursor.x, cursor.y}), (std::array{50, 60}));
    const RECT inverted{100, 100, 20, 20};
    ASSERT_TRUE(ClipCursor(&inverted));
    pt::set_cursor_pos(0, 0);
    GetCursorPos(&cursor);
    // An inverted clip holds the cursor at its left and top, (100, 100), whatever the target.
    EXPECT_EQ((std::array{cursor.x, cursor.y}), (std::array{100, 100}));
}

// The window system gets the pixels the layer holds its own cursor to: an empty or inverted clip is one
// pixel at its top-left corner, inside the window or not at all. The window's client area is 200 x 100 at
// (40, 30); no edge may overflow on the way.
TEST_F(confinement_test, TheWindowSystemHoldsThePointerWhereTheLayerHoldsItsCursor) {
    // The SDL window is found by the title make_window gives by default.
    SDL_Window* const sdl_window = SDL_GetWindowFromID(sdl_window_id("platform test"));
    ASSERT_NE(sdl_window, nullptr);
    struct clip_case {
        RECT clip;
        std::optional<std::array<int, 4>> sdl_rect; // x, y, w, h in the client area; none: not confined
        POINT cursor;                               // where the cursor goes from (0, 0)
    };
    // Screen rectangles become client-relative ones by subtracting (40, 30). For example {100,
    // 100, 20, 20} is inverted, so it becomes one pixel at (60, 70). {240, 130} lies just past the
    // excluded edges and confines nothing, though the cursor still goes there. The INT_MIN and
    // INT_MAX cases hold the cursor but confine nothing.
    const clip_case cases[] = {
        {{40, 30, 240, 130}, std::array{0, 0, 200, 100}, {40, 30}},
        {{50, 60, 50, 60}, std::array{10, 30, 1, 1}, {50, 60}},
        {{100, 100, 20, 20}, std::array{60, 70, 1, 1}, {100, 100}},
        {{239, 129, 239, 129}, std::array{199, 99, 1, 1}, {239, 129}},
        {{240, 130, 240, 130}, std::nullopt, {240, 130}},
        {{INT_MAX, 30, INT_MIN + 40, 40}, std::nullopt, {INT_MAX, 30}},
        {{0, 0, INT_MIN, INT_MIN}, std::nullopt, {0, 0}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, std::nullopt, {0, 0}},
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(edges(c.clip)));
        // Every case starts from a free cursor at (0, 0), so the expected cursor is where this
        // clip alone pulls it.
        ClipCursor(nullptr);
        pt::set_cursor_pos(0, 0);
        ASSERT_TRUE(ClipCursor(&c.clip));
        POINT cursor{};
        GetCursorPos(&cursor);
        EXPECT_EQ((std::array{cursor.x, cursor.y}), (std::array{c.cursor.x, c.cursor.y}));
        // The layer names the window exactly when SDL holds a mouse rectangle.
        EXPECT_EQ(pt::confined_window(), c.sdl_rect ? window : nullptr);
        std::optional<std::array<int, 4>> sdl_rect;
        if (const SDL_Rect* confined = SDL_GetWindowMouseRect(sdl_window)) {
            sdl_rect = std::array{confined->x, confined->y, confined->w, confined->h};
        }
        EXPECT_EQ(sdl_rect, c.sdl_rect);
    }
}

TEST_F(confinement_test, TheWindowSystemConfinesToTheWindowHoldingTheClip) {
    const RECT client = screen_client_rect();
    ClipCursor(&client);
    EXPECT_EQ(pt::confined_window(), window);
    // A clip strictly inside the client area still confines to the window.
    const RECT inner{client.left + 10, client.top + 10, client.left + 20, client.top + 20};
    ClipCursor(&inner);
    EXPECT_EQ(pt::confined_window(), window);
    // A clip one pixel wider on the left is no longer within one client area.
    const RECT wider{client.left - 1, client.top, client.right, client.bottom};
    ClipCursor(&wider);
    EXPECT_EQ(pt::confined_window(), nullptr) << "the window system confines only to one client area";
    pt::fail_call("ClipCursor");
    EXPECT_FALSE(ClipCursor(&client));
    EXPECT_EQ(edges(*pt::cursor_clip()), edges(wider)) << "a refused clip changes nothing";
}

// Windows of one size at one place all hold the clip: the focus window takes it, else the foreground
// window, and a hidden window never does.
TEST_F(confinement_test, OfWindowsHoldingTheClipTheFocusWindowIsConfined) {
    // make_window places every window at (40, 30), so this one has the same client rectangle as
    // window. Shown last, it holds the focus.
    const HWND second = make_window(200, 100);
    ShowWindow(second, SW_SHOW);
    const RECT client = screen_client_rect();
    ClipCursor(&client);
    EXPECT_EQ(pt::confined_window(), second) << "the focus window";

    // With the focus in another application, the foreground window decides.
    pt::activate_window(pt::other_application_window());
    pt::set_foreground_window(second);
    ClipCursor(&client);
    EXPECT_EQ(pt::confined_window(), second) << "the foreground window without a focus";

    ShowWindow(window, SW_HIDE);
    // Here second is neither focus nor foreground, yet it is confined, while the hidden window is
    // passed over.
    pt::set_foreground_window(pt::other_application_window());
    ClipCursor(&client);
    EXPECT_EQ(pt::confined_window(), second) << "the hidden first window is skipped";

    ShowWindow(second, SW_HIDE);
    ClipCursor(&client);
    EXPECT_EQ(pt::confined_window(), nullptr) << "no shown window holds the clip";
}

// The window system was handed one window when the clip was set; a later move of the focus to another
// window holding the clip does not change which, and relative motion follows the handed window.
TEST_F(confinement_test, TheConfinedWindowIsTheOneChosenWhenTheClipWasSet) {
    // Made and shown after window, so it is the one the clip is handed to.
    const HWND chosen = make_window(200, 100);
    ShowWindow(chosen, SW_SHOW);
    const RECT client = screen_client_rect();
    ClipCursor(&client);
    ASSERT_EQ(pt::confined_window(), chosen);

    pt::activate_window(window);
    ASSERT_EQ(GetFocus(), window);
    EXPECT_EQ(pt::confined_window(), chosen) << "the focus moved to another window holding the clip";
    // Registering the raw mouse while confined turns on relative mode, even though the
    // registration targets window and not the confined chosen.
    ASSERT_TRUE(register_devices({mouse_device(0, window)}));
    EXPECT_TRUE(pt::relative_mouse_mode());

    DestroyWindow(chosen);
    EXPECT_EQ(pt::confined_window(), nullptr) << "the handed window is gone";
    EXPECT_FALSE(pt::relative_mouse_mode()) << "the window system let go of the pointer with the window";
    // Registering again does not bring relative mode back, because nothing is confined any more.
    ASSERT_TRUE(register_devices({mouse_device(0, window)}));
    EXPECT_FALSE(pt::relative_mouse_mode()) << "no window is confined";
}

// SetCursor tells the window system: a cursor shows it, null hides it, and a handle that is no loaded cursor
// leaves the window system's cursor as it was.
TEST_F(confinement_test, TheWindowSystemShowsTheCursorSetCursorSets) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR beam = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_IBEAM_ID));
    struct cursor_step {
        HCURSOR cursor;
        int shown; // what SDL_ShowCursor answers afterwards
    };
    // A handle that is no loaded cursor keeps the previous visibility. After nullptr it stays
    // hidden, and after beam it stays shown.
    const cursor_step steps[] = {
        {arrow, SDL_ENABLE},
        {nullptr, SDL_DISABLE},
        {reinterpret_cast<HCURSOR>(uintptr_t(0x5EED)), SDL_DISABLE},
        {beam, SDL_ENABLE},
        {reinterpret_cast<HCURSOR>(uintptr_t(0x5EED)), SDL_ENABLE},
        {nullptr, SDL_DISABLE},
        {arrow, SDL_ENABLE},
    };
    int step = 0;
    for (const cursor_step& s : steps) {
        SetCursor(s.cursor);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), s.shown) << "step " << step;
        ++step;
    }
}

TEST_F(confinement_test, RegistrationsAreCheckedWholeBeforeAnyIsMade) {
    struct refused_case {
        std::vector<RAWINPUTDEVICE> devices;
        UINT size;
        DWORD error;
    };
    // Each case is refused in a different way: a size other than RAWINPUTDEVICE, an empty list, an
    // unknown flag, a remove with a target, a sink without a target, or another application's
    // window. The last case pairs a valid entry with a bad one, and neither is made.
    const refused_case cases[] = {
        {{mouse_device(0, window)}, 12, ERROR_INVALID_PARAMETER},
        {{}, sizeof(RAWINPUTDEVICE), ERROR_INVALID_PARAMETER},
        {{mouse_device(0x4, window)}, sizeof(RAWINPUTDEVICE), ERROR_INVALID_FLAGS},
        {{mouse_device(RIDEV_REMOVE, window)}, sizeof(RAWINPUTDEVICE), ERROR_INVALID_PARAMETER},
        {{mouse_device(RIDEV_INPUTSINK, nullptr)}, sizeof(RAWINPUTDEVICE), ERROR_INVALID_PARAMETER},
        {{mouse_device(0, pt::other_application_window())},
         sizeof(RAWINPUTDEVICE),
         ERROR_INVALID_WINDOW_HANDLE},
        {{RAWINPUTDEVICE{1, 6, 0, window}, mouse_device(RIDEV_REMOVE, window)},
         sizeof(RAWINPUTDEVICE),
         ERROR_INVALID_PARAMETER},
    };
    for (const refused_case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(RegisterRawInputDevices(c.devices.empty() ? nullptr : c.devices.data(),
                                             UINT(c.devices.size()), c.size));
        EXPECT_EQ(GetLastError(), c.error);
        // Even in the mixed case, the valid first entry was not registered.
        EXPECT_TRUE(pt::raw_input_registrations().empty()) << "nothing registered";
    }
    // A null array with a nonzero count is refused.
    EXPECT_FALSE(RegisterRawInputDevices(nullptr, 1, sizeof(RAWINPUTDEVICE)));
}

TEST_F(confinement_test, RegistrationsAreReplacedAndRemovedByUsage) {
    // Two different usages give two separate registrations.
    ASSERT_TRUE(register_devices({mouse_device(0, window), RAWINPUTDEVICE{1, 6, 0, nullptr}}));
    ASSERT_EQ(pt::raw_input_registrations().size(), 2u);
    const HWND other = make_window();
    // A second mouse registration replaces the first in place: there are still two entries, and
    // entry 0 now has the new flags and target.
    ASSERT_TRUE(register_devices({mouse_device(RIDEV_INPUTSINK, other)}));
    std::vector<RAWINPUTDEVICE> now = pt::raw_input_registrations();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].hwndTarget, other);
    EXPECT_EQ(now[0].dwFlags, RIDEV_INPUTSINK);
    // A remove matches only by usage, so the other usage stays.
    ASSERT_TRUE(register_devices({mouse_device(RIDEV_REMOVE, nullptr)}));
    now = pt::raw_input_registrations();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].usUsage, 6);
    EXPECT_TRUE(register_devices({mouse_device(RIDEV_REMOVE, nullptr)})) << "removing twice is no error";
    // A failed registration leaves the existing one untouched.
    pt::fail_call("RegisterRawInputDevices");
    EXPECT_FALSE(register_devices({mouse_device(0, window)}));
    EXPECT_EQ(pt::raw_input_registrations().size(), 1u);
}

TEST_F(confinement_test, MouseMotionReachesTheRegisteredWindowWhileTheProcessIsInTheForeground) {
    pt::raw_mouse_motion(5, -3);
    // Motion with no registration queues nothing.
    EXPECT_FALSE(next_message().has_value()) << "nothing without a registration";

    const HWND other = make_window();
    // The target is other, while window gets the focus below, to show that delivery follows the
    // target.
    ASSERT_TRUE(register_devices({mouse_device(0, other)}));
    pt::activate_window(window);
    pump();
    pt::raw_mouse_motion(5, -3);
    std::optional<MSG> input = next_message();
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->hwnd, other) << "the target, not the focus";
    EXPECT_EQ(input->message, UINT(WM_INPUT));
    EXPECT_EQ(input->wParam, RIM_INPUT);
    const RAWINPUT record = read_record(input->lParam);
    EXPECT_EQ(record.header.dwType, RIM_TYPEMOUSE);
    // A mouse record measures 48 bytes, the same size GetRawInputData reports for mouse records in
    // the next test.
    EXPECT_EQ(record.header.dwSize, 48u);
    EXPECT_EQ(record.header.wParam, RIM_INPUT);
    EXPECT_NE(record.header.hDevice, nullptr);
    EXPECT_EQ(record.data.mouse.usFlags, MOUSE_MOVE_RELATIVE);
    EXPECT_EQ((std::array{record.data.mouse.lLastX, record.data.mouse.lLastY}), (std::array{5, -3}));

    pt::activate_window(pt::other_application_window());
    pump();
    pt::raw_mouse_motion(1, 1);
    // With another application in the foreground, a plain registration hears nothing.
    EXPECT_FALSE(next_message().has_value()) << "another application is in the foreground";
    ASSERT_TRUE(register_devices({mouse_device(RIDEV_INPUTSINK, other)}));
    pt::raw_mouse_motion(1, 1);
    input = next_message();
    ASSERT_TRUE(input.has_value());
    // Re-registering as a sink delivers in the background, marked RIM_INPUTSINK.
    EXPECT_EQ(input->wParam, RIM_INPUTSINK) << "a sink hears the device in the background";
    EXPECT_EQ(read_record(input->lParam).header.hDevice, record.header.hDevice) << "one mouse, one device";

    // Replacing the registration with one without a target sends motion to the focus window.
    ASSERT_TRUE(register_devices({mouse_device(0, nullptr)}));
    pt::activate_window(window);
    pump();
    pt::raw_mouse_motion(2, 2);
    input = next_message();
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->hwnd, window) << "without a target the focus window hears it";
}

TEST_F(confinement_test, RawRecordsAreReadWholeOrByHeaderUntilTheDefaultProcedureHandlesThem) {
    // Counts are taken relative to this starting value.
    const size_t open_before = pt::open_raw_inputs();
    const HRAWINPUT mouse = pt::post_raw_input(window, pt::raw_mouse_record(7, 8));
    RAWKEYBOARD key{};
    key.VKey = 'A';
    RAWINPUT keyboard_record{};
    keyboard_record.header.dwType = RIM_TYPEKEYBOARD;
    keyboard_record.data.keyboard = key;
    const HRAWINPUT keyboard = pt::post_raw_input(window, keyboard_record);
    ASSERT_EQ(pt::open_raw_inputs(), open_before + 2);

    UINT size = 0;
    // A null buffer returns 0 and writes the needed size: 48 for the mouse record and 40 for the
    // keyboard record.
    EXPECT_EQ(GetRawInputData(mouse, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(GetRawInputData(keyboard, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, 40u);
    RAWINPUT record{};
    size = sizeof(record);
    EXPECT_EQ(GetRawInputData(keyboard, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), 40u);
    EXPECT_EQ(record.data.keyboard.VKey, 'A');
    RAWINPUTHEADER header{};
    size = sizeof(header);
    // RID_HEADER copies only the header, 24 bytes, whose dwSize still gives the full 48.
    EXPECT_EQ(GetRawInputData(mouse, RID_HEADER, &header, &size, sizeof(RAWINPUTHEADER)), 24u);
    EXPECT_EQ(header.dwSize, 48u);

    struct refused_case {
        HRAWINPUT handle;
        UINT command;
        UINT size;
        UINT header_size;
        DWORD error;
    };
    // Each case is refused differently: a buffer one byte short, a header size other than
    // RAWINPUTHEADER, an unknown command, or a window handle given as a record.
    const refused_case cases[] = {
        {mouse, RID_INPUT, 47, sizeof(RAWINPUTHEADER), ERROR_INSUFFICIENT_BUFFER},
        {mouse, RID_INPUT, 48, 16, ERROR_INVALID_PARAMETER},
        {mouse, 0x1234, 48, sizeof(RAWINPUTHEADER), ERROR_INVALID_PARAMETER},
        {reinterpret_cast<HRAWINPUT>(window), RID_INPUT, 48, sizeof(RAWINPUTHEADER), ERROR_INVALID_HANDLE},
    };
    for (const refused_case& c : cases) {
        std::array<uint8_t, 64> buffer{};
        UINT given = c.size;
        SetLastError(0);
        EXPECT_EQ(GetRawInputData(c.handle, c.command, buffer.data(), &given, c.header_size), failed);
        EXPECT_EQ(GetLastError(), c.error);
        // A refused call writes nothing into the buffer.
        EXPECT_EQ(buffer, (std::array<uint8_t, 64>{})) << "nothing copied";
    }
    // A null size pointer fails too.
    EXPECT_EQ(GetRawInputData(mouse, RID_INPUT, &record, nullptr, sizeof(RAWINPUTHEADER)), failed);

    // Dispatching the two WM_INPUT messages runs logging_procedure, which passes them to
    // DefWindowProcW, and that releases both records.
    pump();
    EXPECT_EQ(pt::open_raw_inputs(), open_before) << "the default procedure released both";
    size = sizeof(record);
    // The handle of a released record is invalid from then on.
    EXPECT_EQ(GetRawInputData(mouse, RID_INPUT, &record, &size, sizeof(RAWINPUTHEADER)), failed);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(confinement_test, RecordsNeverHandedToTheDefaultProcedureAreDroppedOldestFirst) {
    const HRAWINPUT first = pt::post_raw_input(window, pt::raw_mouse_record(1, 1));
    // With the first one, 1025 records are posted, one more than the layer keeps, so the oldest is
    // dropped.
    for (int i = 0; i < 1024; ++i) {
        pt::post_raw_input(window, pt::raw_mouse_record(1, 1));
    }
    EXPECT_EQ(pt::open_raw_inputs(), 1024u);
    UINT size = 0;
    EXPECT_EQ(GetRawInputData(first, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), failed);
    // Destroying the window removes its queued WM_INPUT messages without the default procedure
    // seeing them. The pump therefore releases nothing, and the count stays at 1024.
    DestroyWindow(window);
    pump();
    EXPECT_EQ(pt::open_raw_inputs(), 1024u) << "the window's messages went with it";
}

TEST_F(confinement_test, ARecordHandedToTheDefaultProcedureLeavesRoomForAnother) {
    const HRAWINPUT oldest = pt::post_raw_input(window, pt::raw_mouse_record(1, 1));
    const HRAWINPUT handled = pt::post_raw_input(window, pt::raw_mouse_record(2, 2));
    // Passing a record straight to the default procedure releases it. Two open records become one,
    // and 1023 more bring the total to exactly 1024, so the oldest is not dropped.
    EXPECT_EQ(DefWindowProcW(window, WM_INPUT, RIM_INPUT, reinterpret_cast<LPARAM>(handled)), 0);
    for (int i = 0; i < 1023; ++i) {
        pt::post_raw_input(window, pt::raw_mouse_record(1, 1));
    }
    EXPECT_EQ(pt::open_raw_inputs(), 1024u);
    UINT size = 0;
    EXPECT_EQ(GetRawInputData(oldest, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, 48u);
}

TEST_F(confinement_test, RelativeMotionIsAskedForOnlyWhileTheRawMouseIsRegisteredAndTheCursorConfined) {
    const RECT client = screen_client_rect();
    // Relative mode needs both a raw mouse registration and confinement to a window. Each step
    // below removes or restores one of the two.
    EXPECT_FALSE(pt::relative_mouse_mode());
    ASSERT_TRUE(register_devices({mouse_device(0, window)}));
    EXPECT_FALSE(pt::relative_mouse_mode()) << "registered, not confined";
    ClipCursor(&client);
    EXPECT_TRUE(pt::relative_mouse_mode());
    const RECT screen_wide{-10000, -10000, 10000, 10000};
    // A clip far larger than any client area holds the cursor but confines no window.
    ClipCursor(&screen_wide);
    EXPECT_FALSE(pt::relative_mouse_mode()) << "confined to no window";
    ClipCursor(&client);
    ASSERT_TRUE(register_devices({mouse_device(RIDEV_REMOVE, nullptr)}));
    EXPECT_FALSE(pt::relative_mouse_mode()) << "confined, not registered";
    ASSERT_TRUE(register_devices({mouse_device(0, window)}));
    EXPECT_TRUE(pt::relative_mouse_mode());
    ClipCursor(nullptr);
    EXPECT_FALSE(pt::relative_mouse_mode());
}

// A window procedure that answers WM_NCHITTEST with a chosen code.
LRESULT answering_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Shared between answering_procedure and the test: the code to answer and the point last received.
LRESULT hit_test_answer = HTCLIENT;
POINT hit_test_point{};

LRESULT answering_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCHITTEST) {
        hit_test_point = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        return hit_test_answer;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Uses platform_test directly, with its own class whose procedure answers WM_NCHITTEST with
// hit_test_answer.
TEST_F(platform_test, TheHitTestHookLetsTheWindowManagerDoWhatTheProcedureAnswers) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = answering_procedure;
    window_class.lpszClassName = u"vuro_hit_test_window";
    ASSERT_NE(RegisterClassExW(&window_class), 0);
    const HWND window = CreateWindowExW(0, u"vuro_hit_test_window", u"", WS_OVERLAPPEDWINDOW, 300, 200, 100,
                                        100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Only caption and border codes map to window manager actions. Client, button, nowhere and
    // error codes all map to "none".
    const std::pair<LRESULT, std::string> cases[] = {
        {HTCAPTION, "move"},
        {HTLEFT, "resize-left"},
        {HTRIGHT, "resize-right"},
        {HTTOP, "resize-top"},
        {HTTOPLEFT, "resize-top-left"},
        {HTTOPRIGHT, "resize-top-right"},
        {HTBOTTOM, "resize-bottom"},
        {HTBOTTOMLEFT, "resize-bottom-left"},
        {HTBOTTOMRIGHT, "resize-bottom-right"},
        {HTCLIENT, "none"},
        {HTCLOSE, "none"},
        {HTMAXBUTTON, "none"},
        {HTNOWHERE, "none"},
        {HTERROR, "none"},
    };
    for (const auto& [answer, action] : cases) {
        hit_test_answer = answer;
        EXPECT_EQ(pt::window_manager_action(window, 7, 9), action) << answer;
    }
    // The window sits at (300, 200), so the point (7, 9) passed to the hook reaches the procedure
    // as (307, 209) in screen coordinates.
    EXPECT_EQ((std::array{hit_test_point.x, hit_test_point.y}), (std::array{307, 209}))
        << "the procedure is asked with the screen point";
    // Another application's window gets no action.
    EXPECT_EQ(pt::window_manager_action(pt::other_application_window(), 7, 9), "none");
    DestroyWindow(window);
}

} // namespace
} // namespace vuro::testing

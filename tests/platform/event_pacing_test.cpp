// How window-system mouse events become messages: events pushed into SDL's queue on the offscreen driver,
// as the window system would deliver them. They become messages only once what was queued before them was
// taken, and no further than one mouse button at a time; the device's own motion becomes raw input.

#include "platform/raw_input.h"
#include "platform/test_frame_pointer.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/sdl_window_lookup.h"

#include <SDL2/SDL.h>

#include <limits>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

class event_pacing_test : public platform_test {
  protected:
    void SetUp() override {
        platform_test::SetUp();
        window = make_window();
        ShowWindow(window, SW_SHOW);
        pump();
        take_messages();
        sdl_window = sdl_window_id("platform test");
        ASSERT_NE(sdl_window, 0u);
    }

    void TearDown() override {
        const RAWINPUTDEVICE removal{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, RIDEV_REMOVE, nullptr};
        RegisterRawInputDevices(&removal, 1, sizeof(removal));
        platform_test::TearDown();
    }

    void push_motion(int x, int y, int dx, int dy, Uint32 which = 0) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = sdl_window;
        event.motion.which = which;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        SDL_PushEvent(&event);
    }

    void push_button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        push_button_to(sdl_window, type, x, y, button);
    }

    static void push_button_to(Uint32 window_id, Uint32 type, int x, int y, Uint8 button) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = window_id;
        event.button.button = button;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    // The next message with its point (or raw motion), taken without dispatching.
    static std::pair<UINT, std::pair<int, int>> next() {
        MSG message{};
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            return {WM_NULL, {0, 0}};
        }
        if (message.message != WM_INPUT) {
            return {message.message, {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)}};
        }
        RAWINPUT record{};
        UINT size = sizeof(record);
        GetRawInputData(reinterpret_cast<HRAWINPUT>(message.lParam), RID_INPUT, &record, &size,
                        sizeof(RAWINPUTHEADER));
        return {WM_INPUT, {record.data.mouse.lLastX, record.data.mouse.lLastY}};
    }

    HWND window = nullptr;
    Uint32 sdl_window = 0;
};

using message = std::pair<UINT, std::pair<int, int>>;

TEST_F(event_pacing_test, AButtonIsHandedOutBeforeTheMotionThatFollowedIt) {
    push_motion(10, 10, 3, 4);
    push_button(SDL_MOUSEBUTTONDOWN, 20, 20);
    push_motion(30, 30, 10, 10);
    push_button(SDL_MOUSEBUTTONUP, 30, 30);
    EXPECT_EQ(next(), (message{WM_MOUSEMOVE, {10, 10}}));
    EXPECT_EQ(next(), (message{WM_LBUTTONDOWN, {20, 20}}));
    EXPECT_EQ(pt::queued_message_count(), 0u) << "the motion after the press is not a message yet";
    EXPECT_EQ(next(), (message{WM_MOUSEMOVE, {30, 30}}));
    EXPECT_EQ(next(), (message{WM_LBUTTONUP, {30, 30}}));
    EXPECT_EQ(next().first, UINT(WM_NULL));
}

// A poll that saw the button held has seen that press only: once its release has become a message, a click
// made before the next poll is a press no poll saw, and reads down once.
TEST_F(event_pacing_test, AClickAfterTheReleaseOfAPolledPressReadsDownAtTheNextPoll) {
    pt::set_clock(5'000);
    pt::set_async_key_state(VK_LBUTTON, true);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), SHORT(0x8000));
    push_button(SDL_MOUSEBUTTONUP, 20, 20);
    EXPECT_EQ(next().first, UINT(WM_LBUTTONUP));
    push_button(SDL_MOUSEBUTTONDOWN, 20, 20);
    EXPECT_EQ(next().first, UINT(WM_LBUTTONDOWN));
    push_button(SDL_MOUSEBUTTONUP, 20, 20);
    EXPECT_EQ(next().first, UINT(WM_LBUTTONUP));
    pt::set_async_key_state(VK_LBUTTON, false);
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), SHORT(0x8000));
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
    pt::set_clock(std::nullopt);
}

TEST_F(event_pacing_test, QueuedMessagesComeBeforeNewWindowSystemEvents) {
    PostMessageW(window, WM_USER, 0, 0);
    push_motion(10, 10, 0, 0);
    EXPECT_EQ(next().first, UINT(WM_USER));
    EXPECT_EQ(next().first, UINT(WM_MOUSEMOVE));
}

// A procedure that looks at the queue while it is asked about the cursor pumps the window system: the events
// after the one it is asked about become messages then, and still come out after that one's message.
TEST_F(event_pacing_test, AProcedureLookingAtTheQueueWhileAskedAboutTheCursorKeepsTheEventsInOrder) {
    const struct {
        UINT filter_min;
        UINT filter_max;
        UINT remove;
    } looks[] = {
        {0, 0, PM_NOREMOVE},              // whether anything waits
        {WM_KEYDOWN, WM_CHAR, PM_REMOVE}, // dropping typed keys
    };
    for (const auto& look : looks) {
        int asked = 0;
        reaction() = [&](HWND, UINT sent, WPARAM) {
            if (sent == WM_SETCURSOR) {
                ++asked;
                MSG peeked{};
                PeekMessageW(&peeked, nullptr, look.filter_min, look.filter_max, look.remove);
            }
        };
        push_motion(10, 10, 0, 0);
        push_motion(20, 20, 0, 0);
        push_button(SDL_MOUSEBUTTONDOWN, 30, 30);
        push_motion(40, 40, 0, 0);
        std::vector<message> seen;
        for (message taken = next(); taken.first != WM_NULL; taken = next()) {
            seen.push_back(taken);
        }
        reaction() = nullptr;
        EXPECT_EQ(asked, 4) << look.remove;
        EXPECT_EQ(seen, (std::vector<message>{{WM_MOUSEMOVE, {10, 10}},
                                              {WM_MOUSEMOVE, {20, 20}},
                                              {WM_LBUTTONDOWN, {30, 30}},
                                              {WM_MOUSEMOVE, {40, 40}}}))
            << look.remove;
    }
}

// Each motion asks the procedure about the cursor, and each look at the queue then turns the next motion into
// a message: a flood of motion queued while the program was busy must not nest that deep.
TEST_F(event_pacing_test, AFloodOfMotionWhileTheProcedureLooksAtTheQueueComesOutWhole) {
    constexpr int flood = 40000;
    reaction() = [](HWND, UINT sent, WPARAM) {
        if (sent == WM_SETCURSOR) {
            MSG peeked{};
            PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
        }
    };
    for (int i = 0; i < flood; ++i) {
        push_motion(i % 1000, i / 1000, 0, 0);
    }
    int in_order = 0;
    for (message taken = next(); taken.first == WM_MOUSEMOVE; taken = next()) {
        in_order += taken.second == std::pair<int, int>{in_order % 1000, in_order / 1000} ? 1 : 0;
    }
    reaction() = nullptr;
    EXPECT_EQ(in_order, flood);
}

TEST_F(event_pacing_test, AButtonEventThatMakesNoMessageHoldsNothingBack) {
    const struct {
        Uint32 window_id;
        Uint8 button;
    } presses[] = {
        {sdl_window, 6},      // a button with no virtual key
        {0, SDL_BUTTON_LEFT}, // no window of the process
    };
    for (const auto& press : presses) {
        push_button_to(press.window_id, SDL_MOUSEBUTTONDOWN, 20, 20, press.button);
        push_motion(30, 30, 0, 0);
        EXPECT_EQ(next(), (message{WM_MOUSEMOVE, {30, 30}})) << int(press.button);
        EXPECT_EQ(next().first, UINT(WM_NULL));
    }
}

TEST_F(event_pacing_test, MotionFarOutsideTheWindowIsAMessage) {
    push_motion(std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0, 0);
    EXPECT_EQ(next(), (message{WM_MOUSEMOVE, {-1, 0}})) << "the point's low 16 bits";
}

TEST_F(event_pacing_test, TheDevicesMotionIsRawInputOfTheRegisteredWindow) {
    push_motion(10, 10, 3, -4);
    EXPECT_EQ(next().first, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(next().first, UINT(WM_NULL)) << "no raw input without a registration";

    const RAWINPUTDEVICE mouse{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, 0, window};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof(mouse)));
    push_motion(13, 6, 3, -4);
    push_motion(13, 6, 0, 0);
    push_motion(20, 20, 5, 5, SDL_TOUCH_MOUSEID);
    EXPECT_EQ(next(), (message{WM_MOUSEMOVE, {13, 6}}));
    EXPECT_EQ(next(), (message{WM_INPUT, {3, -4}}));
    EXPECT_EQ(next(), (message{WM_MOUSEMOVE, {13, 6}})) << "no raw record without motion";
    EXPECT_EQ(next().first, UINT(WM_MOUSEMOVE)) << "no raw record for motion made from touch";
    EXPECT_EQ(next().first, UINT(WM_NULL));
}

} // namespace
} // namespace vuro::testing

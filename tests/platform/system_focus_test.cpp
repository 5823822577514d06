// The window system's focus changes between two windows of the process (events pushed into SDL's queue on
// the offscreen driver, as the window system would deliver them).

#include "tests/platform/platform_fixture.h"
#include "tests/platform/sdl_window_lookup.h"

#include <SDL2/SDL.h>

#include <tuple>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;

// Window A is active, window B shown beside it.
class system_focus_test : public platform_test {
  protected:
    void SetUp() override {
        platform_test::SetUp();
        a = make_window(160, 120, WS_OVERLAPPEDWINDOW, u"focus a");
        b = make_window(160, 120, WS_OVERLAPPEDWINDOW, u"focus b");
        ShowWindow(a, SW_SHOW);
        ShowWindow(b, SW_SHOWNA);
        pump();
        take_messages();
        ASSERT_EQ(GetForegroundWindow(), a);
        sdl_a = sdl_window_id("focus a");
        sdl_b = sdl_window_id("focus b");
        ASSERT_NE(sdl_a, 0u);
        ASSERT_NE(sdl_b, 0u);
    }

    // The activation messages handled since the last call, with their parameters; the log is emptied.
    static std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> take_handled() {
        std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> handled;
        for (const logged_message& entry : log()) {
            handled.emplace_back(entry.window, entry.message, entry.wparam, entry.lparam);
        }
        log().clear();
        return handled;
    }

    using handled_list = std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>>;

    // A, active, loses the foreground to another application; then gets it back.
    handled_list a_deactivated() const {
        return {{a, WM_ACTIVATE, WA_INACTIVE, 0},
                {a, WM_ACTIVATEAPP, FALSE, 0},
                {b, WM_ACTIVATEAPP, FALSE, 0},
                {a, WM_KILLFOCUS, 0, 0}};
    }
    handled_list a_reactivated() const {
        return {{a, WM_ACTIVATEAPP, TRUE, 0},
                {b, WM_ACTIVATEAPP, TRUE, 0},
                {a, WM_ACTIVATE, WA_ACTIVE, 0},
                {a, WM_SETFOCUS, 0, 0}};
    }

    static WPARAM handle_wparam(HWND window) { return reinterpret_cast<WPARAM>(window); }
    static LPARAM handle_lparam(HWND window) { return reinterpret_cast<LPARAM>(window); }

    HWND a = nullptr;
    HWND b = nullptr;
    Uint32 sdl_a = 0;
    Uint32 sdl_b = 0;
};

// On X11 a click from one window to the other arrives as the loss of the first, then the gain of the
// second; the application stays active, as on the real platform.
TEST_F(system_focus_test, ASwitchBetweenWindowsOfTheProcessKeepsTheApplicationActive) {
    for (const bool loss_first : {true, false}) {
        SCOPED_TRACE(loss_first ? "loss first" : "gain first");
        ShowWindow(a, SW_SHOW);
        pump();
        take_messages();
        if (loss_first) {
            push_focus(sdl_a, SDL_WINDOWEVENT_FOCUS_LOST);
            push_focus(sdl_b, SDL_WINDOWEVENT_FOCUS_GAINED);
        } else {
            push_focus(sdl_b, SDL_WINDOWEVENT_FOCUS_GAINED);
            push_focus(sdl_a, SDL_WINDOWEVENT_FOCUS_LOST);
        }
        pump();
        EXPECT_EQ(take_handled(), (std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>>{
                                      {a, WM_ACTIVATE, WA_INACTIVE, handle_lparam(b)},
                                      {b, WM_ACTIVATE, WA_ACTIVE, handle_lparam(a)},
                                      {a, WM_KILLFOCUS, handle_wparam(b), 0},
                                      {b, WM_SETFOCUS, handle_wparam(a), 0},
                                  }));
        EXPECT_EQ(GetForegroundWindow(), b);
        EXPECT_EQ(GetFocus(), b);
    }
}

// A loss with no gain of another window of the process behind it takes the foreground to another
// application.
TEST_F(system_focus_test, ALossToAnotherApplicationDeactivatesTheApplication) {
    push_focus(sdl_a, SDL_WINDOWEVENT_FOCUS_LOST);
    pump();
    EXPECT_EQ(take_handled(), a_deactivated());
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    push_focus(sdl_a, SDL_WINDOWEVENT_FOCUS_LOST);
    push_focus(sdl_a, SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    EXPECT_EQ(take_handled(), a_reactivated()) << "a loss of a window that is not in the foreground changes nothing";
    EXPECT_EQ(GetForegroundWindow(), a);
}

// The focus leaving the active window and coming back to it (a loss, then a gain of the same window) went to
// another application meanwhile: the application is deactivated and activated again, and the window hears
// that it lost the focus and that it has it again.
TEST_F(system_focus_test, ALossAndAGainOfTheSameWindowDeactivateAndReactivateTheApplication) {
    push_focus(sdl_a, SDL_WINDOWEVENT_FOCUS_LOST);
    push_focus(sdl_a, SDL_WINDOWEVENT_FOCUS_GAINED);
    pump();
    handled_list expected = a_deactivated();
    for (const auto& message : a_reactivated()) {
        expected.push_back(message);
    }
    EXPECT_EQ(take_handled(), expected);
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(GetFocus(), a);
}

} // namespace
} // namespace vuro::testing

// Mouse messages under a virtual X server (SDL's X11 driver). The X server gives each pointer event a
// position relative to the window as it stood when the event was made; a window that the program moves
// before it pumps such an event still gets the event at the screen point where it happened: GetCursorPos
// answers that point while the message is handled, and lParam is that point in the client area the window
// has now. A window pressed on while a minimise request left it on the screen is restored first. The window
// manager's hit-test hook asks the window procedure about a press from inside the window system's pump.

#include "tests/platform/platform_fixture.h"

// Xlib's macros (Bool, None) would rename GoogleTest's own.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Another client of the X server that moves the pointer, as the user's mouse does.
class pointer_mover {
  public:
    pointer_mover() : display_(XOpenDisplay(nullptr)) {}
    ~pointer_mover() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    pointer_mover(const pointer_mover&) = delete;
    pointer_mover& operator=(const pointer_mover&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Returns once the X server has made the motion event and sent it on its way to the process.
    void move_to(POINT screen) {
        XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, screen.x, screen.y);
        XSync(display_, False);
    }

  private:
    Display* display_;
};

struct mouse_move {
    LPARAM lparam;
    POINT cursor; // GetCursorPos while the message was handled
};

class x11_pointer_test : public platform_test {
  protected:
    // The WM_MOUSEMOVE messages handled since the last call.
    static std::vector<mouse_move>& moves() {
        static std::vector<mouse_move> handled;
        return handled;
    }

    // Pumps a while, long enough for the X server's events to arrive.
    static void pump_a_while() {
        for (int turn = 0; turn < 20; ++turn) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static void move_window(HWND window, POINT origin) {
        ASSERT_TRUE(SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    }

    // A 400 x 300 popup window shown at (100, 100).
    HWND shown_window() {
        const HWND window = make_window(400, 300, WS_POPUP);
        move_window(window, {100, 100});
        ShowWindow(window, SW_SHOW);
        return window;
    }

    // A shown_window, the pointer outside it, and its WM_MOUSEMOVE messages recorded from then on with the
    // cursor position each was handled at.
    HWND watched_window(pointer_mover& pointer) {
        const HWND window = shown_window();
        pointer.move_to({300, 300});
        pump_a_while();
        moves().clear();
        reaction() = [](HWND, UINT message, WPARAM) {
            if (message == WM_MOUSEMOVE) {
                POINT cursor{};
                GetCursorPos(&cursor);
                moves().push_back({log().back().lparam, cursor});
            }
        };
        return window;
    }
};

struct moved_case {
    const char* what;
    std::vector<POINT> moves; // where the program moves the window before it pumps the pointer's event
    POINT client;             // the event's point in the client area the window has then
};

TEST_F(x11_pointer_test, APointerEventMadeBeforeTheProgramMovesTheWindowKeepsItsScreenPoint) {
    pointer_mover pointer;
    ASSERT_TRUE(pointer.connected()) << "no X server";
    const moved_case cases[] = {
        {"not moved", {}, {60, 50}},
        {"moved once", {{130, 100}}, {30, 50}},
        {"moved twice", {{130, 100}, {110, 120}}, {50, 30}},
    };
    const POINT pointed{160, 150};
    for (const moved_case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND window = watched_window(pointer);
        pointer.move_to(pointed);
        for (const POINT origin : c.moves) {
            move_window(window, origin);
        }
        pump_a_while();
        reaction() = nullptr;
        ASSERT_FALSE(moves().empty()) << "no WM_MOUSEMOVE";
        const mouse_move& last = moves().back();
        EXPECT_EQ(last.cursor.x, pointed.x);
        EXPECT_EQ(last.cursor.y, pointed.y);
        EXPECT_EQ(SHORT(LOWORD(last.lparam)), c.client.x);
        EXPECT_EQ(SHORT(HIWORD(last.lparam)), c.client.y);
        DestroyWindow(window);
    }
}

// Events made after the move are relative to the window where it stands now.
TEST_F(x11_pointer_test, APointerEventMadeAfterTheMoveIsRelativeToTheNewPlace) {
    pointer_mover pointer;
    ASSERT_TRUE(pointer.connected()) << "no X server";
    const HWND window = watched_window(pointer);
    pointer.move_to({160, 150});
    move_window(window, {130, 100});
    pointer.move_to({170, 160});
    pump_a_while();
    reaction() = nullptr;
    ASSERT_FALSE(moves().empty()) << "no WM_MOUSEMOVE";
    const mouse_move& last = moves().back();
    EXPECT_EQ(last.cursor.x, 170);
    EXPECT_EQ(last.cursor.y, 160);
    EXPECT_EQ(SHORT(LOWORD(last.lparam)), 40);
    EXPECT_EQ(SHORT(HIWORD(last.lparam)), 60);
    DestroyWindow(window);
}

// Without a window manager a minimise request leaves the window on the screen. A press on it restores it
// before the press arrives, so that the program lays it out at its size again instead of waiting for a
// restore that never comes.
TEST_F(x11_pointer_test, APressOnAWindowLeftOnTheScreenByAMinimiseRequestRestoresIt) {
    pointer_mover pointer;
    ASSERT_TRUE(pointer.connected()) << "no X server";
    const HWND window = shown_window();
    pump_a_while();
    ShowWindow(window, SW_MINIMIZE);
    pump_a_while();
    ASSERT_TRUE(IsIconic(window));
    log().clear();

    pointer.move_to({200, 180});
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    pump_a_while();
    EXPECT_FALSE(IsIconic(window));
    std::vector<logged_message> seen;
    for (const logged_message& entry : log()) {
        if (entry.message == WM_SIZE || entry.message == WM_LBUTTONDOWN) {
            seen.push_back(entry);
        }
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, UINT(WM_SIZE));
    EXPECT_EQ(seen[0].wparam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(seen[0].lparam, MAKELPARAM(400, 300));
    EXPECT_EQ(seen[1].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(seen[1].lparam, MAKELPARAM(100, 80));
    DestroyWindow(window);
}

// The window manager's hit-test hook asks the window procedure about a press (WM_NCHITTEST) from inside the
// window system's event pump, before the press itself is queued. A procedure that looks at the queue then
// gets only what came before the press: the press and its release still arrive in order, and the button is
// not left held.
TEST_F(x11_pointer_test, AProcedureLookingAtTheQueueWhileTheHookAsksKeepsThePressAndItsRelease) {
    pointer_mover pointer;
    ASSERT_TRUE(pointer.connected()) << "no X server";
    const HWND window = shown_window();
    pointer.move_to({200, 180});
    pump_a_while();
    int looked = 0;
    reaction() = [&](HWND target, UINT message, WPARAM) {
        if (target == window && message == WM_NCHITTEST) {
            ++looked;
            MSG peeked{};
            PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
        }
    };
    log().clear();
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    pump_a_while();
    reaction() = nullptr;
    EXPECT_GT(looked, 0);
    std::vector<UINT> buttons;
    for (const logged_message& entry : log()) {
        if (entry.message == WM_LBUTTONDOWN || entry.message == WM_LBUTTONUP) {
            buttons.push_back(entry.message);
        }
    }
    EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    GetAsyncKeyState(VK_LBUTTON); // a press released before any call saw it reads down once
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0) << "the button is up";
    DestroyWindow(window);
}

// SDL goes on handling the press on the window after the hook returns: a procedure that destroys its window
// while it is asked about the press leaves the window system's window to the end of that pump, and the
// process carries on with its other windows.
TEST_F(x11_pointer_test, AWindowItsProcedureDestroysWhileTheHookAsksEndsSafely) {
    pointer_mover pointer;
    ASSERT_TRUE(pointer.connected()) << "no X server";
    const HWND doomed = shown_window();
    pointer.move_to({200, 180});
    pump_a_while();
    reaction() = [&](HWND target, UINT message, WPARAM) {
        if (target == doomed && message == WM_NCHITTEST) {
            DestroyWindow(doomed);
        }
    };
    log().clear();
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    pump_a_while();
    reaction() = nullptr;
    EXPECT_FALSE(IsWindow(doomed));
    EXPECT_EQ(pt::live_resources().windows, 0);

    const HWND next = shown_window();
    pointer.move_to({210, 190});
    pump_a_while();
    log().clear();
    ASSERT_EQ(std::system("xdotool click 1"), 0);
    pump_a_while();
    std::vector<UINT> buttons;
    for (const logged_message& entry : log()) {
        if (entry.window == next && (entry.message == WM_LBUTTONDOWN || entry.message == WM_LBUTTONUP)) {
            buttons.push_back(entry.message);
        }
    }
    EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    DestroyWindow(next);
}

} // namespace
} // namespace vuro::testing

#pragma once

// A canvas test with an 800 x 600 window placed at a known screen position, in the foreground, with no
// messages left in the queue; the mouse is driven through the platform's test interface in client
// coordinates of the window as it is when the step is taken.

#include "canvas/window_procedure.h"
#include "platform/test_interface.h"
#include "platform/user32.h"
#include "tests/canvas/canvas_fixture.h"

namespace vuro::testing {

class frame_test : public canvas_test {
  protected:
    static constexpr int window_left = 200;
    static constexpr int window_top = 100;

    void SetUp() override {
        canvas_test::SetUp();
        record_ = &open_window(800, 600);
        platform::SetWindowPos(window(), nullptr, window_left, window_top, 800, 600,
                               platform::SWP_NOZORDER | platform::SWP_NOSIZE);
        platform::test::activate_window(window());
        drain();
    }

    window_record& record() { return *record_; }
    platform::HWND window() { return record_->window; }

    platform::RECT window_rect() {
        platform::RECT rect{};
        platform::GetWindowRect(window(), &rect);
        return rect;
    }

    void press(int x, int y) {
        platform::test::mouse_button(window(), platform::VK_LBUTTON, true, x, y);
        drain();
    }
    void release(int x, int y) {
        platform::test::mouse_button(window(), platform::VK_LBUTTON, false, x, y);
        drain();
    }
    void move_to(int x, int y) {
        platform::test::mouse_move(window(), x, y);
        drain();
    }
    void click(int x, int y) {
        press(x, y);
        release(x, y);
    }

  private:
    window_record* record_ = nullptr;
};

} // namespace vuro::testing

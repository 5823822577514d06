#pragma once

// A canvas test with an open window in the foreground and no messages left in the queue, for driving
// input through the platform's test interface.

#include "canvas/window_procedure.h"
#include "platform/test_interface.h"
#include "tests/canvas/canvas_fixture.h"

namespace vuro::testing {

class input_test : public canvas_test {
  protected:
    void SetUp() override {
        canvas_test::SetUp();
        record_ = &open_window(320, 200);
        platform::test::activate_window(record_->window);
        drain();
    }

    window_record& record() { return *record_; }
    platform::HWND window() { return record_->window; }

    // One fresh press and its release.
    void press(int virtual_key) {
        platform::test::key_down(window(), virtual_key);
        platform::test::key_up(window(), virtual_key);
    }

  private:
    window_record* record_ = nullptr;
};

} // namespace vuro::testing

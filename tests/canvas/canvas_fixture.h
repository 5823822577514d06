#pragma once

// A fixture for tests of the window canvas runtime on SDL's offscreen driver. CTest runs every test case
// in a process of its own, so the runtime's process-wide state starts empty in each.

#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "platform/test_interface.h"

#include <gtest/gtest.h>

namespace vuro::testing {

class canvas_test : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::test::clear_faults();
        platform::test::clear_calls();
    }

    void TearDown() override {
        platform::test::clear_faults();
        std::vector<int32_t> ids;
        for (const auto& [id, record] : get_window_runtime_state().registry) {
            ids.push_back(id);
        }
        for (int32_t id : ids) {
            CloseWindow(id);
        }
    }

    // Opens a window and returns its record.
    static window_record& open_window(int64_t width = 320, int64_t height = 200) {
        OpenWindow("canvas test", width, height);
        window_record* record = find_window_record(get_window_runtime_state().primary_window_id);
        EXPECT_NE(record, nullptr);
        return *record;
    }

    // Pumps until the queue is empty.
    static void drain() {
        do {
            PumpMessages();
        } while (platform::test::queued_message_count() > 0);
    }
};

} // namespace vuro::testing

/*
 * Tests the window registry's lookup, current-window choice, foreground check, event stamping and
 * teardown against records placed straight into the shared runtime state. Each test adds records
 * through add_record and relies on TearDown to empty the registry and zero the active and primary
 * ids, so no test sees another's records.
 */
#include "canvas/window_registry.h"
#include "platform/test_interface.h"

#include <gtest/gtest.h>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Records made directly in the registry, without windows, for the registry's own logic.
class registry_test : public ::testing::Test {
  protected:
    // Clears the registry, the active and primary ids and the fake foreground window, but leaves
    // next_window_id and event_sequence as they are.
    void TearDown() override {
        window_runtime_state& state = get_window_runtime_state();
        state.registry.clear();
        state.active_window_id = 0;
        state.primary_window_id = 0;
        pt::set_foreground_window(nullptr);
    }

    static window_record& add_record(int32_t id, bool alive, HWND window = nullptr) {
        auto record = std::make_unique<window_record>();
        record->id = id;
        record->alive = alive;
        record->window = window;
        // Moving the record into the registry slot for id replaces any earlier record with that
        // id. The returned reference stays valid until the registry is cleared or that id is
        // replaced.
        return *(get_window_runtime_state().registry[id] = std::move(record));
    }

    // These handles serve only as distinct values to compare with the foreground window.
    static HWND fake_window(uintptr_t value) { return reinterpret_cast<HWND>(value); }
};

TEST_F(registry_test, StartsWithTheDocumentedValues) {
    const window_runtime_state& state = get_window_runtime_state();
    EXPECT_EQ(state.next_window_id, 1);
    EXPECT_EQ(state.event_sequence, 1);
    EXPECT_EQ(state.cursor_visible, 1);
    EXPECT_EQ(state.pointer_lock_window, nullptr);
    EXPECT_EQ(state.raw_mouse_delta.load(), 0u);
    EXPECT_FLOAT_EQ(state.registry.max_load_factor(), 1.0f);
    const window_record record;
    EXPECT_EQ(record.dpi_percent, 100);
    EXPECT_EQ(record.monitor_ordinal, 1);
    EXPECT_EQ(record.caret_x, -1);
    EXPECT_EQ(record.caret_y, -1);
    EXPECT_EQ(record.caret_height, 0);
}

TEST_F(registry_test, FindsRecordsByIdAndNothingForIdZero) {
    window_record& first = add_record(1, true);
    window_record& third = add_record(3, false);
    EXPECT_EQ(find_window_record(1), &first);
    EXPECT_EQ(find_window_record(3), &third);
    EXPECT_EQ(find_window_record(0), nullptr);
    EXPECT_EQ(find_window_record(2), nullptr);
    EXPECT_EQ(find_window_record(-1), nullptr);
}

struct current_case {
    bool active_alive;
    bool primary_alive;
    int32_t active_id;
    int32_t expected_id; // 0 = none
    int32_t active_after;
};

TEST_F(registry_test, TheCurrentWindowIsTheActiveOrElseThePrimary) {
    // Record 1 is the primary and record 2 the candidate active window. In the second case record
    // 2 is closed, so the primary, 1, is expected and active_window_id must become 1. With ids 7
    // or 0 nothing matches, so the primary wins the same way.
    const current_case cases[] = {
        {true, true, 2, 2, 2},   // the active window when alive
        {false, true, 2, 1, 1},  // else the primary, which becomes active
        {false, false, 2, 0, 2}, // neither: none, and the active id stays
        {true, true, 7, 1, 1},   // an active id that was never registered
        {true, true, 0, 1, 1},
    };
    for (const current_case& wanted : cases) {
        SCOPED_TRACE(std::to_string(wanted.active_id) + (wanted.active_alive ? " alive" : " closed") +
                     (wanted.primary_alive ? ", primary alive" : ", primary closed"));
        // Resets the shared state between cases, since TEST_F runs TearDown only once after the
        // whole loop.
        TearDown();
        add_record(1, wanted.primary_alive);
        add_record(2, wanted.active_alive);
        window_runtime_state& state = get_window_runtime_state();
        state.primary_window_id = 1;
        state.active_window_id = wanted.active_id;
        window_record* current = find_current_window();
        EXPECT_EQ(current, wanted.expected_id == 0 ? nullptr : find_window_record(wanted.expected_id));
        EXPECT_EQ(state.active_window_id, wanted.active_after);
    }
}

TEST_F(registry_test, OnlyAnAliveWindowOfTheRegistryIsOwnForeground) {
    add_record(1, true, fake_window(0x100));
    add_record(2, false, fake_window(0x200));
    const std::pair<HWND, bool> cases[] = {
        {fake_window(0x100), true},
        {fake_window(0x200), false},
        {pt::other_application_window(), false},
        {nullptr, false},
    };
    for (const auto& [foreground, own] : cases) {
        pt::set_foreground_window(foreground);
        // The foreground handle goes into the failure message so a failing case can be told apart.
        EXPECT_EQ(is_own_window_foreground(), own) << foreground;
    }
}

TEST_F(registry_test, StampingHandsOutTheGlobalSequence) {
    window_record& first = add_record(1, true);
    window_record& second = add_record(2, true);
    // The sequence is read from the state rather than assumed to be 1, because it is shared and
    // never reset by TearDown.
    const int64_t start = get_window_runtime_state().event_sequence;
    stamp_window_event(first, 100);
    EXPECT_EQ(first.last_event_sequence, start);
    EXPECT_EQ(first.event_serial, start);
    EXPECT_EQ(first.input_sequence, start);
    EXPECT_EQ(first.event_kind, 100);
    stamp_window_event(second, 200);
    EXPECT_EQ(second.last_event_sequence, start + 1);
    // Kind 0 still takes a sequence number, so three stamps advance the global counter by exactly
    // 3.
    stamp_window_event(first, 0);
    EXPECT_EQ(first.event_kind, 100) << "kind 0 keeps the previous kind";
    EXPECT_EQ(first.last_event_sequence, start + 2);
    EXPECT_EQ(get_window_runtime_state().event_sequence, start + 3);
}

TEST_F(registry_test, DestroyingTheStateEmptiesTheRegistryAndMonitors) {
    add_record(1, true);
    // Adding a monitor gives destroy_window_runtime_state a second container to empty besides the
    // registry.
    get_window_runtime_state().monitors.push_back(pt::monitor_handle(0));
    destroy_window_runtime_state();
    EXPECT_TRUE(get_window_runtime_state().registry.empty());
    EXPECT_TRUE(get_window_runtime_state().monitors.empty());
    // After destruction the lookup must fail, not return the freed record.
    EXPECT_EQ(find_window_record(1), nullptr);
}

} // namespace
} // namespace vuro::testing

/*
 * Holds the single process-wide window_runtime_state and the lookups over its registry. The state
 * is allocated on first use and never deleted. An atexit hook only empties its containers, so code
 * that runs late in exit still reaches a valid object. find_current_window prefers the active id
 * and falls back to the primary one, which it writes back as active. stamp_window_event draws from
 * one global counter, so stamps from different windows can be ordered against each other.
 */
#include "canvas/window_registry.h"

#include "platform/user32.h"

#include <cstdlib>

namespace vuro {

window_runtime_state::window_runtime_state() : registry(1) {
    // One starting bucket and a load factor of 1 keep the map small; it rehashes as windows are
    // added.
    registry.max_load_factor(1.0f);
}

canvas_resource_tallies& resource_tallies() {
    static canvas_resource_tallies tallies;
    return tallies;
}

window_runtime_state& get_window_runtime_state() {
    // The state object itself outlives every exit-time destructor that might still reach it; its
    // contents are freed by destroy_window_runtime_state.
    static window_runtime_state* const state = [] {
        auto* created = new window_runtime_state();
        // The hook is registered once the object exists, so the hook's own call to
        // get_window_runtime_state returns that object instead of recursing into the
        // initialization.
        std::atexit(destroy_window_runtime_state);
        return created;
    }();
    return *state;
}

window_record* find_window_record(int32_t id) {
    window_runtime_state& state = get_window_runtime_state();
    auto found = state.registry.find(id);
    return found == state.registry.end() ? nullptr : found->second.get();
}

window_record* find_current_window() {
    window_runtime_state& state = get_window_runtime_state();
    window_record* active = find_window_record(state.active_window_id);
    if (active != nullptr && active->alive) {
        return active;
    }
    window_record* primary = find_window_record(state.primary_window_id);
    if (primary != nullptr && primary->alive) {
        state.active_window_id = state.primary_window_id;
        return primary;
    }
    return nullptr;
}

bool is_own_window_foreground() {
    const platform::HWND foreground = platform::GetForegroundWindow();
    if (foreground == nullptr) {
        return false;
    }
    for (const auto& [id, record] : get_window_runtime_state().registry) {
        if (record->alive && record->window == foreground) {
            return true;
        }
    }
    return false;
}

void stamp_window_event(window_record& record, int64_t event_kind) {
    // The counter is post-incremented: since event_sequence starts at 1, the first stamp gets 1
    // and the counter moves to 2.
    const int64_t sequence = get_window_runtime_state().event_sequence++;
    record.last_event_sequence = sequence;
    if (event_kind != 0) {
        record.event_kind = event_kind;
    }
    record.event_serial = sequence;
    record.input_sequence = sequence;
}

void destroy_window_runtime_state() {
    window_runtime_state& state = get_window_runtime_state();
    // Swapping with empty temporaries frees the storage, which clear() would keep. The records are
    // deleted through their unique_ptr.
    std::vector<platform::HMONITOR>().swap(state.monitors);
    std::unordered_map<int32_t, std::unique_ptr<window_record>>().swap(state.registry);
}

} // namespace vuro

/*
 * Shared fixtures for the host provider tests: fixed owner and foreign thread ids, a config
 * builder that passes the capability contract check, a provider already initialised, a display
 * factory, and native_ui_host_provider_test_access, which reads and writes the provider's private
 * fields. Refusal tests take a snapshot before a call and compare after, so one equality check
 * covers every field the snapshot carries. set_state and set_counters put a provider into states
 * or counter values that public operations cannot reach quickly.
 */
#pragma once

#include "host/native_ui_host_provider.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// Appears as "owner-thread=7" in describe lines.
inline constexpr int32_t owner_thread_id = 7;
// Any id other than 7 is foreign to a provider built with owner_thread_id; 9 shows up as
// "actual=9" in wrong-thread diagnostics.
inline constexpr int32_t other_thread_id = 9;

// Everything a provider holds except its diagnostic and failure count, the two things a refusal may
// change.
struct provider_snapshot {
    std::string state;
    int32_t next_sequence;
    int32_t last_time;
    int32_t last_correlation;
    int32_t allocations;
    int32_t max_latency_us;
    bool action_in_progress;
    // 0 when no accessibility batch is open, as after teardown.
    int32_t batch_state;
    std::vector<std::string> node_ids;
    std::vector<int32_t> node_generations;
    std::vector<std::string> node_roles;
    std::vector<std::string> node_names;
    std::string text_window;
    std::string preedit;
    std::string surrounding_text;
    // The ten numbers of geometry(), in the order its comment lists.
    std::vector<int32_t> text_numbers;
    std::string purpose;
    std::string hints;
    bool composition_active;
    bool keyboard_requested;
    bool keyboard_visible;
    std::string clipboard_owner;
    std::string clipboard_format;
    std::string clipboard_data;
    bool clipboard_delayed;
    std::vector<std::string> display_ids;
    // Nine numbers per display row: position, size, work-area position and size, then scale.
    std::vector<std::vector<int32_t>> display_numbers;
    std::vector<bool> display_primary;
    int32_t topology_revision;
    std::string session_state;
    std::vector<std::string> event_log;

    // The defaulted comparison checks every member, vectors element by element, so any single
    // changed field fails the test.
    bool operator==(const provider_snapshot&) const = default;
};

// The ten integers of a text-input session in declaration order: selection start and length,
// replacement start and length, caret x, y, width and height, candidate x and y.
using text_geometry = std::vector<int32_t>;

// Reaches the provider's private state: to see what no output line shows, and to place counters at
// the end of the int32 range.
struct native_ui_host_provider_test_access {
    using provider = native_ui_host_provider;

    static provider_snapshot snapshot(const provider& p) {
        // Rows are gathered by index up to display_ids.size(), so each parallel display vector
        // must have at least that many entries.
        std::vector<std::vector<int32_t>> displays;
        for (size_t row = 0; row < p.display_ids.size(); ++row) {
            displays.push_back({p.display_x[row], p.display_y[row], p.display_width[row],
                                p.display_height[row], p.display_work_x[row], p.display_work_y[row],
                                p.display_work_width[row], p.display_work_height[row], p.display_scale[row]});
        }
        // The braced list is positional: its order must follow provider_snapshot's fields, or
        // values land in the wrong member, unnoticed where the types match.
        return {p.state,
                p.next_sequence,
                p.last_time,
                p.last_correlation,
                p.allocations,
                p.max_latency_us,
                p.action_in_progress,
                p.batch_state,
                p.node_ids,
                p.node_generations,
                p.node_roles,
                p.node_names,
                p.text_window,
                p.preedit,
                p.surrounding_text,
                geometry(p),
                p.purpose,
                p.hints,
                p.composition_active,
                p.keyboard_requested,
                p.keyboard_visible,
                p.clipboard_owner,
                p.clipboard_format,
                p.clipboard_data,
                p.clipboard_delayed,
                p.display_ids,
                displays,
                p.display_primary,
                p.topology_revision,
                p.session_state,
                p.event_log};
    }

    static text_geometry geometry(const provider& p) {
        // Order must match the text_geometry description, since tests compare against literal
        // lists.
        return {p.selection_start, p.selection_length, p.replacement_start, p.replacement_length,
                p.caret_x,         p.caret_y,          p.caret_width,       p.caret_height,
                p.candidate_x,     p.candidate_y};
    }

    static const std::string& state(const provider& p) { return p.state; }
    static const std::string& diagnostic(const provider& p) { return p.diagnostic; }
    static int32_t failures(const provider& p) { return p.failures; }
    static int32_t allocations(const provider& p) { return p.allocations; }
    static int32_t batch_state(const provider& p) { return p.batch_state; }
    static bool action_in_progress(const provider& p) { return p.action_in_progress; }
    static const std::vector<std::string>& event_log(const provider& p) { return p.event_log; }

    static const std::string& text_window(const provider& p) { return p.text_window; }
    static const std::string& preedit(const provider& p) { return p.preedit; }
    static const std::string& surrounding_text(const provider& p) { return p.surrounding_text; }
    static const std::string& purpose(const provider& p) { return p.purpose; }
    static const std::string& hints(const provider& p) { return p.hints; }
    static bool composition_active(const provider& p) { return p.composition_active; }
    static bool keyboard_requested(const provider& p) { return p.keyboard_requested; }
    static bool keyboard_visible(const provider& p) { return p.keyboard_visible; }

    static const std::string& clipboard_owner(const provider& p) { return p.clipboard_owner; }
    static const std::string& clipboard_format(const provider& p) { return p.clipboard_format; }
    static const std::string& clipboard_data(const provider& p) { return p.clipboard_data; }
    static bool clipboard_delayed(const provider& p) { return p.clipboard_delayed; }

    // {generation, role, name} of a node row.
    static std::vector<std::string> node(const provider& p, int32_t row) {
        // row must be an existing row; it is not checked, and a negative value turns into a huge
        // index.
        const size_t at = static_cast<size_t>(row);
        return {std::to_string(p.node_generations[at]), p.node_roles[at], p.node_names[at]};
    }
    static size_t node_count(const provider& p) { return p.node_ids.size(); }

    // The record a display row holds.
    static host_display_record display(const provider& p, int32_t row) {
        const size_t at = static_cast<size_t>(row);
        // Positional fields in the same order make_display uses: id, origin, size, work origin,
        // work size, scale, primary.
        return {p.display_ids[at],    p.display_x[at],          p.display_y[at],
                p.display_width[at],  p.display_height[at],     p.display_work_x[at],
                p.display_work_y[at], p.display_work_width[at], p.display_work_height[at],
                p.display_scale[at],  p.display_primary[at]};
    }
    static size_t display_count(const provider& p) { return p.display_ids.size(); }
    static int32_t topology_revision(const provider& p) { return p.topology_revision; }

    static void set_state(provider& p, const std::string& state) { p.state = state; }
    static void set_capabilities(provider& p, const host_capabilities& capabilities) {
        p.capabilities = capabilities;
    }
    // Writes the counters directly, bypassing the saturation and ordering the provider applies
    // when recording, so tests can start just below the int32 maximum.
    static void set_counters(provider& p, int32_t next_sequence, int32_t last_time, int32_t last_correlation,
                             int32_t failures, int32_t allocations) {
        p.next_sequence = next_sequence;
        p.last_time = last_time;
        p.last_correlation = last_correlation;
        p.failures = failures;
        p.allocations = allocations;
    }
    static void set_topology_revision(provider& p, int32_t revision) { p.topology_revision = revision; }
};

inline host_capabilities all_capabilities() {
    // All seven capability flags enabled, so no service check fails for lack of a capability.
    return {true, true, true, true, true, true, true};
}

inline host_provider_config make_config(const std::string& name = "main",
                                        host_capabilities capabilities = all_capabilities()) {
    // Uses the library's contract id and version, so initialize's compatibility check passes and
    // only availability or partial failure can stop it.
    return {host_capability_contract_id, host_capability_contract_version, name, capabilities};
}

// A provider named "main" on owner thread 7, initialised at time 0 with correlation 0, so its log
// holds one "ready" event with time 1 and correlation 1.
class ready_provider : public native_ui_host_provider {
  public:
    explicit ready_provider(host_capabilities capabilities = all_capabilities())
        : native_ui_host_provider(make_config("main", capabilities), owner_thread_id) {
        // The result is ignored; with the host available, no partial failure and the owner thread
        // on a new provider, initialize reaches "ready", whatever capabilities are passed.
        initialize(true, false, owner_thread_id, 0, 0);
    }
};

inline host_display_record make_display(const std::string& id, bool primary, int32_t x = 0, int32_t y = 0) {
    // The work area shares the display's origin and width and is 40 pixels shorter than the full
    // height.
    return {id, x, y, 1920, 1080, x, y, 1920, 1040, 100, primary};
}

// The last line of the provider's log, or "" when it is empty.
inline std::string last_event(const native_ui_host_provider& p) {
    const auto& log = native_ui_host_provider_test_access::event_log(p);
    // Returns a copy, so later logging does not change the value a test holds.
    return log.empty() ? "" : log.back();
}

} // namespace vuro

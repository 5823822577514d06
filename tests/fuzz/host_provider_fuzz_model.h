// The host provider's behaviour written out plainly, with linear lookups and string concatenation
// instead of the provider's index and formatter, for the fuzz target to compare the provider with.

#pragma once

#include "tests/fuzz/host_provider_fuzz_support.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vuro::fuzz {

// ---------------------------------------------------------------------------------------------------
// The provider model: the documented algorithms written out plainly, with linear lookups and string
// concatenation instead of the provider's index and formatter.

struct provider_model {
    // Must be non-empty, and contract_id and contract_version must match the host capability
    // contract, for initialize to succeed.
    std::string provider_name;
    std::string contract_id;
    int32_t contract_version = 0;
    // Lifecycle: "new", then "ready", "unavailable" or "failed" from initialize, "lost" after loss
    // and "torn-down" after teardown.
    std::string state = "new";
    // Every service call must pass this thread number.
    int32_t owner_thread = 0;
    std::string diagnostic = "ok";
    // Number given to the next logged event; it starts at 1 and saturates instead of wrapping.
    int32_t next_sequence = 1;
    int32_t last_time = 0;
    int32_t last_correlation = 0;
    int32_t failures = 0;
    int32_t allocations = 0;
    int32_t max_latency_us = 0;
    // Set once the number logged reached the largest int32 value, so describe reports the
    // saturated number itself rather than one less.
    bool sequence_exhausted = false;
    // Checked by action; nothing in this model sets it, and teardown clears it.
    bool action_in_progress = false;
    host_capabilities capabilities;
    // 0 when no accessibility batch is open, 1 while one is.
    int32_t batch_state = 0;
    // Four parallel vectors, one row per node id; the same index addresses the id, generation,
    // role and name.
    std::vector<std::string> node_ids;
    std::vector<int32_t> node_generations;
    std::vector<std::string> node_roles;
    std::vector<std::string> node_names;
    std::string text_window;
    std::string preedit;
    std::string surrounding_text;
    // Ten numbers: selection start and length, replacement start and length, four caret numbers,
    // then two candidate numbers, in the order begin_text logs them.
    std::vector<int32_t> geometry = std::vector<int32_t>(10, 0);
    std::string purpose = "text";
    std::string hints = "none";
    bool composition_active = false;
    bool keyboard_requested = false;
    bool keyboard_visible = false;
    std::string clipboard_owner;
    std::string clipboard_format;
    std::string clipboard_data;
    bool clipboard_delayed = false;
    std::vector<host_display_record> displays;
    int32_t topology_revision = 0;
    std::string session_state = "active";
    // One formatted line per recorded event, in order.
    std::vector<std::string> event_log;

    static std::string b(bool value) { return value ? "true" : "false"; }
    static std::string n(int64_t value) { return std::to_string(value); }

    // Every refusal goes through here: it sets the diagnostic, counts one more failure with
    // saturation, and returns false so callers can return its result directly.
    bool reject(const std::string& operation, const std::string& reason) {
        diagnostic = "host.ui_services " + operation + " rejected: " + reason;
        failures = saturating_inc(failures);
        return false;
    }

    // Maps a capability name to its flag; any unknown name counts as unavailable.
    bool has_capability(const std::string& name) const {
        if (name == "accessibility")
            return capabilities.accessibility;
        if (name == "text-input")
            return capabilities.text_input;
        if (name == "clipboard")
            return capabilities.clipboard;
        if (name == "display-topology")
            return capabilities.display_topology;
        if (name == "session-lifecycle")
            return capabilities.session_lifecycle;
        if (name == "virtual-keyboard")
            return capabilities.virtual_keyboard;
        if (name == "delayed-clipboard")
            return capabilities.delayed_clipboard;
        return false;
    }

    // Checks in a fixed order, provider state, then thread, then capability, so only the first
    // failing condition appears in the diagnostic.
    bool check_service(int32_t thread, const std::string& capability) {
        if (state != "ready")
            return reject(capability, "provider-state=" + state);
        if (thread != owner_thread) {
            return reject(capability, "wrong-thread expected=" + n(owner_thread) + " actual=" + n(thread));
        }
        if (!has_capability(capability))
            return reject(capability, "capability-unavailable-before-effect");
        return true;
    }

    void record(const std::string& category, const std::string& subject, const std::string& event_state,
                const std::string& detail, int32_t time, int32_t correlation, int32_t latency) {
        // Forces timestamps to rise strictly: with last_time 5 a time of 3 or 5 is logged as 6.
        if (time <= last_time)
            time = saturating_inc(last_time);
        // A correlation of zero or below is replaced by one more than the last one.
        if (correlation <= 0)
            correlation = saturating_inc(last_correlation);
        if (latency > max_latency_us)
            max_latency_us = latency;
        event_log.push_back("host-event " + n(next_sequence) + ": time=" + n(time) +
                            "; correlation=" + n(correlation) + "; category=" + category +
                            "; subject=" + subject + "; state=" + event_state + "; detail=" + detail);
        allocations = saturating_inc(allocations);
        // At the end of the int32 range the number stays at the largest value.
        sequence_exhausted = next_sequence == int_max;
        next_sequence = saturating_inc(next_sequence);
        last_time = time;
        last_correlation = correlation;
    }

    // Checks run from the cheapest state and thread test to the contract and availability; each
    // failure after the first also sets the state that describe reports.
    bool initialize(bool host_available, bool partial_failure, int32_t thread, int32_t time,
                    int32_t correlation) {
        if (state != "new" || thread != owner_thread)
            return reject("initialize", "invalid-state-or-thread");
        if (contract_id != vuro::host_capability_contract_id ||
            contract_version != vuro::host_capability_contract_version || provider_name.empty()) {
            state = "unavailable";
            return reject("initialize", "incompatible-capability-contract");
        }
        if (!host_available) {
            state = "unavailable";
            return reject("initialize", "provider-unavailable");
        }
        // A partial failure still logs a cleanup event before refusing, so the event log and
        // sequence move even though initialize returns false.
        if (partial_failure) {
            state = "failed";
            record("provider", provider_name, "partial-initialization-cleaned",
                   "capabilities-created-services-not-published", time, correlation, 0);
            return reject("initialize", "partial-initialization");
        }
        state = "ready";
        record("provider", provider_name, "ready", "owner-thread-bound", time, correlation, 0);
        // Set after record, which leaves the diagnostic unchanged.
        diagnostic = "ok";
        return true;
    }

    bool record_window_event(const std::string& window, const std::string& event, int32_t time,
                             int32_t correlation, int32_t thread) {
        // Does not go through check_service, so no capability is needed, only the ready state, the
        // owner thread and a window name.
        if (state != "ready" || thread != owner_thread || window.empty()) {
            return reject("window-event", "invalid-state-thread-or-window");
        }
        record("window", window, event, "correlated-window-runtime-event", time, correlation, 0);
        return true;
    }

    int32_t find_node(const std::string& id) const {
        for (size_t row = 0; row < node_ids.size(); ++row) {
            if (node_ids[row] == id)
                return static_cast<int32_t>(row);
        }
        return -1;
    }

    // Opens a batch; opening a second one before commit is refused as nested.
    bool begin_batch(int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "accessibility"))
            return false;
        if (batch_state != 0)
            return reject("accessibility-batch", "nested-batch");
        batch_state = 1;
        record("accessibility", "tree", "batch-begin", "updates-hidden-until-commit", time, correlation, 0);
        return true;
    }

    // Node updates must fall inside an open batch and carry a positive generation plus a non-empty
    // id, role and name; no event is logged for them.
    bool update_node(const std::string& id, int32_t generation, const std::string& role,
                     const std::string& name, int32_t thread) {
        if (!check_service(thread, "accessibility"))
            return false;
        if (batch_state == 0 || id.empty() || generation <= 0 || role.empty() || name.empty()) {
            return reject("accessibility-update", "invalid-batch-node-role-or-name");
        }
        const int32_t row = find_node(id);
        if (row < 0) {
            node_ids.push_back(id);
            node_generations.push_back(generation);
            node_roles.push_back(role);
            node_names.push_back(name);
            // A new node counts four allocations at once, saturating at the largest value.
            allocations = allocations > int_max - 4 ? int_max : allocations + 4;
            return true;
        }
        // An equal generation is accepted and overwrites role and name; only an older one is
        // refused.
        if (generation < node_generations[row])
            return reject("accessibility-update", "stale-generation");
        node_generations[row] = generation;
        node_roles[row] = role;
        node_names[row] = name;
        return true;
    }

    // Logs the node count and closes the batch; committing with no batch open is refused.
    bool commit_batch(int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "accessibility"))
            return false;
        if (batch_state == 0)
            return reject("accessibility-batch", "no-active-batch");
        batch_state = 0;
        record("accessibility", "tree", "batch-commit", "nodes=" + n(static_cast<int64_t>(node_ids.size())),
               time, correlation, 1);
        return true;
    }

    // The node must exist with exactly this generation, so an action naming a newer generation
    // than stored is refused as stale too.
    bool action(const std::string& id, int32_t generation, const std::string& what, bool would_reenter,
                int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "accessibility"))
            return false;
        if (action_in_progress)
            return reject("accessibility-action", "reentrant-or-unavailable");
        const int32_t row = find_node(id);
        if (row < 0 || generation != node_generations[row]) {
            return reject("accessibility-action", "stale-or-missing-node-identity");
        }
        // The identity check comes first, so a stale node is reported even when the action would
        // also re-enter.
        if (would_reenter)
            return reject("accessibility-action", "callback-reentrancy-blocked");
        record("accessibility", id, "action", what, time, correlation, 2);
        return true;
    }

    // g must hold at least ten numbers. Selection, replacement and the third and fourth caret
    // numbers must be non-negative; the others may be negative. A new composition replaces window,
    // preedit, geometry, purpose and hints even if one was already active.
    bool begin_text(const std::string& window, const std::string& preedit_text, const std::vector<int32_t>& g,
                    const std::string& new_purpose, const std::string& new_hints, bool dead_key,
                    bool virtual_keyboard, int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "text-input"))
            return false;
        if (window.empty() || g[0] < 0 || g[1] < 0 || g[2] < 0 || g[3] < 0 || g[6] < 0 || g[7] < 0) {
            return reject("text-input-begin", "invalid-window-range-or-geometry");
        }
        text_window = window;
        preedit = preedit_text;
        geometry = g;
        purpose = new_purpose;
        hints = new_hints;
        composition_active = true;
        keyboard_requested = virtual_keyboard;
        const std::string detail = "selection=" + n(g[0]) + "," + n(g[1]) + "; replacement=" + n(g[2]) + "," +
                                   n(g[3]) + "; caret=" + n(g[4]) + "," + n(g[5]) + "," + n(g[6]) + "," +
                                   n(g[7]) + "; candidate=" + n(g[8]) + "," + n(g[9]) +
                                   "; purpose=" + new_purpose + "; hints=" + new_hints +
                                   "; dead-key=" + b(dead_key) + "; virtual-keyboard=" + b(virtual_keyboard);
        record("text-input", window, "preedit", detail, time, correlation, 3);
        return true;
    }

    bool surrounding(const std::string& window, const std::string& text, int32_t start, int32_t length,
                     int32_t before, int32_t after, int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "text-input"))
            return false;
        // The window must be the one the composition began in; before and after are only checked
        // and logged, and never stored.
        if (!composition_active || window != text_window || start < 0 || length < 0 || before < 0 ||
            after < 0) {
            return reject("surrounding-text", "inactive-stale-window-or-invalid-range");
        }
        surrounding_text = text;
        // Only the selection part of the stored geometry changes.
        geometry[0] = start;
        geometry[1] = length;
        record("text-input", window, "surrounding-update",
               "selection=" + n(start) + "," + n(length) + "; delete=" + n(before) + "," + n(after), time,
               correlation, 2);
        return true;
    }

    bool commit_text(const std::string& window, const std::string& text, int32_t start, int32_t length,
                     int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "text-input"))
            return false;
        if (!composition_active || window != text_window || start < 0 || length < 0) {
            return reject("text-input-commit", "inactive-stale-window-or-invalid-range");
        }
        // Logged before the preedit is cleared and composition ends.
        record("text-input", window, "commit", "text=" + text + "; replacement=" + n(start) + "," + n(length),
               time, correlation, 2);
        preedit.clear();
        composition_active = false;
        return true;
    }

    bool cancel_text(const std::string& window, const std::string& detail, int32_t thread, int32_t time,
                     int32_t correlation) {
        if (!check_service(thread, "text-input"))
            return false;
        if (!composition_active || window != text_window) {
            return reject("text-input-cancel", "inactive-or-stale-window");
        }
        record("text-input", window, "cancel", detail, time, correlation, 1);
        preedit.clear();
        composition_active = false;
        return true;
    }

    // While composing, the source must be the composing window; with no composition any source
    // name is accepted, even an empty one.
    bool transfer(const std::string& from, const std::string& to, int32_t thread, int32_t time,
                  int32_t correlation) {
        if (!check_service(thread, "text-input"))
            return false;
        if (to.empty() || (composition_active && from != text_window)) {
            return reject("text-focus-transfer", "invalid-source-or-destination");
        }
        // An active composition is cancelled first, so one transfer can log two events: the cancel
        // and then the focus change.
        if (composition_active) {
            record("text-input", from, "focus-cancel", "composition-cancelled-before-transfer", time,
                   correlation, 1);
            composition_active = false;
            preedit.clear();
        }
        text_window = to;
        record("text-input", to, "focus", "from=" + from, time, correlation, 1);
        return true;
    }

    bool keyboard(bool requested, bool visible, const std::string& text, int32_t thread, int32_t time,
                  int32_t correlation) {
        if (!check_service(thread, "virtual-keyboard"))
            return false;
        // Logged against the current text window, which may be empty if no text input has begun.
        keyboard_requested = requested;
        keyboard_visible = visible;
        record("text-input", text_window, "virtual-keyboard",
               "requested=" + b(requested) + "; visible=" + b(visible) + "; state=" + text, time, correlation,
               1);
        return true;
    }

    static bool supported_format(const std::string& format) {
        return format == vuro::clipboard_format_utf8_text || format == vuro::clipboard_format_rgba8_image ||
               format == vuro::clipboard_format_vuro_value;
    }

    // A delayed set needs the delayed-clipboard capability on top of clipboard; the data is stored
    // even when delayed, and a later materialize replaces it.
    bool set_clipboard(const std::string& owner, const std::string& format, const std::string& data,
                       bool delayed, bool permission, int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "clipboard"))
            return false;
        if (!permission || owner.empty() || !supported_format(format) ||
            (delayed && !capabilities.delayed_clipboard)) {
            return reject("clipboard-set", "permission-format-owner-or-delayed-capability");
        }
        clipboard_owner = owner;
        clipboard_format = format;
        clipboard_data = data;
        clipboard_delayed = delayed;
        record("clipboard", owner, "ownership", "format=" + format + "; delayed=" + b(delayed), time,
               correlation, 2);
        return true;
    }

    bool materialize(const std::string& owner, const std::string& data, bool permission, int32_t thread,
                     int32_t time, int32_t correlation) {
        if (!check_service(thread, "clipboard"))
            return false;
        // Only the current owner can materialize, and only while the data is still delayed.
        if (!permission || owner != clipboard_owner || !clipboard_delayed) {
            return reject("clipboard-materialize", "permission-owner-or-not-delayed");
        }
        clipboard_data = data;
        clipboard_delayed = false;
        record("clipboard", owner, "materialized", clipboard_format, time, correlation, 2);
        return true;
    }

    // The data, or nothing for a refusal.
    std::optional<std::string> read(const std::string& format, bool permission, int32_t thread, int32_t time,
                                    int32_t correlation) {
        if (!check_service(thread, "clipboard"))
            return std::nullopt;
        // The format must equal the one last set; a read of delayed data is refused until
        // materialize.
        if (!permission || format != clipboard_format || clipboard_delayed) {
            reject("clipboard-read", "permission-format-or-delayed-data");
            return std::nullopt;
        }
        record("clipboard", clipboard_owner, "read", format, time, correlation, 1);
        return clipboard_data;
    }

    static std::string geometry_verdict(const host_display_record& d) {
        if (d.id.empty() || d.width <= 0 || d.height <= 0 || d.work_width <= 0 || d.work_height <= 0 ||
            d.scale <= 0) {
            return "invalid-display-geometry";
        }
        // The edges are summed in 64 bits so coordinates near the int32 limits cannot overflow.
        const int64_t right = int64_t{d.x} + d.width;
        const int64_t bottom = int64_t{d.y} + d.height;
        // The work area must lie inside the display: with x 0 and width 100, a work area at 10
        // with width 95 ends at 105 and is refused.
        if (d.work_x < d.x || d.work_y < d.y || int64_t{d.work_x} + d.work_width > right ||
            int64_t{d.work_y} + d.work_height > bottom) {
            return "work-area-outside-display";
        }
        return "ok";
    }

    int32_t find_display(const std::string& id) const {
        for (size_t row = 0; row < displays.size(); ++row) {
            if (displays[row].id == id)
                return static_cast<int32_t>(row);
        }
        return -1;
    }

    // Adds a display or replaces the one with the same id; nothing is logged until
    // commit_topology.
    bool publish(const host_display_record& display, int32_t thread) {
        if (!check_service(thread, "display-topology"))
            return false;
        const std::string verdict = geometry_verdict(display);
        if (verdict != "ok")
            return reject("display-publish", verdict);
        const int32_t row = find_display(display.id);
        if (row < 0) {
            displays.push_back(display);
            // A new display counts eleven allocations, saturating at the largest value.
            allocations = allocations > int_max - 11 ? int_max : allocations + 11;
        } else {
            displays[row] = display;
        }
        return true;
    }

    bool commit_topology(int32_t thread, int32_t time, int32_t correlation) {
        if (!check_service(thread, "display-topology"))
            return false;
        if (displays.empty())
            return reject("display-topology", "no-displays");
        const auto primaries = std::count_if(displays.begin(), displays.end(),
                                             [](const host_display_record& d) { return d.primary; });
        // Exactly one display must be primary; two give the diagnostic reason "primary-count=2".
        if (primaries != 1)
            return reject("display-topology", "primary-count=" + n(primaries));
        // The revision does not wrap: at the largest int32 value a commit is refused.
        if (topology_revision == int_max)
            return reject("display-topology", "revision-exhausted");
        topology_revision += 1;
        record("display", "topology", "changed",
               "revision=" + n(topology_revision) + "; displays=" + n(static_cast<int64_t>(displays.size())),
               time, correlation, 2);
        return true;
    }

    // The session starts active, so a first resume request is refused as a duplicate.
    bool session(bool suspended, const std::string& detail, int32_t thread, int32_t time,
                 int32_t correlation) {
        if (!check_service(thread, "session-lifecycle"))
            return false;
        const std::string next = suspended ? "suspended" : "active";
        if (next == session_state)
            return reject("session-transition", "duplicate-state=" + next);
        session_state = next;
        record("session", "application", next, detail, time, correlation, 1);
        return true;
    }

    // Drops composition, keyboard visibility and clipboard contents, but keeps the clipboard
    // format and the keyboard request; the event is logged while the state is still ready.
    bool loss(const std::string& reason, int32_t thread, int32_t time, int32_t correlation) {
        if (state != "ready" || thread != owner_thread)
            return reject("provider-loss", "invalid-state-or-thread");
        composition_active = false;
        keyboard_visible = false;
        clipboard_owner.clear();
        clipboard_data.clear();
        clipboard_delayed = false;
        record("provider", provider_name, "lost", reason, time, correlation, 1);
        state = "lost";
        return true;
    }

    bool teardown(int32_t thread, int32_t time, int32_t correlation) {
        // The thread is checked first, so even a repeat teardown from another thread counts as a
        // failure.
        if (thread != owner_thread)
            return reject("teardown", "wrong-thread");
        // A repeat teardown succeeds with no event and no failure.
        if (state == "torn-down")
            return true;
        // Teardown from "new" is refused; every state initialize or loss can leave is accepted.
        if (state != "ready" && state != "lost" && state != "failed" && state != "unavailable") {
            return reject("teardown", "invalid-state=" + state);
        }
        record("provider", provider_name, "torn-down", "queues-quiesced-identities-invalidated", time,
               correlation, 1);
        state = "torn-down";
        action_in_progress = false;
        composition_active = false;
        batch_state = 0;
        return true;
    }

    // One line of every counter and flag for whole-state comparison; the clipboard data, node and
    // display details and the log lines themselves appear only as counts or not at all.
    std::string describe() const {
        // Reports the last number used: normally one less than next_sequence, but once exhausted
        // next_sequence holds the saturated number itself.
        const int32_t sequence = sequence_exhausted ? next_sequence : next_sequence - 1;
        return "native-ui-host-provider: schema=" + std::string(vuro::host_provider_schema_id) +
               "; version=" + n(vuro::host_provider_schema_version) + "; provider=" + provider_name +
               "; state=" + state + "; owner-thread=" + n(owner_thread) + "; sequence=" + n(sequence) +
               "; timestamp=" + n(last_time) + "; correlation=" + n(last_correlation) +
               "; events=" + n(static_cast<int64_t>(event_log.size())) +
               "; nodes=" + n(static_cast<int64_t>(node_ids.size())) +
               "; displays=" + n(static_cast<int64_t>(displays.size())) +
               "; topology=" + n(topology_revision) + "; session=" + session_state +
               "; composition=" + b(composition_active) + "; keyboard-requested=" + b(keyboard_requested) +
               "; keyboard-visible=" + b(keyboard_visible) + "; clipboard-format=" + clipboard_format +
               "; failures=" + n(failures) + "; allocations=" + n(allocations) +
               "; max-latency-us=" + n(max_latency_us) + "; diagnostic=" + diagnostic;
    }

    // Flattens each display into nine numbers plus a primary flag; the brace list fills
    // provider_snapshot in the order of its fields, so this order must follow that type, and
    // with_log false leaves the log empty.
    provider_snapshot snapshot(bool with_log = true) const {
        std::vector<std::vector<int32_t>> numbers;
        std::vector<std::string> ids;
        std::vector<bool> primary;
        for (const host_display_record& d : displays) {
            ids.push_back(d.id);
            numbers.push_back(
                {d.x, d.y, d.width, d.height, d.work_x, d.work_y, d.work_width, d.work_height, d.scale});
            primary.push_back(d.primary);
        }
        return {state,
                next_sequence,
                last_time,
                last_correlation,
                allocations,
                max_latency_us,
                action_in_progress,
                batch_state,
                node_ids,
                node_generations,
                node_roles,
                node_names,
                text_window,
                preedit,
                surrounding_text,
                geometry,
                purpose,
                hints,
                composition_active,
                keyboard_requested,
                keyboard_visible,
                clipboard_owner,
                clipboard_format,
                clipboard_data,
                clipboard_delayed,
                ids,
                numbers,
                primary,
                topology_revision,
                session_state,
                with_log ? event_log : std::vector<std::string>{}};
    }
};

} // namespace vuro::fuzz

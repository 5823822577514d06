// Drives a native UI host provider, a text entry buffer and a transition state machine with decoded
// call sequences and compares each, after every call, with a plain model written from their documented
// algorithms: the provider's whole content (through the test access), its diagnostic, failure count,
// description and log lines; the buffer's and the machine's fields. Independently of the model it
// checks that a refused provider call changed nothing but the diagnostic and the failure count, that
// the state is a documented one, that the counters never go down or below zero, that the log is only
// appended to, and that an erase on valid UTF-8 removes exactly the last code point.
//
// A second provider subject is derived: its record_host_event makes further calls, which nothing
// models; it is checked against the invariants alone (see run_reentrant).
//
// Input: byte 0 picks the subject (provider, derived provider, buffer or machine); the provider then
// takes its contract and owner thread from the next bytes; every later byte group is one call with its
// arguments.

#include "host/native_ui_host_provider.h"
#include "tests/fuzz/host_provider_fuzz_model.h"
#include "tests/fuzz/host_provider_fuzz_support.h"
#include "tests/host/host_test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vuro::fuzz {
namespace {

// Every field of a snapshot, one per line, for comparison and for a readable failure.
std::string dump(const provider_snapshot& s) {
    // Each line is name=value, with the value passed through shorten so long fields stay readable.
    // The same text serves as the failure message for both sides.
    std::string out;
    auto add = [&](const std::string& name, const std::string& value) {
        out += name + "=" + shorten(value) + "\n";
    };
    // Numbers are joined with a comma after each, so an empty vector prints as nothing and {1, 2}
    // prints as "1,2,".
    auto ints = [](const std::vector<int32_t>& values) {
        std::string text;
        for (const int32_t v : values)
            text += std::to_string(v) + ",";
        return text;
    };
    // Fixed fields come first in a fixed order, so two dumps line up line by line.
    add("state", s.state);
    add("next_sequence", std::to_string(s.next_sequence));
    add("last_time", std::to_string(s.last_time));
    add("last_correlation", std::to_string(s.last_correlation));
    add("allocations", std::to_string(s.allocations));
    add("max_latency_us", std::to_string(s.max_latency_us));
    add("action_in_progress", std::to_string(s.action_in_progress));
    add("batch_state", std::to_string(s.batch_state));
    // Node rows are led by node_ids, and a shorter column prints "?" in its place. Rows from a
    // snapshot with unequal column lengths still print.
    for (size_t i = 0; i < s.node_ids.size(); ++i) {
        add("node" + std::to_string(i),
            s.node_ids[i] + "|" +
                (i < s.node_generations.size() ? std::to_string(s.node_generations[i]) : "?") + "|" +
                (i < s.node_roles.size() ? s.node_roles[i] : "?") + "|" +
                (i < s.node_names.size() ? s.node_names[i] : "?"));
    }
    // The four column lengths. A snapshot without node ids, such as light_snapshot makes, shows
    // here as a first length of 0.
    add("node_columns", std::to_string(s.node_ids.size()) + "," + std::to_string(s.node_generations.size()) +
                            "," + std::to_string(s.node_roles.size()) + "," +
                            std::to_string(s.node_names.size()));
    add("text_window", s.text_window);
    add("preedit", s.preedit);
    add("surrounding_text", s.surrounding_text);
    add("text_numbers", ints(s.text_numbers));
    add("purpose", s.purpose);
    add("hints", s.hints);
    add("composition_active", std::to_string(s.composition_active));
    add("keyboard_requested", std::to_string(s.keyboard_requested));
    add("keyboard_visible", std::to_string(s.keyboard_visible));
    add("clipboard_owner", s.clipboard_owner);
    add("clipboard_format", s.clipboard_format);
    add("clipboard_data", s.clipboard_data);
    add("clipboard_delayed", std::to_string(s.clipboard_delayed));
    // Display rows follow the same scheme as node rows, with "?" for a short column.
    for (size_t i = 0; i < s.display_ids.size(); ++i) {
        add("display" + std::to_string(i),
            s.display_ids[i] + "|" + (i < s.display_numbers.size() ? ints(s.display_numbers[i]) : "?") + "|" +
                (i < s.display_primary.size() ? std::to_string(s.display_primary[i]) : "?"));
    }
    add("display_columns", std::to_string(s.display_ids.size()) + "," +
                               std::to_string(s.display_numbers.size()) + "," +
                               std::to_string(s.display_primary.size()));
    add("topology_revision", std::to_string(s.topology_revision));
    add("session_state", s.session_state);
    // The log length comes before the lines, so a difference in length shows even when the lines
    // themselves are shortened.
    add("events", std::to_string(s.event_log.size()));
    for (size_t i = 0; i < s.event_log.size(); ++i) {
        add("event" + std::to_string(i), s.event_log[i]);
    }
    return out;
}

// The seven state names a provider may report; any other text fails check_monotonic.
bool is_documented_state(const std::string& state) {
    return state == "new" || state == "initializing" || state == "ready" || state == "failed" ||
           state == "unavailable" || state == "lost" || state == "torn-down";
}

// Checks that hold between any two moments, whatever the call: nothing readable goes backwards.
void check_monotonic(const provider_snapshot& before, int32_t failures_before, const provider_snapshot& after,
                     int32_t failures_after) {
    // Both snapshots come from the model after it was found equal to the provider.
    expect(is_documented_state(after.state), "state is one of the documented states: " + after.state);
    // Besides never falling, next_sequence must be at least 1 at every check.
    expect(after.next_sequence >= before.next_sequence && after.next_sequence >= 1,
           "next_sequence never decreases");
    expect(after.last_time >= before.last_time, "last_time never decreases");
    expect(after.allocations >= before.allocations && after.allocations >= 0, "allocations never decrease");
    expect(after.max_latency_us >= before.max_latency_us && after.max_latency_us >= 0,
           "max_latency_us never decreases");
    expect(failures_after >= failures_before && failures_after >= 0, "failures never decrease");
    expect(after.topology_revision >= before.topology_revision && after.topology_revision >= 0,
           "topology_revision never decreases");
    // The earlier log must be an exact prefix of the later one, line for line.
    expect(after.event_log.size() >= before.event_log.size() &&
               std::equal(before.event_log.begin(), before.event_log.end(), after.event_log.begin()),
           "the event log is only appended to");
    // The node and display tables may only grow between checks.
    expect(after.node_ids.size() >= before.node_ids.size() &&
               after.display_ids.size() >= before.display_ids.size(),
           "table rows are never removed");
    // The column vectors must stay in lockstep, with one entry per row.
    expect(after.node_generations.size() == after.node_ids.size() &&
               after.node_roles.size() == after.node_ids.size() &&
               after.node_names.size() == after.node_ids.size(),
           "node columns have equal lengths");
    expect(after.display_numbers.size() == after.display_ids.size() &&
               after.display_primary.size() == after.display_ids.size(),
           "display columns have equal lengths");
    expect(after.batch_state == 0 || after.batch_state == 1, "batch state is 0 or 1");
    // action_in_progress must be false whenever a call has returned, including one that reentered.
    expect(!after.action_in_progress, "no action is in progress between calls");
    expect(after.session_state == "active" || after.session_state == "suspended",
           "session state is documented");
    // A state that serves nothing more never leads back to one that does.
    if (before.state != "new" && before.state != "initializing" && before.state != "ready") {
        expect(after.state != "new" && after.state != "ready", "nothing leads back to new or ready");
    }
}

// Everything the test access reads cheaply: the whole content but the log (compared in place) and the
// five figures that only the description shows (next_sequence, last_time, last_correlation,
// max_latency_us, session_state), which are left at zero and empty.
provider_snapshot light_snapshot(const native_ui_host_provider& p) {
    // Node ids are left empty here; run_provider checks them by looking each model id up in the
    // provider instead.
    provider_snapshot s{};
    s.state = access::state(p);
    s.allocations = access::allocations(p);
    s.action_in_progress = access::action_in_progress(p);
    s.batch_state = access::batch_state(p);
    // Rows are read by index through the test access in table order. The first node column is
    // parsed as the generation.
    for (size_t row = 0; row < access::node_count(p); ++row) {
        const std::vector<std::string> node = access::node(p, static_cast<int32_t>(row));
        s.node_generations.push_back(std::stoi(node[0]));
        s.node_roles.push_back(node[1]);
        s.node_names.push_back(node[2]);
    }
    s.text_window = access::text_window(p);
    s.preedit = access::preedit(p);
    s.surrounding_text = access::surrounding_text(p);
    s.text_numbers = access::geometry(p);
    s.purpose = access::purpose(p);
    s.hints = access::hints(p);
    s.composition_active = access::composition_active(p);
    s.keyboard_requested = access::keyboard_requested(p);
    s.keyboard_visible = access::keyboard_visible(p);
    s.clipboard_owner = access::clipboard_owner(p);
    s.clipboard_format = access::clipboard_format(p);
    s.clipboard_data = access::clipboard_data(p);
    s.clipboard_delayed = access::clipboard_delayed(p);
    for (size_t row = 0; row < access::display_count(p); ++row) {
        const host_display_record d = access::display(p, static_cast<int32_t>(row));
        s.display_ids.push_back(d.id);
        s.display_numbers.push_back(
            {d.x, d.y, d.width, d.height, d.work_x, d.work_y, d.work_width, d.work_height, d.scale});
        s.display_primary.push_back(d.primary);
    }
    s.topology_revision = access::topology_revision(p);
    return s;
}

// The model's counterpart of light_snapshot.
provider_snapshot light_snapshot(const provider_model& m) {
    // The same fields are cleared on the model side, plus node_ids and the log, so the two
    // snapshots compare field for field.
    provider_snapshot s = m.snapshot(false);
    s.node_ids.clear();
    s.next_sequence = 0;
    s.last_time = 0;
    s.last_correlation = 0;
    s.max_latency_us = 0;
    s.session_state.clear();
    s.event_log.clear();
    return s;
}

// The description without the two things a refusal may change, the failure count and the diagnostic
// (the last two fields; neither the failure count nor the diagnostic ever holds a caller's text).
std::string without_refusal_fields(const std::string& description) {
    // rfind takes the last failures field, and allocations and diagnostic are searched after it.
    // The result keeps everything before failures plus the allocations field, and drops the
    // diagnostic and anything after it: "...; failures=2; allocations=9; diagnostic=x" becomes
    // "...; allocations=9".
    const size_t failures_at = description.rfind("; failures=");
    const size_t allocations_at = description.find("; allocations=", failures_at);
    const size_t diagnostic_at = description.find("; diagnostic=", allocations_at);
    expect(failures_at != std::string::npos && allocations_at != std::string::npos &&
               diagnostic_at != std::string::npos,
           "the description holds failures, allocations and diagnostic");
    return description.substr(0, failures_at) +
           description.substr(allocations_at, diagnostic_at - allocations_at);
}

// What a refusal must leave unchanged, read from the provider.
struct observation {
    // A light snapshot of the provider, without node ids or log lines.
    provider_snapshot content;
    // Kept for the describe comparison in run_provider; operator== ignores it.
    std::string full_description;
    std::string description; // without failures and diagnostic
    // The log's length and last line are compared instead of the whole log.
    size_t log_size = 0;
    std::string last_line;

    // Equality leaves out full_description. A refusal that only raised failures and rewrote the
    // diagnostic therefore still compares equal.
    bool operator==(const observation& other) const {
        return content == other.content && description == other.description && log_size == other.log_size &&
               last_line == other.last_line;
    }
};

observation observe(native_ui_host_provider& p) {
    // The log is read by reference through the test access, and only its size and last line are
    // copied.
    const std::vector<std::string>& log = access::event_log(p);
    std::string full = p.describe();
    std::string key = without_refusal_fields(full);
    return {light_snapshot(p), std::move(full), std::move(key), log.size(), log.empty() ? "" : log.back()};
}

// Mode 3 reads all nine figures from the input. Modes 0 to 2 read only the origin, start the work
// area there and use fixed sizes. Mode 0 gives 1920x1080 with a 100x1 work area at 125. Mode 1
// gives a 1920x1040 work area at 100. Mode 2 gives 1000x1 with a 100x1 work area at 125.
host_display_record decode_display(reader& in) {
    host_display_record d;
    d.id = in.text();
    const uint8_t mode = in.byte() % 4;
    // The primary flag is read after the mode byte in every mode.
    d.primary = in.flag();
    if (mode == 3) {
        d.x = in.number();
        d.y = in.number();
        d.width = in.number();
        d.height = in.number();
        d.work_x = in.number();
        d.work_y = in.number();
        d.work_width = in.number();
        d.work_height = in.number();
        d.scale = in.number();
        return d;
    }
    d.x = in.number();
    d.y = in.number();
    d.width = mode == 2 ? 1000 : 1920;
    d.height = mode == 2 ? 1 : 1080;
    d.work_x = d.x;
    d.work_y = d.y;
    d.work_width = mode == 1 ? 1920 : 100;
    d.work_height = mode == 1 ? 1040 : 1;
    d.scale = mode == 1 ? 100 : 125;
    return d;
}

// Bytes 0 to 223 choose the owner thread, 7 times in 8. Higher bytes read an arbitrary thread
// number.
int32_t decode_thread(reader& in, int32_t owner) {
    return in.byte() < 224 ? owner : in.number();
}

// Builds one provider and its model from the same configuration. It then applies up to 64 decoded
// calls, comparing the provider with the model and with the model-free rules after each.
void run_provider(reader& in) {
    vuro::host_provider_config config;
    // Each pair of contract bits replaces a default only when both bits are set. Bits 0 to 1 pick
    // the contract id, bits 2 to 3 the version and bits 4 to 5 the provider name; a zero byte
    // keeps all three.
    const uint8_t contract = in.byte();
    config.contract_id = (contract & 3) == 3 ? in.text() : vuro::host_capability_contract_id;
    config.contract_version = (contract & 12) == 12 ? in.number() : vuro::host_capability_contract_version;
    config.provider_name = (contract & 48) == 48 ? in.text() : "main";
    // The XOR makes a zero byte enable all seven capabilities. Each set bit among the low seven
    // turns one off, and bit 7 has no effect.
    const uint8_t flags = in.byte() ^ 0x7f; // all capabilities unless the byte turns some off
    config.capabilities = {(flags & 1) != 0,  (flags & 2) != 0,  (flags & 4) != 0, (flags & 8) != 0,
                           (flags & 16) != 0, (flags & 32) != 0, (flags & 64) != 0};
    // The owner thread is read from the input only when the low three bits are all set.
    const int32_t owner = (in.byte() & 7) == 7 ? in.number() : vuro::owner_thread_id;

    native_ui_host_provider provider(config, owner);
    // The model receives the configuration field by field; only these five fields are copied.
    provider_model model;
    model.provider_name = config.provider_name;
    model.contract_id = config.contract_id;
    model.contract_version = config.contract_version;
    model.owner_thread = owner;
    model.capabilities = config.capabilities;

    for (int step = 0; step < 64 && !in.done(); ++step) {
        // These are read before the call: the observation feeds the refusal check, and the model
        // snapshot feeds check_monotonic.
        const observation seen_before = observe(provider);
        const provider_snapshot before = model.snapshot(false);
        const int32_t failures_before = access::failures(provider);
        const std::string diagnostic_before = access::diagnostic(provider);
        // Whether the call was accepted, as the model decides it; nullopt for calls that cannot refuse.
        std::optional<bool> accepted;
        const uint8_t op = in.byte();
        std::string call;
        // Fails at once when the two boolean results differ. Otherwise it records the model's
        // answer as whether the call was accepted.
        auto compare_result = [&](bool expected_result, bool actual_result) {
            if (expected_result != actual_result) {
                fail(call + " result", expected_result ? "true" : "false", actual_result ? "true" : "false");
            }
            accepted = expected_result;
        };
        // There are 26 cases. Ops 4-5, 8-9, 15-16 and 19-20 share a call, doubling their weight,
        // and 25 falls to raising counters.
        switch (op % 26) {
        case 0: {
            call = "initialize";
            // available is true 7 times in 8, and partial 1 time in 8.
            const bool available = (in.byte() & 7) != 0;
            const bool partial = (in.byte() & 7) == 0;
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.initialize(available, partial, thread, time, correlation),
                           provider.initialize(available, partial, thread, time, correlation));
            // Only refusals from new are exempt. A refusal from any other state must still change
            // nothing.
            if (model.state == "failed" && before.state == "new") {
                accepted = std::nullopt; // a refusal that leaves its own event and state
            }
            if (model.state == "unavailable" && before.state == "new") {
                accepted = std::nullopt; // a refusal that moves to "unavailable"
            }
            break;
        }
        case 1: {
            // record_host_event returns nothing, so accepted stays unset and only the comparisons
            // after the switch apply.
            call = "record_host_event";
            const std::string category = in.text();
            const std::string subject = in.text();
            const std::string state = in.text();
            const std::string detail = in.text();
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            const int32_t latency = in.number();
            model.record(category, subject, state, detail, time, correlation, latency);
            provider.record_host_event(category, subject, state, detail, time, correlation, latency);
            break;
        }
        case 2: {
            call = "record_window_event";
            const std::string window = in.text();
            const std::string event = in.text();
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            const int32_t thread = decode_thread(in, owner);
            compare_result(model.record_window_event(window, event, time, correlation, thread),
                           provider.record_window_event(window, event, time, correlation, thread));
            break;
        }
        case 3: {
            call = "begin_accessibility_batch";
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.begin_batch(thread, time, correlation),
                           provider.begin_accessibility_batch(thread, time, correlation));
            break;
        }
        case 4:
        case 5: {
            call = "update_accessibility_node";
            const std::string id = in.text();
            const int32_t generation = in.number();
            const std::string role = in.text();
            const std::string name = in.text();
            const int32_t thread = decode_thread(in, owner);
            compare_result(model.update_node(id, generation, role, name, thread),
                           provider.update_accessibility_node(id, generation, role, name, thread));
            break;
        }
        case 6: {
            call = "commit_accessibility_batch";
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.commit_batch(thread, time, correlation),
                           provider.commit_accessibility_batch(thread, time, correlation));
            break;
        }
        case 7: {
            call = "perform_accessibility_action";
            const std::string id = in.text();
            const int32_t generation = in.number();
            const std::string what = in.text();
            const bool reenter = (in.byte() & 3) == 0;
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.action(id, generation, what, reenter, thread, time, correlation),
                           provider.perform_accessibility_action(id, generation, what, reenter, thread, time,
                                                                 correlation));
            break;
        }
        case 8:
        case 9: {
            call = "begin_text_input";
            const std::string window = in.text();
            const std::string preedit = in.text();
            std::vector<int32_t> g(10);
            for (int32_t& value : g)
                value = in.number();
            const std::string purpose = in.text();
            const std::string hints = in.text();
            const bool dead_key = in.flag();
            const bool keyboard = in.flag();
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.begin_text(window, preedit, g, purpose, hints, dead_key, keyboard, thread,
                                            time, correlation),
                           provider.begin_text_input(window, preedit, g[0], g[1], g[2], g[3], g[4], g[5],
                                                     g[6], g[7], g[8], g[9], purpose, hints, dead_key,
                                                     keyboard, thread, time, correlation));
            break;
        }
        case 10: {
            call = "update_surrounding_text";
            const std::string window = in.text();
            const std::string text = in.text();
            const int32_t start = in.number();
            const int32_t length = in.number();
            const int32_t before_count = in.number();
            const int32_t after_count = in.number();
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.surrounding(window, text, start, length, before_count, after_count, thread,
                                             time, correlation),
                           provider.update_surrounding_text(window, text, start, length, before_count,
                                                            after_count, thread, time, correlation));
            break;
        }
        case 11: {
            call = "commit_text_input";
            const std::string window = in.text();
            const std::string text = in.text();
            const int32_t start = in.number();
            const int32_t length = in.number();
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(
                model.commit_text(window, text, start, length, thread, time, correlation),
                provider.commit_text_input(window, text, start, length, thread, time, correlation));
            break;
        }
        case 12: {
            call = "cancel_text_input";
            const std::string window = in.text();
            const std::string detail = in.text();
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.cancel_text(window, detail, thread, time, correlation),
                           provider.cancel_text_input(window, detail, thread, time, correlation));
            break;
        }
        case 13: {
            call = "transfer_text_focus";
            const std::string from = in.text();
            const std::string to = in.text();
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.transfer(from, to, thread, time, correlation),
                           provider.transfer_text_focus(from, to, thread, time, correlation));
            break;
        }
        case 14: {
            call = "set_virtual_keyboard_state";
            const bool requested = in.flag();
            const bool visible = in.flag();
            const std::string text = in.text();
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(
                model.keyboard(requested, visible, text, thread, time, correlation),
                provider.set_virtual_keyboard_state(requested, visible, text, thread, time, correlation));
            break;
        }
        case 15:
        case 16: {
            call = "set_clipboard";
            const std::string owner_name = in.text();
            const std::string format = in.text();
            const std::string data = in.text();
            const bool delayed = in.flag();
            const bool permission = (in.byte() & 7) != 0;
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(
                model.set_clipboard(owner_name, format, data, delayed, permission, thread, time, correlation),
                provider.set_clipboard(owner_name, format, data, delayed, permission, thread, time,
                                       correlation));
            break;
        }
        case 17: {
            call = "materialize_clipboard";
            const std::string owner_name = in.text();
            const std::string data = in.text();
            const bool permission = (in.byte() & 7) != 0;
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(
                model.materialize(owner_name, data, permission, thread, time, correlation),
                provider.materialize_clipboard(owner_name, data, permission, thread, time, correlation));
            break;
        }
        case 18: {
            call = "read_clipboard";
            const std::string format = in.text();
            const bool permission = (in.byte() & 7) != 0;
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            // nullopt from the model means a refused read, for which the provider must return an
            // empty string. The shortened comparison gives a readable message, and the full one
            // catches a difference that shortening hid.
            const std::optional<std::string> expected =
                model.read(format, permission, thread, time, correlation);
            const std::string actual = provider.read_clipboard(format, permission, thread, time, correlation);
            expect_equal(call + " data", shorten(expected.value_or("")), shorten(actual));
            expect(expected.value_or("") == actual, "read_clipboard data matches in full");
            accepted = expected.has_value();
            break;
        }
        case 19:
        case 20: {
            call = "publish_display";
            const host_display_record display = decode_display(in);
            const int32_t thread = decode_thread(in, owner);
            // The geometry verdict is compared on its own before the publish, so a disagreement in
            // validation is reported apart from the publish result.
            expect_equal("check_display_geometry", provider_model::geometry_verdict(display),
                         vuro::check_display_geometry(display));
            compare_result(model.publish(display, thread), provider.publish_display(display, thread));
            break;
        }
        case 21: {
            call = "commit_display_topology";
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.commit_topology(thread, time, correlation),
                           provider.commit_display_topology(thread, time, correlation));
            break;
        }
        case 22: {
            call = "transition_session";
            const bool suspended = in.flag();
            const std::string detail = in.text();
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            compare_result(model.session(suspended, detail, thread, time, correlation),
                           provider.transition_session(suspended, detail, thread, time, correlation));
            break;
        }
        case 23: {
            // The flag picks loss or teardown; a reason is read only for a loss.
            const bool lose = in.flag();
            const std::string reason = lose ? in.text() : "";
            const int32_t thread = decode_thread(in, owner);
            const int32_t time = in.number();
            const int32_t correlation = in.number();
            if (lose) {
                call = "report_provider_loss";
                compare_result(model.loss(reason, thread, time, correlation),
                               provider.report_provider_loss(reason, thread, time, correlation));
            } else {
                call = "teardown";
                // Taken before the call: a teardown on the owner thread of a provider already torn
                // down.
                const bool already = model.state == "torn-down" && thread == owner;
                compare_result(model.teardown(thread, time, correlation),
                               provider.teardown(thread, time, correlation));
                if (already) {
                    // The repeated teardown answers true and must change nothing at all.
                    expect(observe(provider) == seen_before &&
                               access::failures(provider) == failures_before &&
                               access::diagnostic(provider) == diagnostic_before,
                           "a repeated teardown changes nothing");
                }
            }
            break;
        }
        case 24: {
            // The readers, in every state; none of them may change anything.
            call = "readers";
            const std::string name = in.text();
            // The readers get one arbitrary name for the capability and format checks, and one id
            // for both lookups.
            expect(model.has_capability(name) == provider.has_capability(name), "has_capability");
            expect(provider_model::supported_format(name) == provider.is_supported_clipboard_format(name),
                   "is_supported_clipboard_format");
            const std::string id = in.text();
            expect_equal("find_accessibility_node " + shorten(id), std::to_string(model.find_node(id)),
                         std::to_string(provider.find_accessibility_node(id)));
            expect_equal("find_display " + shorten(id), std::to_string(model.find_display(id)),
                         std::to_string(provider.find_display(id)));
            // Below 128, the index is one of the last four log rows, 1 to 4 back from the end; it
            // may be negative on a short log. Otherwise the index is any number. An index out of
            // range must read as an empty line.
            const int32_t index = in.byte() < 128
                                      ? static_cast<int32_t>(model.event_log.size()) - 1 - in.byte() % 4
                                      : in.number();
            const std::string expected_line =
                index >= 0 && static_cast<size_t>(index) < model.event_log.size() ? model.event_log[index]
                                                                                  : "";
            expect_equal("host_event_at " + std::to_string(index), shorten(expected_line),
                         shorten(provider.host_event_at(index)));
            // The observation, failures and diagnostic must all match their values from before the
            // readers ran.
            expect(observe(provider) == seen_before && access::failures(provider) == failures_before &&
                       access::diagnostic(provider) == diagnostic_before,
                   "the readers change nothing");
            break;
        }
        default: {
            // Places counters at the end of the int32 range (never lower than they are), to reach the
            // saturation paths in a few calls.
            call = "raise counters";
            // Each bit of `which` raises one counter to int_max, int_max - 1 or int_max - 2, but
            // never below its current value.
            const uint8_t which = in.byte();
            auto raised = [&](int32_t current) {
                const int32_t target = int_max - static_cast<int32_t>(in.byte() % 3);
                return std::max(current, target);
            };
            int32_t next_sequence = model.next_sequence;
            int32_t last_time = model.last_time;
            int32_t last_correlation = model.last_correlation;
            int32_t failures = model.failures;
            int32_t allocations = model.allocations;
            if (which & 1)
                next_sequence = raised(next_sequence);
            if (which & 2)
                last_time = raised(last_time);
            if (which & 4)
                last_correlation = raised(last_correlation);
            if (which & 8)
                failures = raised(failures);
            if (which & 16)
                allocations = raised(allocations);
            // topology_revision is set on both sides here, apart from set_counters.
            if (which & 32) {
                model.topology_revision = raised(model.topology_revision);
                access::set_topology_revision(provider, model.topology_revision);
            }
            if (which & 64) {
                // "initializing" exists only inside initialize; placed here to reach its refusals.
                if (model.state == "new") {
                    model.state = "initializing";
                    access::set_state(provider, "initializing");
                }
            }
            // The model's values, raised or not, are written to the provider together. The
            // unraised ones already agree, since the previous step's comparison passed.
            model.next_sequence = next_sequence;
            model.last_time = last_time;
            model.last_correlation = last_correlation;
            model.failures = failures;
            model.allocations = allocations;
            access::set_counters(provider, next_sequence, last_time, last_correlation, failures, allocations);
            break;
        }
        }

        const observation seen_after = observe(provider);
        const int32_t failures_after = access::failures(provider);
        const std::string diagnostic_after = access::diagnostic(provider);

        // The model's view of everything: the content, the node ids through the lookup, the log in place.
        const provider_snapshot expected_snapshot = light_snapshot(model);
        // Compares the light snapshots. The node ids, the log and the figures only describe shows
        // are checked by the steps below.
        if (!(expected_snapshot == seen_after.content)) {
            fail("after " + call + ", the provider's content", "\n" + dump(expected_snapshot),
                 "\n" + dump(seen_after.content));
        }
        // Each model node id must be found at the same row in the provider.
        for (size_t row = 0; row < model.node_ids.size(); ++row) {
            if (provider.find_accessibility_node(model.node_ids[row]) != static_cast<int32_t>(row)) {
                fail("after " + call + ", the row of node " + shorten(model.node_ids[row]),
                     std::to_string(row),
                     std::to_string(provider.find_accessibility_node(model.node_ids[row])));
            }
        }
        // The log is compared in full; on a difference both full snapshots are dumped.
        if (access::event_log(provider) != model.event_log) {
            fail("after " + call + ", the event log", "\n" + dump(model.snapshot()),
                 "\n" + dump(access::snapshot(provider)));
        }
        if (model.diagnostic != diagnostic_after) {
            fail("after " + call + ", the diagnostic", model.diagnostic, diagnostic_after);
        }
        if (model.failures != failures_after) {
            fail("after " + call + ", failures", std::to_string(model.failures),
                 std::to_string(failures_after));
        }
        // The full description is compared last. It is the only check of the figures
        // light_snapshot leaves out.
        const std::string expected_description = model.describe();
        const std::string& actual_description = seen_after.full_description;
        if (expected_description != actual_description) {
            fail("after " + call + ", describe", expected_description, actual_description);
        }

        // Independently of the model.
        const provider_snapshot after = model.snapshot(false);
        // Checked on the provider itself: the old last line must still sit at its old index.
        expect(seen_after.log_size >= seen_before.log_size &&
                   (seen_before.log_size == 0 ||
                    access::event_log(provider)[seen_before.log_size - 1] == seen_before.last_line),
               "the event log is only appended to");
        // Raising counters is an edit made by the test, not a provider call, so it is exempt from
        // check_monotonic.
        if (call != "raise counters") {
            check_monotonic(before, failures_before, after, failures_after);
        }
        // A refusal must leave the observation equal and count exactly one failure, using
        // saturating_inc. It must also leave a diagnostic that starts with "host.ui_services " and
        // contains " rejected: ".
        if (accepted.has_value() && !*accepted) {
            if (!(seen_after == seen_before)) {
                fail("a refused " + call + " changed the provider",
                     "\n" + dump(seen_before.content) + seen_before.description,
                     "\n" + dump(seen_after.content) + seen_after.description);
            }
            expect(failures_after == saturating_inc(failures_before), "a refusal counts one failure");
            expect(diagnostic_after.rfind("host.ui_services ", 0) == 0 &&
                       diagnostic_after.find(" rejected: ") != std::string::npos,
                   "a refusal leaves its diagnostic");
        }
        // An accepted call other than initialize changes neither failures nor the diagnostic.
        if (accepted.has_value() && *accepted && call != "initialize") {
            expect(failures_after == failures_before && diagnostic_after == diagnostic_before,
                   "an accepted " + call + " leaves failures and the diagnostic");
        }
        // Every new line must carry the host-event prefix. Any new line means last_time rose,
        // unless it was already int_max, and that last_correlation is positive.
        if (seen_after.log_size > seen_before.log_size) {
            for (size_t i = seen_before.log_size; i < seen_after.log_size; ++i) {
                expect(access::event_log(provider)[i].rfind("host-event ", 0) == 0,
                       "a log line starts with host-event");
            }
            expect(after.last_time > before.last_time || before.last_time == int_max,
                   "a recorded event raises the time");
            expect(after.last_correlation > 0, "a recorded event has a positive correlation");
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// A derived provider whose record_host_event makes a further call on the provider, before or after it
// appends the line, as the table of virtual operations allows. Nothing models the nesting; the checks
// are the invariants that hold whatever a derived event recorder does.

void apply_unmodelled(native_ui_host_provider& p, reader& in, int32_t owner, bool& accepted, bool& read_call);

// A provider whose overridden record_host_event may make one further call on itself, before or
// after the base append. The choice and the call are read from the same input as the outer loop.
class reentrant_provider : public native_ui_host_provider {
  public:
    // Holds a reference to the caller's reader, so the reader must outlive the provider.
    reentrant_provider(const vuro::host_provider_config& config, int32_t owner, reader& in)
        : native_ui_host_provider(config, owner), in(in), owner(owner) {}

    // Counts nested calls, so run_reentrant can tell whether a step nested and skip its refusal
    // checks.
    int nested_calls = 0;

    void record_host_event(const std::string& category, const std::string& subject, const std::string& state,
                           const std::string& detail, int32_t time, int32_t correlation,
                           int32_t latency) override {
        // Only the outermost event reads a choice. Inside a nested call the pick is 255, so
        // nesting goes at most one level deep.
        const uint8_t pick = depth == 0 ? in.byte() : 255;
        // Nesting is chosen for picks 0 to 95, about 3 times in 8. The low bit then places the
        // call before the appended line (even) or after it (odd).
        const bool nest = pick < 96;
        if (nest && (pick & 1) == 0) {
            run_nested();
        }
        native_ui_host_provider::record_host_event(category, subject, state, detail, time, correlation,
                                                   latency);
        if (nest && (pick & 1) == 1) {
            run_nested();
        }
    }

  private:
    // depth stays raised for the whole nested call, so events recorded by that call do not nest
    // again.
    void run_nested() {
        ++depth;
        ++nested_calls;
        // The nested call's result and kind are discarded; only nested_calls tells the outer loop
        // that it happened.
        bool accepted = false;
        bool read_call = false;
        apply_unmodelled(*this, in, owner, accepted, read_call);
        --depth;
    }

    reader& in;
    int32_t owner;
    int depth = 0;
};

// Decodes one provider call and makes it with no model. The boolean result goes to accepted, and
// read_call says whether the call was read_clipboard. The 25 cases follow run_provider's decoding;
// 3 and 6 share a branch, as do 12 and 13, and 24 is always a teardown.
void apply_unmodelled(native_ui_host_provider& p, reader& in, int32_t owner, bool& accepted,
                      bool& read_call) {
    const uint8_t op = in.byte();
    // accepted is not reset here. record_host_event sets it to true, and read_clipboard leaves it
    // as the caller passed it.
    read_call = false;
    switch (op % 25) {
    case 0: {
        const bool available = (in.byte() & 7) != 0;
        const bool partial = (in.byte() & 7) == 0;
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        // The last argument is read inside the call. Every other argument is read in a statement
        // before it, so the order of reads is fixed.
        accepted = p.initialize(available, partial, thread, time, in.number());
        break;
    }
    case 1: {
        const std::string category = in.text();
        const std::string subject = in.text();
        const std::string state = in.text();
        const std::string detail = in.text();
        const int32_t time = in.number();
        const int32_t correlation = in.number();
        p.record_host_event(category, subject, state, detail, time, correlation, in.number());
        accepted = true;
        break;
    }
    case 2: {
        const std::string window = in.text();
        const std::string event = in.text();
        const int32_t time = in.number();
        const int32_t correlation = in.number();
        accepted = p.record_window_event(window, event, time, correlation, decode_thread(in, owner));
        break;
    }
    case 3:
    case 6: {
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        const int32_t correlation = in.number();
        // Op 3 begins a batch and op 6 commits one, with the same argument layout.
        accepted = op % 25 == 3 ? p.begin_accessibility_batch(thread, time, correlation)
                                : p.commit_accessibility_batch(thread, time, correlation);
        break;
    }
    case 4:
    case 5: {
        const std::string id = in.text();
        const int32_t generation = in.number();
        const std::string role = in.text();
        const std::string name = in.text();
        accepted = p.update_accessibility_node(id, generation, role, name, decode_thread(in, owner));
        break;
    }
    case 7: {
        const std::string id = in.text();
        const int32_t generation = in.number();
        const std::string what = in.text();
        const bool reenter = (in.byte() & 3) == 0;
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.perform_accessibility_action(id, generation, what, reenter, thread, time, in.number());
        break;
    }
    case 8:
    case 9: {
        const std::string window = in.text();
        const std::string preedit = in.text();
        std::vector<int32_t> g(10);
        for (int32_t& value : g)
            value = in.number();
        const std::string purpose = in.text();
        const std::string hints = in.text();
        const bool dead_key = in.flag();
        const bool keyboard = in.flag();
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.begin_text_input(window, preedit, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8],
                                      g[9], purpose, hints, dead_key, keyboard, thread, time, in.number());
        break;
    }
    case 10: {
        const std::string window = in.text();
        const std::string text = in.text();
        const int32_t start = in.number();
        const int32_t length = in.number();
        const int32_t before = in.number();
        const int32_t after = in.number();
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted =
            p.update_surrounding_text(window, text, start, length, before, after, thread, time, in.number());
        break;
    }
    case 11: {
        const std::string window = in.text();
        const std::string text = in.text();
        const int32_t start = in.number();
        const int32_t length = in.number();
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.commit_text_input(window, text, start, length, thread, time, in.number());
        break;
    }
    case 12:
    case 13: {
        const std::string first = in.text();
        const std::string second = in.text();
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        const int32_t correlation = in.number();
        // Op 12 cancels text input with a window and a detail; op 13 transfers focus from the
        // first text to the second.
        accepted = op % 25 == 12 ? p.cancel_text_input(first, second, thread, time, correlation)
                                 : p.transfer_text_focus(first, second, thread, time, correlation);
        break;
    }
    case 14: {
        const bool requested = in.flag();
        const bool visible = in.flag();
        const std::string text = in.text();
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.set_virtual_keyboard_state(requested, visible, text, thread, time, in.number());
        break;
    }
    case 15:
    case 16: {
        const std::string owner_name = in.text();
        const std::string format = in.text();
        const std::string data = in.text();
        const bool delayed = in.flag();
        const bool permission = (in.byte() & 7) != 0;
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.set_clipboard(owner_name, format, data, delayed, permission, thread, time, in.number());
        break;
    }
    case 17: {
        const std::string owner_name = in.text();
        const std::string data = in.text();
        const bool permission = (in.byte() & 7) != 0;
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.materialize_clipboard(owner_name, data, permission, thread, time, in.number());
        break;
    }
    case 18: {
        const std::string format = in.text();
        const bool permission = (in.byte() & 7) != 0;
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        // The read's value is ignored; run_reentrant judges a read by whether the log grew.
        p.read_clipboard(format, permission, thread, time, in.number());
        read_call = true;
        break;
    }
    case 19:
    case 20: {
        const host_display_record display = decode_display(in);
        accepted = p.publish_display(display, decode_thread(in, owner));
        break;
    }
    case 21: {
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.commit_display_topology(thread, time, in.number());
        break;
    }
    case 22: {
        const bool suspended = in.flag();
        const std::string detail = in.text();
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.transition_session(suspended, detail, thread, time, in.number());
        break;
    }
    case 23: {
        // Unlike run_provider, case 23 always reports a loss and reads a reason; teardown comes
        // from the default case.
        const std::string reason = in.text();
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.report_provider_loss(reason, thread, time, in.number());
        break;
    }
    default: {
        const int32_t thread = decode_thread(in, owner);
        const int32_t time = in.number();
        accepted = p.teardown(thread, time, in.number());
        break;
    }
    }
}

// The number after `key` in the description, looked for after the provider name.
int64_t described_number(const std::string& description, const std::string& key) {
    // Looks for "; key=" only after the last "; owner-thread=" field, then parses from just after
    // the "=". The 3 counts "; " and "=", so key "events" skips 9 characters past the match.
    const size_t at = description.find("; " + key + "=", description.rfind("; owner-thread="));
    expect(at != std::string::npos, "the description holds " + key);
    return std::stoll(description.substr(at + key.size() + 3));
}

// Every line of the log, in place: numbered from 1 in order, times rising (or held at the largest
// value), positive correlations.
void check_log_lines(const std::vector<std::string>& log, size_t from) {
    // Numbering is checked for every line. Times and correlations are checked only for lines from
    // index `from` on, and for the line just before them.
    int64_t previous_time = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string& line = log[i];
        // Each line must begin "host-event N: time=", with N its 1-based position.
        const std::string head = "host-event " + std::to_string(i + 1) + ": time=";
        if (line.rfind(head, 0) != 0) {
            fail("log line " + std::to_string(i) + " number", head, shorten(line));
        }
        const size_t correlation_at = line.find("; correlation=", head.size());
        const size_t category_at = line.find("; category=", correlation_at);
        expect(correlation_at != std::string::npos && category_at != std::string::npos,
               "a log line's fields");
        const int64_t time = std::stoll(line.substr(head.size(), correlation_at - head.size()));
        // 14 is the length of "; correlation=".
        const int64_t correlation =
            std::stoll(line.substr(correlation_at + 14, category_at - correlation_at - 14));
        if (i >= from || i + 1 == from) {
            // The first line has no predecessor. Every later line must have a time above the
            // previous line's, or sit at int_max.
            expect(i == 0 || time > previous_time || time == int_max, "log times rise: " + shorten(line));
            expect(correlation > 0, "log correlations are positive: " + shorten(line));
        }
        previous_time = time;
    }
}

// Runs up to 48 unmodelled calls on a reentrant provider built from the default config, and checks
// only invariants after each. These cover monotonic fields, torn-down being final, refusal effects
// when nothing nested, and counts in the description, next_sequence and allocations agreeing with
// the log and tables.
void run_reentrant(reader& in) {
    vuro::host_provider_config config = vuro::make_config();
    // The same XOR scheme as run_provider: a zero byte enables every capability.
    const uint8_t flags = in.byte() ^ 0x7f;
    config.capabilities = {(flags & 1) != 0,  (flags & 2) != 0,  (flags & 4) != 0, (flags & 8) != 0,
                           (flags & 16) != 0, (flags & 32) != 0, (flags & 64) != 0};
    const int32_t owner = vuro::owner_thread_id;
    reentrant_provider provider(config, owner, in);

    for (int step = 0; step < 48 && !in.done(); ++step) {
        // Both snapshots come from the provider, with no model behind them.
        const provider_snapshot before = access::snapshot(provider);
        const int32_t failures_before = access::failures(provider);
        const std::string diagnostic_before = access::diagnostic(provider);
        const int nested_before = provider.nested_calls;
        bool accepted = false;
        bool read_call = false;
        apply_unmodelled(provider, in, owner, accepted, read_call);
        const provider_snapshot after = access::snapshot(provider);
        const int32_t failures_after = access::failures(provider);
        const std::string diagnostic_after = access::diagnostic(provider);
        const std::string description = provider.describe();

        check_monotonic(before, failures_before, after, failures_after);
        // Here torn-down is final, a stronger rule than check_monotonic's.
        if (before.state == "torn-down") {
            expect(after.state == "torn-down", "torn-down is final");
        }
        if (after.state == "torn-down") {
            expect(!after.composition_active && after.batch_state == 0,
                   "a torn-down provider composes nothing");
        }
        // A call that answered false without recording anything is a refusal; only the initialisation
        // that moves out of "new" refuses with an effect.
        const bool refused = read_call ? after.event_log.size() == before.event_log.size() : !accepted;
        // Refusal effects are checked only when no nested call ran in this step. Steps that start
        // in new are skipped, because an initialize from new may refuse with an effect.
        if (refused && provider.nested_calls == nested_before && before.state != "new") {
            if (!(after == before)) {
                fail("a refusal changed the provider", "\n" + dump(before), "\n" + dump(after));
            }
            expect(failures_after == saturating_inc(failures_before), "a refusal counts one failure");
        }
        // An accepted call keeps failures unchanged, and its diagnostic may change only along with
        // the state.
        if (!refused && provider.nested_calls == nested_before) {
            expect(failures_after == failures_before &&
                       (diagnostic_after == diagnostic_before || after.state != before.state),
                   "an accepted call leaves failures and the diagnostic");
        }
        // The figures agree with the log and the tables.
        const int64_t lines = static_cast<int64_t>(after.event_log.size());
        // Each line takes one sequence number. So next_sequence is the line count plus one, and
        // the description's sequence equals the line count.
        expect(after.next_sequence - 1 == lines, "next_sequence - 1 is the number of log lines");
        expect(described_number(description, "sequence") == lines &&
                   described_number(description, "events") == lines,
               "the description counts the log");
        // Allocations count one per log line, four per node row and eleven per display row: 3
        // lines, 1 node and 2 displays give 3 + 4 + 22 = 29.
        expect(after.allocations == lines + 4 * static_cast<int64_t>(after.node_ids.size()) +
                                        11 * static_cast<int64_t>(after.display_ids.size()),
               "allocations count the log lines and the new rows");
        expect(described_number(description, "failures") == failures_after, "the description's failures");
        // Only this step's new lines, plus the last old one, have their times and correlations
        // checked.
        check_log_lines(after.event_log, before.event_log.size());
        // Each node id must be found at its own row and occur first there, which makes the ids
        // unique.
        for (size_t row = 0; row < after.node_ids.size(); ++row) {
            expect(provider.find_accessibility_node(after.node_ids[row]) == static_cast<int32_t>(row) &&
                       std::find(after.node_ids.begin(), after.node_ids.end(), after.node_ids[row]) ==
                           after.node_ids.begin() + static_cast<std::ptrdiff_t>(row),
                   "node ids are unique and found at their rows");
            expect(after.node_generations[row] > 0 && !after.node_roles[row].empty() &&
                       !after.node_names[row].empty(),
                   "nodes have a positive generation, a role and a name");
        }
        for (size_t row = 0; row < after.display_ids.size(); ++row) {
            expect(provider.find_display(after.display_ids[row]) == static_cast<int32_t>(row),
                   "display ids are unique and found at their rows");
        }
    }
}

} // namespace
} // namespace vuro::fuzz

// The first byte modulo 4 picks one subject for the whole input: 1 runs run_reentrant, 2 runs
// run_buffer, 3 runs run_machine, and 0 runs the modelled provider.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vuro::fuzz;
    reader in{data, size};
    switch (in.byte() % 4) {
    case 1:
        run_reentrant(in);
        break;
    case 2:
        run_buffer(in);
        break;
    case 3:
        run_machine(in);
        break;
    default:
        run_provider(in);
        break;
    }
    return 0;
}

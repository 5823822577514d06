/*
 * Keeps the provider's append-only host-event log and renders its one-line summary.
 * record_host_event is the one place that numbers events, raises times, fills in correlation ids
 * and moves the latency, allocation and sequence counters. host_event_at reads a stored line back,
 * and describe joins the provider's state into a single line in the order the header documents.
 */
#include "foundation/format.h"
#include "host/native_ui_host_provider.h"
#include "host/provider_detail.h"

#include <limits>
#include <string>

namespace vuro {

namespace {

std::string count_text(size_t count) {
    return std::to_string(count);
}

} // namespace

void native_ui_host_provider::record_host_event(const std::string& category, const std::string& subject,
                                                const std::string& state, const std::string& detail,
                                                int32_t time, int32_t correlation, int32_t latency) {
    // Times never go backwards and every event has a positive correlation id; at the end of the int32
    // range both stay at the largest value.
    if (time <= last_time) {
        // With last_time = 100, a call with time 100 or 40 stores 101, while a later time is kept
        // as given.
        time = host_detail::saturating_add(last_time, 1);
    }
    if (correlation <= 0) {
        // With last_correlation = 7, a correlation of 0 becomes 8. A positive value is kept even
        // when it is smaller than the last one.
        correlation = host_detail::saturating_add(last_correlation, 1);
    }
    // The number shown is next_sequence before it advances, so the first event is "host-event 1".
    const std::string head = format_placeholders(
        "host-event {0}: time={1}; correlation={2}; category={3}",
        {std::to_string(next_sequence), std::to_string(time), std::to_string(correlation), category});
    const std::string tail =
        format_placeholders("subject={0}; state={1}; detail={2}", {subject, state, detail});
    // The line is appended before any figure moves, so a failed append leaves the provider as it was.
    event_log.push_back(format_placeholders("{0}; {1}", {head, tail}));
    // Only the largest latency seen is kept.
    if (latency > max_latency_us) {
        max_latency_us = latency;
    }
    count_allocations(1);
    // The flag is set only when this event took the largest number. Because the saturating add
    // then leaves next_sequence unchanged, describe can tell whether that number was already used.
    sequence_exhausted = next_sequence == std::numeric_limits<int32_t>::max();
    next_sequence = host_detail::saturating_add(next_sequence, 1);
    last_time = time;
    last_correlation = correlation;
}

std::string native_ui_host_provider::host_event_at(int32_t index) {
    // A negative or past-the-end index returns an empty string rather than failing.
    if (index < 0 || static_cast<size_t>(index) >= event_log.size()) {
        return "";
    }
    return event_log[static_cast<size_t>(index)];
}

std::string native_ui_host_provider::describe() {
    // next_sequence is normally one past the last event, so with no events this reports 0; once
    // exhausted, next_sequence is itself the last event's number.
    const int32_t last_sequence = sequence_exhausted ? next_sequence : next_sequence - 1;
    const std::string l1 =
        format_placeholders("native-ui-host-provider: schema={0}; version={1}; provider={2}; state={3}",
                            {schema_id, std::to_string(schema_version), provider_name, state});
    const std::string l2 =
        format_placeholders("owner-thread={0}; sequence={1}; timestamp={2}; correlation={3}",
                            {std::to_string(owner_thread), std::to_string(last_sequence),
                             std::to_string(last_time), std::to_string(last_correlation)});
    const std::string l3 =
        format_placeholders("events={0}; nodes={1}; displays={2}; topology={3}",
                            {count_text(event_log.size()), count_text(node_ids.size()),
                             count_text(display_ids.size()), std::to_string(topology_revision)});
    const std::string l4 =
        format_placeholders("session={0}; composition={1}; keyboard-requested={2}; keyboard-visible={3}",
                            {session_state, format_bool(composition_active), format_bool(keyboard_requested),
                             format_bool(keyboard_visible)});
    const std::string l5 =
        format_placeholders("clipboard-format={0}; failures={1}; allocations={2}; max-latency-us={3}",
                            {clipboard_format, std::to_string(failures), std::to_string(allocations),
                             std::to_string(max_latency_us)});
    // The parts join in the order l1, l2, l3, l4, l5, with the diagnostic last.
    const std::string a = format_placeholders("{0}; {1}", {l1, l2});
    const std::string b = format_placeholders("{0}; diagnostic={1}", {l5, diagnostic});
    return format_placeholders("{0}; {1}; {2}; {3}", {a, l3, l4, b});
}

} // namespace vuro

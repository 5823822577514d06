/*
 * Validates displays and stores them in the provider's parallel-column display table, commits that
 * table as numbered topology revisions, and handles session transitions and window events.
 * publish_display passes check_service and the geometry check, then appends a new row or
 * overwrites the row found by id; nothing is logged until commit_display_topology. That commit
 * needs at least one display and exactly one primary, raises topology_revision and then logs one
 * event. transition_session toggles session_state between "active" and "suspended". Refusals go
 * through reject and accepted effects through record_host_event.
 */
#include "foundation/format.h"
#include "host/native_ui_host_provider.h"
#include "host/provider_detail.h"

#include <limits>
#include <string>

namespace vuro {

std::string check_display_geometry(const host_display_record& display) {
    // Every size and the scale must be positive, while x, y, work_x and work_y may take any value,
    // so a display left of or above the origin is accepted.
    if (display.id.empty() || display.width <= 0 || display.height <= 0 || display.work_width <= 0 ||
        display.work_height <= 0 || display.scale <= 0) {
        return "invalid-display-geometry";
    }
    // Widening before the add keeps the edge exact: x = 2147483000 with width = 1000 gives right =
    // 2147484000, which would overflow in int32.
    const int64_t right = static_cast<int64_t>(display.x) + display.width;
    const int64_t bottom = static_cast<int64_t>(display.y) + display.height;
    const int64_t work_right = static_cast<int64_t>(display.work_x) + display.work_width;
    const int64_t work_bottom = static_cast<int64_t>(display.work_y) + display.work_height;
    // The work area must lie inside the display, and shared edges are allowed. With x = 0 and
    // width = 1920, work_x = 0 with work_width = 1920 passes, but work_x = 10 with work_width =
    // 1920 gives work_right = 1930 > 1920 and is refused.
    if (display.work_x < display.x || display.work_y < display.y || work_right > right ||
        work_bottom > bottom) {
        return "work-area-outside-display";
    }
    return "ok";
}

// Scans from row 0 by exact id and returns the first match, or -1 for an absent id or an empty
// table. publish_display appends only ids this finds no row for, so each id occupies one row.
int32_t native_ui_host_provider::find_display(const std::string& display_id) {
    for (size_t row = 0; row < display_ids.size(); ++row) {
        if (display_ids[row] == display_id) {
            return static_cast<int32_t>(row);
        }
    }
    return -1;
}

bool native_ui_host_provider::publish_display(const host_display_record& display, int32_t thread) {
    if (!check_service(thread, "display-topology")) {
        return false;
    }
    // The geometry is checked only after the service precondition, so a provider that is not ready
    // reports its state rather than a geometry verdict.
    const std::string verdict = check_display_geometry(display);
    if (verdict != "ok") {
        return reject("display-publish", verdict);
    }
    const int32_t row = find_display(display.id);
    // A row outside the table (possible only from a derived find) counts as no row.
    if (row < 0 || static_cast<size_t>(row) >= display_ids.size()) {
        // A new id adds a row to every column at once.
        append_display(display);
    } else {
        // An overwrite replaces the primary flag too, so moving the primary role needs both
        // displays republished before a commit that counts exactly one.
        overwrite_display(row, display);
    }
    return true;
}

bool native_ui_host_provider::commit_display_topology(int32_t thread, int32_t time, int32_t correlation) {
    if (!check_service(thread, "display-topology")) {
        return false;
    }
    // An empty table gets its own reason instead of "primary-count=0".
    if (display_ids.empty()) {
        return reject("display-topology", "no-displays");
    }
    size_t primaries = 0;
    for (const bool primary : display_primary) {
        primaries += primary ? 1 : 0;
    }
    // Zero or several primaries are refused with the count. For example, two displays published
    // with primary = true give "primary-count=2", and the revision stays unchanged.
    if (primaries != 1) {
        return reject("display-topology",
                      format_placeholders("primary-count={0}", {std::to_string(primaries)}));
    }
    // Every accepted commit must get a revision of its own; at the end of the int32 range there is none.
    if (topology_revision == std::numeric_limits<int32_t>::max()) {
        return reject("display-topology", "revision-exhausted");
    }
    topology_revision += 1;
    // The first commit of two displays logs "revision=1; displays=2", and its latency of 2 feeds
    // max_latency_us.
    record_host_event("display", "topology", "changed",
                      format_placeholders("revision={0}; displays={1}", {std::to_string(topology_revision),
                                                                         std::to_string(display_ids.size())}),
                      time, correlation, 2);
    return true;
}

bool native_ui_host_provider::transition_session(bool suspended, const std::string& detail, int32_t thread,
                                                 int32_t time, int32_t correlation) {
    if (!check_service(thread, "session-lifecycle")) {
        return false;
    }
    const std::string next = suspended ? "suspended" : "active";
    // The initial state is "active", so a first call with suspended = false is refused as
    // "duplicate-state=active"; each logged session event is therefore a real change.
    if (next == session_state) {
        return reject("session-transition", format_placeholders("duplicate-state={0}", {next}));
    }
    session_state = next;
    // The subject is always "application", and the new state word becomes the log line's state.
    record_host_event("session", "application", next, detail, time, correlation, 1);
    return true;
}

bool native_ui_host_provider::record_window_event(const std::string& window_id, const std::string& event,
                                                  int32_t time, int32_t correlation, int32_t thread) {
    // Window events bypass check_service because no capability is needed, so the refusal carries
    // one combined reason instead of the state or thread details.
    if (state != "ready" || thread != owner_thread || window_id.empty()) {
        return reject("window-event", "invalid-state-thread-or-window");
    }
    // The caller's event name becomes the log line's state, and the detail is fixed.
    record_host_event("window", window_id, event, "correlated-window-runtime-event", time, correlation, 0);
    return true;
}

void native_ui_host_provider::append_display(const host_display_record& display) {
    // Copying the id before any column grows means a failed copy leaves the table untouched.
    std::string id = display.id;
    // All eleven columns reserve before any push_back, so the appends that follow cannot fail
    // partway.
    host_detail::reserve_one_more(display_ids);
    host_detail::reserve_one_more(display_x);
    host_detail::reserve_one_more(display_y);
    host_detail::reserve_one_more(display_width);
    host_detail::reserve_one_more(display_height);
    host_detail::reserve_one_more(display_work_x);
    host_detail::reserve_one_more(display_work_y);
    host_detail::reserve_one_more(display_work_width);
    host_detail::reserve_one_more(display_work_height);
    host_detail::reserve_one_more(display_scale);
    host_detail::reserve_one_more(display_primary);
    display_ids.push_back(std::move(id));
    display_x.push_back(display.x);
    display_y.push_back(display.y);
    display_width.push_back(display.width);
    display_height.push_back(display.height);
    display_work_x.push_back(display.work_x);
    display_work_y.push_back(display.work_y);
    display_work_width.push_back(display.work_width);
    display_work_height.push_back(display.work_height);
    display_scale.push_back(display.scale);
    display_primary.push_back(display.primary);
    // Eleven counts one new element in each column.
    count_allocations(11);
}

// Expects a row that find_display returned for this id. The id column is left alone, because the
// row was found by that same id.
void native_ui_host_provider::overwrite_display(int32_t row, const host_display_record& display) {
    const size_t at = static_cast<size_t>(row);
    display_x[at] = display.x;
    display_y[at] = display.y;
    display_width[at] = display.width;
    display_height[at] = display.height;
    display_work_x[at] = display.work_x;
    display_work_y[at] = display.work_y;
    display_work_width[at] = display.work_width;
    display_work_height[at] = display.work_height;
    display_scale[at] = display.scale;
    display_primary[at] = display.primary;
}

} // namespace vuro

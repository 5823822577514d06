/*
 * Keeps accessibility nodes in parallel vectors of ids, generations, roles and names, with
 * node_rows mapping an id to its row, and passes every entry point through check_service first.
 * Updates are taken only inside a batch; batches cannot nest. Each batch boundary and each action
 * performed is recorded as a host event. An action must give a node's id with its current
 * generation, and is refused while another action is being recorded.
 */
#include "foundation/format.h"
#include "host/native_ui_host_provider.h"
#include "host/provider_detail.h"

#include <string>
#include <utility>

namespace vuro {

namespace {

// Clears the action guard however the recording of an action ends, an exception included, so that a
// failed recording does not block every later action.
class action_guard {
  public:
    explicit action_guard(bool& flag) : flag(flag) { flag = true; }
    ~action_guard() { flag = false; }
    action_guard(const action_guard&) = delete;
    action_guard& operator=(const action_guard&) = delete;

  private:
    bool& flag;
};

} // namespace

// A row is a position shared by all four vectors; an unknown id gives -1.
int32_t native_ui_host_provider::find_accessibility_node(const std::string& node_id) {
    const auto found = node_rows.find(node_id);
    return found == node_rows.end() ? -1 : found->second;
}

bool native_ui_host_provider::begin_accessibility_batch(int32_t thread, int32_t time, int32_t correlation) {
    if (!check_service(thread, "accessibility")) {
        return false;
    }
    // batch_state 0 means no batch is open and 1 means one is.
    if (batch_state != 0) {
        return reject("accessibility-batch", "nested-batch");
    }
    batch_state = 1;
    record_host_event("accessibility", "tree", "batch-begin", "updates-hidden-until-commit", time,
                      correlation, 0);
    return true;
}

bool native_ui_host_provider::update_accessibility_node(const std::string& node_id, int32_t generation,
                                                        const std::string& role, const std::string& name,
                                                        int32_t thread) {
    if (!check_service(thread, "accessibility")) {
        return false;
    }
    if (batch_state == 0 || node_id.empty() || generation <= 0 || role.empty() || name.empty()) {
        return reject("accessibility-update", "invalid-batch-node-role-or-name");
    }
    const int32_t row = find_accessibility_node(node_id);
    // A row outside the table (possible only from a derived find) counts as no row.
    if (row < 0 || static_cast<size_t>(row) >= node_ids.size()) {
        append_accessibility_node(node_id, generation, role, name);
        return true;
    }
    const size_t at = static_cast<size_t>(row);
    // Equal or newer generations overwrite the row; with 3 stored, an update at 2 is refused while
    // 3 or 4 replaces role and name.
    if (generation < node_generations[at]) {
        return reject("accessibility-update", "stale-generation");
    }
    // Copies first, so a copy that fails leaves the row as it was instead of a newer generation with the
    // old role or name.
    std::string new_role = role;
    std::string new_name = name;
    node_generations[at] = generation;
    node_roles[at] = std::move(new_role);
    node_names[at] = std::move(new_name);
    return true;
}

bool native_ui_host_provider::commit_accessibility_batch(int32_t thread, int32_t time, int32_t correlation) {
    if (!check_service(thread, "accessibility")) {
        return false;
    }
    if (batch_state == 0) {
        return reject("accessibility-batch", "no-active-batch");
    }
    batch_state = 0;
    // The count covers every row in the table, not only those changed in this batch.
    record_host_event("accessibility", "tree", "batch-commit",
                      format_placeholders("nodes={0}", {std::to_string(node_ids.size())}), time, correlation,
                      1);
    return true;
}

bool native_ui_host_provider::perform_accessibility_action(const std::string& node_id, int32_t generation,
                                                           const std::string& action, bool would_reenter,
                                                           int32_t thread, int32_t time,
                                                           int32_t correlation) {
    if (!check_service(thread, "accessibility")) {
        return false;
    }
    if (action_in_progress) {
        return reject("accessibility-action", "reentrant-or-unavailable");
    }
    const int32_t row = find_accessibility_node(node_id);
    // Only the exact stored generation is accepted: with 3 stored, both 2 and 4 are refused.
    if (row < 0 || static_cast<size_t>(row) >= node_ids.size() ||
        generation != node_generations[static_cast<size_t>(row)]) {
        return reject("accessibility-action", "stale-or-missing-node-identity");
    }
    action_guard guard(action_in_progress);
    if (would_reenter) {
        // The flag is cleared before reject runs; the guard's destructor clears it again on
        // return.
        action_in_progress = false;
        return reject("accessibility-action", "callback-reentrancy-blocked");
    }
    // Recording happens with the flag set, so an action requested during it is refused as
    // reentrant.
    record_host_event("accessibility", node_id, "action", action, time, correlation, 2);
    return true;
}

void native_ui_host_provider::append_accessibility_node(const std::string& node_id, int32_t generation,
                                                        const std::string& role, const std::string& name) {
    std::string id_copy = node_id;
    std::string role_copy = role;
    std::string name_copy = name;
    host_detail::reserve_one_more(node_ids);
    host_detail::reserve_one_more(node_generations);
    host_detail::reserve_one_more(node_roles);
    host_detail::reserve_one_more(node_names);
    // The new row's index is the size before the pushes below, which make that index valid in all
    // four vectors.
    node_rows.emplace(node_id, static_cast<int32_t>(node_ids.size()));
    node_ids.push_back(std::move(id_copy));
    node_generations.push_back(generation);
    node_roles.push_back(std::move(role_copy));
    node_names.push_back(std::move(name_copy));
    count_allocations(4);
}

} // namespace vuro

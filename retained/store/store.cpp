/*
 * Runs the lifecycle and the counters of a retained resource store. set_initial_state resets every
 * table, counter and the revision, and issues a new token. close empties the tables and moves the
 * revision on. check_admission_allowed and revision_is_current decide whether an admission may
 * start and whether a prepared handle still matches. After a commit, count_committed_admission
 * adds that admission's work to the running totals. The getters report each 64-bit counter clamped
 * to int32 through saturate_to_int32.
 */
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"
#include "retained/records/saturating.h"

#include <limits>
#include <string>
#include <utility>

namespace vuro {

namespace {

// The ceiling for the revision; both check_admission_allowed and advance_revision stop here.
constexpr int32_t largest_revision = std::numeric_limits<int32_t>::max();

// Shared by count_committed_admission for each of its totals, including the probe total kept
// inside the index.
void add_to_counter(int64_t& counter, int64_t amount) {
    counter = saturating_add(counter, amount);
}

} // namespace

void retained_resource_store::set_initial_state(std::string surface_name) {
    // A new token object means handles prepared before the reset hold a different token, so they
    // no longer denote this store.
    token = std::make_shared<store_token>();
    surface = std::move(surface_name);
    state = "open";
    revision = 0;
    paints = {};
    images = {};
    glyphs = {};
    clips = {};
    transforms = {};
    // The index is rebuilt with index_bucket_count buckets here, whereas close only clears it.
    index = id_index(index_bucket_count);
    owners = {};
    commands = {};
    command_counter = 0;
    payload_byte_counter = 0;
    validation_counter = 0;
    explicit_comparison_counter = 0;
    payload_comparison_counter = 0;
    admission_counter = 0;
    // The tables are reset even for a rejected name; an invalid store then refuses every
    // admission, because check_admission_allowed accepts only "open".
    if (surface.empty() || surface.size() > max_surface_bytes) {
        state = "invalid";
    }
}

std::string retained_resource_store::get_surface() {
    return surface;
}

std::string retained_resource_store::get_state() {
    return state;
}

int32_t retained_resource_store::get_revision() {
    return revision;
}

int32_t retained_resource_store::get_owner_count() {
    // This counts owner_id entries, which during a bind can be one more than the owner rows every
    // column holds.
    return count_sizes_saturated({owners.owner_id.size()});
}

int32_t retained_resource_store::get_command_count() {
    return saturate_to_int32(command_counter);
}

int32_t retained_resource_store::get_payload_bytes() {
    return saturate_to_int32(payload_byte_counter);
}

int32_t retained_resource_store::get_validation_count() {
    return saturate_to_int32(validation_counter);
}

int32_t retained_resource_store::get_explicit_comparison_count() {
    return saturate_to_int32(explicit_comparison_counter);
}

int32_t retained_resource_store::get_payload_comparison_count() {
    return saturate_to_int32(payload_comparison_counter);
}

int32_t retained_resource_store::get_admission_count() {
    return saturate_to_int32(admission_counter);
}

// Close empties the tables and the index but keeps the surface, the token, the index's 8192 (now empty)
// buckets and its probe total, and the validation, comparison and admission counters.
bool retained_resource_store::close() {
    // A second close returns at once, so it does not advance the revision again.
    if (state == "closed") {
        return true;
    }
    paints = {};
    images = {};
    glyphs = {};
    clips = {};
    transforms = {};
    index.clear();
    owners = {};
    commands = {};
    command_counter = 0;
    payload_byte_counter = 0;
    new_resources.forget();
    state = "closed";
    // At the largest revision no admission can have been prepared against it, so staying there keeps
    // every earlier handle stale without wrapping to a negative revision.
    advance_revision();
    // Close reports success in every case; the result of advance_revision is ignored.
    return true;
}

std::string retained_resource_store::format_summary() {
    // The entry total is the clamped sum of the five resource tables, and the other numbers are
    // clamped the same way the getters clamp them.
    return format_placeholders(
        "retained-resource-store-v1: surface={0}; state={1}; revision={2}; entries={3}; owners={4}; "
        "commands={5}; payload={6}; validations={7}; explicit-comparisons={8}; payload-comparisons={9}; "
        "admissions={10}; rejections=operation-results-only",
        {surface, state, std::to_string(revision), std::to_string(get_entry_count()),
         std::to_string(count_sizes_saturated({owners.owner_id.size()})),
         std::to_string(saturate_to_int32(command_counter)),
         std::to_string(saturate_to_int32(payload_byte_counter)),
         std::to_string(saturate_to_int32(validation_counter)),
         std::to_string(saturate_to_int32(explicit_comparison_counter)),
         std::to_string(saturate_to_int32(payload_comparison_counter)),
         std::to_string(saturate_to_int32(admission_counter))});
}

std::string retained_resource_store::check_admission_allowed() const {
    // An empty result means the admission may go ahead; any other result is the reason it may not.
    // Both "invalid" and "closed" are refused here.
    if (state != "open") {
        return "retained resource store is not open";
    }
    // A commit moves the revision by one; at the largest int32 value it would wrap, and a wrapped
    // revision could make an old prepared handle look current again.
    if (revision == largest_revision) {
        return format_placeholders("retained resource store revision {0} cannot advance",
                                   {std::to_string(revision)});
    }
    return "";
}

bool retained_resource_store::revision_is_current(int32_t expected_revision) const {
    // A handle is also stale while any admission is still being applied. For example, with
    // expected 5, revision 5 and one admission applying, the result is false.
    return expected_revision == revision && admissions_applying == 0;
}

bool retained_resource_store::advance_revision() {
    // Returns false and leaves the revision at the ceiling rather than wrapping it.
    if (revision == largest_revision) {
        return false;
    }
    ++revision;
    return true;
}

// The admission's lookup probes are added to index.probes, the total that get_index_probe_total
// reports.
void retained_resource_store::count_committed_admission(int64_t validations, int64_t explicit_comparisons,
                                                        int64_t payload_comparisons, int64_t lookup_probes) {
    add_to_counter(validation_counter, validations);
    add_to_counter(explicit_comparison_counter, explicit_comparisons);
    add_to_counter(payload_comparison_counter, payload_comparisons);
    add_to_counter(index.probes, lookup_probes);
    add_to_counter(admission_counter, 1);
}

} // namespace vuro

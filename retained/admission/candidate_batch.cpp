// Candidate batches: up to 4096 owner updates prepared together against one staging working set, so
// that later items see what earlier items bring, and committed as one revision.

#include "retained/admission/admission_checks.h"
#include "retained/admission/batch_duplicates.h"
#include "retained/admission/batch_inputs.h"
#include "retained/admission/fetch_item_inputs.h"
#include "retained/admission/prepared_admission.h"
#include "retained/admission/prepared_candidate_batch.h"
#include "retained/admission/staging_bucket_count.h"
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"
#include "retained/records/saturating.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vuro {

namespace {

using item_list = std::vector<std::shared_ptr<prepared_admission>>;

constexpr int32_t smallest_staging_buckets = 64;
constexpr int32_t largest_staging_buckets = 8192;

// Room for everything the batch can stage: one owner key per item, one sequence key per command, and
// every delta resource with its keys (an image two), so that no list or index grows inside the loops.
// A batch of the store's own code counts its duplicate search without keys and keeps its resource keys
// in own_keys; any other batch fills the staging tables' three indexes. The batch's lookups mostly
// miss or find keys that recent items staged, near the heads of their chains, so those indexes walk
// chains instead of writing a slot per key.
void reserve_staging(staging_tables& st, size_t items, size_t commands,
                     const std::vector<resource_delta>& deltas, staged_key_index* own_keys) {
    // A resource key is its id and, for any id under a gigabyte, at most this many bytes of kind,
    // lengths, number and separators; the buffer grows past the room reserved otherwise.
    constexpr size_t key_bytes_beyond_id = 48;
    size_t paints = 0;
    size_t images = 0;
    size_t glyphs = 0;
    size_t clips = 0;
    size_t transforms = 0;
    size_t key_bytes = 0;
    const auto count = [&key_bytes](const auto& list, size_t& total, size_t keys_each) {
        total += list.size();
        for (const auto& resource : list) {
            key_bytes += keys_each * (resource.id.size() + key_bytes_beyond_id);
        }
    };
    for (const resource_delta& delta : deltas) {
        count(delta.paints, paints, 1);
        count(delta.images, images, 2);
        count(delta.glyphs, glyphs, 1);
        count(delta.clips, clips, 1);
        count(delta.transforms, transforms, 1);
    }
    const size_t resource_keys = paints + 2 * images + glyphs + clips + transforms;
    if (own_keys != nullptr) {
        own_keys->reserve(resource_keys, key_bytes);
    } else {
        for (id_index* index : {&st.owner_ids, &st.command_sequences, &st.resource_keys}) {
            index->walk_chains_for_lookups();
        }
        st.owner_ids.reserve(items);
        st.command_sequences.reserve(commands);
        st.resource_keys.reserve(resource_keys);
    }
    st.paints.reserve(paints);
    st.images.reserve(images);
    st.glyphs.reserve(glyphs);
    st.clips.reserve(clips);
    st.transforms.reserve(transforms);
}

// Points a store's lookups and staging of resource keys on one batch's staging tables at the batch's
// own key index, until the preparation ends, however it ends.
class staged_keys_scope {
  public:
    staged_keys_scope(batch_staged_keys& slot, const staging_tables& st, staged_key_index* keys)
        : slot_(slot) {
        if (keys != nullptr) {
            slot_ = {&st, keys};
        }
    }
    staged_keys_scope(const staged_keys_scope&) = delete;
    staged_keys_scope& operator=(const staged_keys_scope&) = delete;
    ~staged_keys_scope() { slot_ = {}; }

  private:
    batch_staged_keys& slot_;
};

// Lends a store's known command identities to one batch commit and takes them back when it ends,
// however it ends.
class known_identities_scope {
  public:
    explicit known_identities_scope(known_command_identities& known) : known_(known) {}
    known_identities_scope(const known_identities_scope&) = delete;
    known_identities_scope& operator=(const known_identities_scope&) = delete;
    ~known_identities_scope() {
        known_.commands = nullptr;
        known_.identities.clear();
    }

    // The commands of one rebuilt binding, whose identities are those the item recorded.
    void cover(const std::vector<command_descriptor>& commands, const prepared_admission& item) const {
        known_.commands = commands.data();
        known_.identities.clear();
        const size_t count = std::min(commands.size(), item.command_identity_count());
        for (size_t k = 0; k < count; ++k) {
            known_.identities.push_back(item.command_identity(k));
        }
    }

  private:
    known_command_identities& known_;
};

} // namespace

int32_t staging_bucket_count(int64_t items, int64_t commands, int64_t entries) {
    const int64_t wanted = saturating_add(saturating_add(items, commands), saturating_add(entries, entries));
    int32_t buckets = smallest_staging_buckets;
    while (buckets < largest_staging_buckets && buckets < wanted) {
        buckets *= 2;
    }
    return buckets;
}

std::shared_ptr<prepared_candidate_batch>
retained_resource_store::prepare_candidate_batch(const std::vector<fragment_descriptor>& fragments,
                                                 const std::vector<resource_delta>& deltas,
                                                 int32_t expected_revision) {
    item_list items;
    const auto handle = [&](const staging_tables& st, bool ok, std::string message) {
        return std::make_shared<prepared_candidate_batch>(token, expected_revision, ok, std::move(message),
                                                          std::move(items), st.sum_probes(), st.tally_a,
                                                          st.tally_b);
    };

    const staging_tables placeholder(1);
    if (std::string closed = check_admission_allowed(); !closed.empty()) {
        return handle(placeholder, false, std::move(closed));
    }
    if (!revision_is_current(expected_revision)) {
        return handle(placeholder, false, stale_revision(expected_revision, revision));
    }
    const size_t n = fragments.size();
    if (n == 0 || static_cast<int64_t>(n) > max_batch_items || deltas.size() != n) {
        return handle(placeholder, false,
                      "retained resource candidate batch requires 1..4096 parallel fragment/delta items");
    }
    int64_t command_total = 0;
    int64_t entry_total = 0;
    for (size_t k = 0; k < n; ++k) {
        command_total += static_cast<int64_t>(fragments[k].commands.size());
        entry_total += resource_delta::count_entries(deltas[k]);
        if (command_total > max_batch_commands || entry_total > max_batch_delta_entries) {
            return handle(placeholder, false,
                          "retained resource candidate batch exceeds 65536 commands or delta entries");
        }
    }

    // A store of this class itself runs its own preflight, which only reads the records, on the
    // caller's records instead of on copies of them, and keeps no copies of the commands in the
    // results, which only this code reads (the handles record identities and rows, and staging reads
    // the new resources). Nothing reads its owner and sequence indexes but for their probes, so the
    // duplicate search only counts them, and its resource keys only through the store's own lookups, so
    // they are kept in an index of the batch's own with the same answers and probe counts. A derived
    // store's preflight_owner gets its copies and the filled indexes. Either way stage_admission gets
    // the whole result after the item's handle is made.
    const bool own_code_only = typeid(*this) == typeid(retained_resource_store);
    const batch_inputs inputs(fragments, deltas, own_code_only);
    staging_tables st(staging_bucket_count(static_cast<int64_t>(n), command_total, entry_total));
    std::optional<staged_key_index> own_keys;
    if (own_code_only) {
        own_keys.emplace(st.resource_keys.bucket_count);
    }
    staged_key_index* const batch_keys = own_keys ? &*own_keys : nullptr;
    reserve_staging(st, n, static_cast<size_t>(command_total), inputs.deltas, batch_keys);
    const staged_keys_scope keys_scope(staged_keys, st, batch_keys);
    if (std::string duplicate = own_code_only ? count_batch_duplicates(inputs.fragments, st)
                                              : find_batch_duplicates(inputs.fragments, st);
        !duplicate.empty()) {
        return handle(st, false, std::move(duplicate));
    }
    items.reserve(n);
    // The own code's items are preflighted into one result, whose lists keep their room from item to item.
    preflight_result pf;
    for (size_t k = 0; k < n; ++k) {
        if (k + 1 < n) {
            fetch_item_inputs(inputs.fragments[k + 1], inputs.deltas[k + 1]);
        }
        int32_t owner_row = -1;
        if (own_code_only) {
            owner_row = preflight_owner_in_place(pf, inputs.fragments[k], inputs.deltas[k], expected_revision,
                                                 admission_update, st, false);
        } else {
            pf = preflight_owner(inputs.fragments[k], inputs.deltas[k], expected_revision, admission_update,
                                 st);
        }
        if (!pf.ok) {
            return handle(st, false,
                          format_placeholders("retained resource candidate batch item {0}: {1}",
                                              {std::to_string(k), pf.message}));
        }
        items.push_back(std::make_shared<prepared_admission>(token, pf, inputs.fragments[k], inputs.deltas[k],
                                                             expected_revision, admission_update, owner_row));
        stage_admission(pf, st);
    }
    return handle(st, true, "ok");
}

// The refusals in the order the batch is asked; once the first item is applied nothing is refused.
operation_result
retained_resource_store::commit_candidate_batch(std::shared_ptr<prepared_candidate_batch> batch,
                                                const std::vector<fragment_descriptor>& fragments,
                                                const std::vector<resource_delta>& deltas) {
    const auto refuse = [this](std::string message) {
        return operation_result::construct(false, revision, 0, 0, 0, std::move(message));
    };
    if (batch == nullptr) {
        return refuse("retained resource prepared candidate batch is missing");
    }
    if (!batch->belongs_to_store(token)) {
        return refuse("retained resource prepared candidate batch belongs to another store");
    }
    if (batch->is_consumed()) {
        return refuse("retained resource prepared candidate batch was already consumed");
    }
    if (!batch->is_ok()) {
        return refuse(batch->get_message());
    }
    const int32_t expected_revision = batch->get_expected_revision();
    // The message reads the batch's expected revision anew.
    const auto stale = [&] {
        return refuse(format_placeholders(
            "retained resource prepared candidate batch is stale: expected {0}, current {1}",
            {std::to_string(batch->get_expected_revision()), std::to_string(revision)}));
    };
    if (!revision_is_current(expected_revision)) {
        return stale();
    }
    // The loop below reads the lists side by side, whatever a derived batch's matches_inputs accepts.
    if (!batch->matches_inputs(fragments, deltas) || fragments.size() != deltas.size()) {
        return refuse("retained resource prepared candidate batch inputs were changed or reordered");
    }
    // A derived batch's matches_inputs may have run admissions or a close of its own.
    if (!revision_is_current(expected_revision)) {
        return stale();
    }
    if (std::string exhausted = revision_exhausted(revision); !exhausted.empty()) {
        return refuse(std::move(exhausted));
    }

    // The rows and keys the items can add at most, so that no column and not the store's index grows
    // inside the loop.
    std::array<size_t, 5> new_rows{};
    for (const resource_delta& delta : deltas) {
        new_rows[0] += delta.paints.size();
        new_rows[1] += delta.images.size();
        new_rows[2] += delta.glyphs.size();
        new_rows[3] += delta.clips.size();
        new_rows[4] += delta.transforms.size();
    }
    reserve_more_rows(paints, new_rows[0]);
    reserve_more_rows(images, new_rows[1]);
    reserve_more_rows(glyphs, new_rows[2]);
    reserve_more_rows(clips, new_rows[3]);
    reserve_more_rows(transforms, new_rows[4]);
    index.reserve(index.keys.size() + new_rows[0] + 2 * new_rows[1] + new_rows[2] + new_rows[3] +
                  new_rows[4]);

    // When only this class's own code and the batch's own items run, the inputs matched above cannot
    // change before they are applied, and nothing but this code sees the rebuilt results: each item is
    // rebuilt from its recorded identities without a copy of its commands, which are applied from the
    // caller's fragment, the command rows take the identities the comparison confirmed instead of
    // having them written again, and each owner is written in the row its preflight recorded while its
    // "binding" key still names that row (a key registered again moves no revision), which saves the
    // lookup through the table after the pushes.
    const bool own_code_only = typeid(*this) == typeid(retained_resource_store) &&
                               typeid(*batch) == typeid(prepared_candidate_batch) &&
                               batch->holds_plain_items();
    const batch_inputs inputs(fragments, deltas, own_code_only);
    const known_identities_scope known_scope(known_identities);

    int64_t validations = 0;
    int64_t explicit_comparisons = 0;
    int64_t payload_comparisons = 0;
    int64_t lookup_probes = 0;
    // The own code's items are rebuilt into one record, whose lists keep their room from item to item.
    preflight_result pf;
    {
        // The items already applied stay in the tables while the revision waits for the whole batch, so
        // preflights, preparations and commits are refused as stale until the loop ends, whatever an
        // override runs inside it.
        const depth_scope applying(admissions_applying);
        for (size_t i = 0; i < inputs.fragments.size(); ++i) {
            if (own_code_only) {
                batch->item_at(i).rebuild_matched(inputs.fragments[i], inputs.deltas[i], pf);
            } else {
                pf = batch->rebuild_item_admission(static_cast<int32_t>(i), inputs.fragments[i],
                                                   inputs.deltas[i]);
                // Nothing is applied yet when the first item is rebuilt, and an admission run from a
                // derived batch's rebuild is refused as stale, but a close there moves the revision.
                if (i == 0 && revision != expected_revision) {
                    return stale();
                }
            }
            validations = saturating_add(validations, pf.validations);
            explicit_comparisons = saturating_add(explicit_comparisons, pf.explicit_comparisons);
            payload_comparisons = saturating_add(payload_comparisons, pf.payload_comparisons);
            lookup_probes = saturating_add(lookup_probes, pf.lookup_probes);
            if (own_code_only) {
                known_scope.cover(inputs.fragments[i].commands, batch->item_at(i));
                apply_binding(pf, inputs.fragments[i].commands, admission_update,
                              batch->item_at(i).recorded_owner_row());
                continue;
            }
            // The rebuilt record is not read again, so apply_admission takes it over instead of a copy.
            apply_admission(std::move(pf), admission_update);
        }
    }
    advance_revision();
    count_committed_admission(validations, explicit_comparisons, payload_comparisons, lookup_probes);
    batch->mark_consumed();
    return operation_result::construct(true, revision, saturate_to_int32(validations),
                                       saturate_to_int32(explicit_comparisons),
                                       saturate_to_int32(payload_comparisons), "ok");
}

} // namespace vuro

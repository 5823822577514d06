/*
 * A step-by-step model of preparing and committing a candidate batch of parallel fragment/delta
 * pairs against a retained_resource_store. literal_prepare checks that the store is open, the
 * revision, the batch size and the running totals, then fills staging tables with owner ids and
 * command sequences. It then preflights and stages each item in order, recording each result as a
 * literal_item of identity strings through literal_record. literal_commit refuses consumed,
 * failed, stale or altered batches, checks its inputs with literal_batch_matches, rebuilds each
 * preflight_result with literal_rebuild and applies it, then advances the revision once and marks
 * the batch consumed. Commit must therefore get the same fragments and deltas, in the same order,
 * that prepare got.
 */
#include "tests/retained/admission/literal_batch.h"

#include "foundation/format.h"
#include "retained/admission/admission_checks.h"
#include "retained/admission/staging_bucket_count.h"
#include "retained/records/canonical_identity.h"
#include "retained/records/saturating.h"
#include "tests/retained/store/store_test_support.h"

#include <cstddef>

namespace vuro {

namespace {

using access = retained_resource_store_test_access;

// Maps each item to its identity string with the given builder and keeps the item order.
template <typename Item, typename Identity>
std::vector<std::string> identities(const std::vector<Item>& items, Identity identity) {
    std::vector<std::string> result;
    for (const Item& item : items) {
        result.push_back(identity(item));
    }
    return result;
}

// Compares position by position, so recorded needs at least items.size() entries; literal_matches
// compares the lengths before calling this.
template <typename Item, typename Identity>
bool same(const std::vector<Item>& items, const std::vector<std::string>& recorded, Identity identity) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (identity(items[i]) != recorded[i]) {
            return false;
        }
    }
    return true;
}

// Walks listed once and keeps an item whenever its identity equals the next recorded identity, so
// recorded is matched as an ordered subsequence. Example: with listed identities A, B, C and
// recorded C, A, only C is picked, because A was passed before C matched.
template <typename Item, typename Identity>
void pick(const std::vector<Item>& listed, const std::vector<std::string>& recorded, Identity identity,
          std::vector<Item>& picked) {
    size_t i = 0;
    for (const Item& item : listed) {
        if (i < recorded.size() && identity(item) == recorded[i]) {
            picked.push_back(item);
            ++i;
        }
    }
}

// Gives -1 when the recorded row list is shorter than k, so the rebuilt binding still has one row
// per command for each kind.
int32_t row_or_none(const std::vector<int32_t>& rows, size_t k) {
    return k < rows.size() ? rows[k] : -1;
}

} // namespace

// Copies the counters, the message and the sequence bounds, and turns the fragment, its commands,
// the five delta kinds and the five kinds of new resource into identity strings. Index 0..4 stands
// for paints, images, glyphs, clips and transforms in both arrays. The per-command row lists are
// copied as they are, while the commands themselves are kept only as identities.
literal_item literal_record(const preflight_result& p, const fragment_descriptor& f,
                            const resource_delta& d) {
    literal_item item;
    item.ok = p.ok;
    item.message = p.message;
    item.validations = p.validations;
    item.explicit_comparisons = p.explicit_comparisons;
    item.payload_comparisons = p.payload_comparisons;
    item.lookup_probes = p.get_lookup_probes();
    item.first_sequence = p.binding.first_sequence;
    item.last_sequence = p.binding.last_sequence;
    item.fragment_identity = build_fragment_identity(f);
    item.command_identities = identities(f.commands, build_command_identity);
    item.delta_identities[0] = identities(d.paints, build_paint_identity);
    item.delta_identities[1] = identities(d.images, build_image_identity);
    item.delta_identities[2] = identities(d.glyphs, build_glyph_identity);
    item.delta_identities[3] = identities(d.clips, build_clip_identity);
    item.delta_identities[4] = identities(d.transforms, build_transform_identity);
    item.new_identities[0] = identities(p.new_paints, build_paint_identity);
    item.new_identities[1] = identities(p.new_images, build_image_identity);
    item.new_identities[2] = identities(p.new_glyphs, build_glyph_identity);
    item.new_identities[3] = identities(p.new_clips, build_clip_identity);
    item.new_identities[4] = identities(p.new_transforms, build_transform_identity);
    item.paint_rows = p.binding.paint_rows;
    item.image_rows = p.binding.image_rows;
    item.glyph_rows = p.binding.glyph_rows;
    item.clip_rows = p.binding.clip_rows;
    item.transform_rows = p.binding.transform_rows;
    return item;
}

// True only when the fragment identity, every list length and then every identity at every
// position equal what literal_record stored.
bool literal_matches(const literal_item& item, const fragment_descriptor& f, const resource_delta& d) {
    if (build_fragment_identity(f) != item.fragment_identity) {
        return false;
    }
    // The lengths are checked first so that same never indexes past the end of a recorded list.
    if (f.commands.size() != item.command_identities.size() ||
        d.paints.size() != item.delta_identities[0].size() ||
        d.images.size() != item.delta_identities[1].size() ||
        d.glyphs.size() != item.delta_identities[2].size() ||
        d.clips.size() != item.delta_identities[3].size() ||
        d.transforms.size() != item.delta_identities[4].size()) {
        return false;
    }
    return same(f.commands, item.command_identities, build_command_identity) &&
           same(d.paints, item.delta_identities[0], build_paint_identity) &&
           same(d.images, item.delta_identities[1], build_image_identity) &&
           same(d.glyphs, item.delta_identities[2], build_glyph_identity) &&
           same(d.clips, item.delta_identities[3], build_clip_identity) &&
           same(d.transforms, item.delta_identities[4], build_transform_identity);
}

// Counters and sequence bounds come from the item, the new resources are picked back out of the
// delta by their recorded identities, and the commands come from f with their recorded rows.
// Nothing here checks f against the item; literal_commit runs literal_batch_matches before calling
// this.
preflight_result literal_rebuild(const literal_item& item, const fragment_descriptor& f,
                                 const resource_delta& d) {
    preflight_result result = preflight_result::construct(f.ownerId, f.generation);
    result.ok = item.ok;
    result.message = item.message;
    result.validations = item.validations;
    result.explicit_comparisons = item.explicit_comparisons;
    result.payload_comparisons = item.payload_comparisons;
    result.lookup_probes = item.lookup_probes;
    result.binding.first_sequence = item.first_sequence;
    result.binding.last_sequence = item.last_sequence;
    pick(d.paints, item.new_identities[0], build_paint_identity, result.new_paints);
    pick(d.images, item.new_identities[1], build_image_identity, result.new_images);
    pick(d.glyphs, item.new_identities[2], build_glyph_identity, result.new_glyphs);
    pick(d.clips, item.new_identities[3], build_clip_identity, result.new_clips);
    pick(d.transforms, item.new_identities[4], build_transform_identity, result.new_transforms);
    for (size_t k = 0; k < f.commands.size(); ++k) {
        result.binding.commands.push_back(f.commands[k]);
        result.binding.paint_rows.push_back(row_or_none(item.paint_rows, k));
        result.binding.image_rows.push_back(row_or_none(item.image_rows, k));
        result.binding.glyph_rows.push_back(row_or_none(item.glyph_rows, k));
        result.binding.clip_rows.push_back(row_or_none(item.clip_rows, k));
        result.binding.transform_rows.push_back(row_or_none(item.transform_rows, k));
    }
    return result;
}

bool literal_batch_matches(const literal_batch& batch, const std::vector<fragment_descriptor>& fragments,
                           const std::vector<resource_delta>& deltas) {
    // A different count on either side is a mismatch before any identity is built.
    if (fragments.size() != batch.items.size() || deltas.size() != batch.items.size()) {
        return false;
    }
    for (size_t i = 0; i < batch.items.size(); ++i) {
        if (!literal_matches(batch.items[i], fragments[i], deltas[i])) {
            return false;
        }
    }
    return true;
}

literal_batch literal_prepare(retained_resource_store& store,
                              const std::vector<fragment_descriptor>& fragments,
                              const std::vector<resource_delta>& deltas, int32_t expected_revision) {
    literal_batch batch;
    batch.expected_revision = expected_revision;
    // finish runs on every exit, so a refused batch still reports the totals of the items recorded
    // so far and the staging tables in use. Each total is summed in int64 with saturating_add and
    // clamped by saturate_to_int32, so it saturates instead of wrapping. The lambda returns a copy
    // of batch.
    const auto finish = [&batch](const staging_tables& st, bool ok, std::string message) {
        batch.ok = ok;
        batch.message = std::move(message);
        int64_t sums[4] = {0, 0, 0, 0};
        for (const literal_item& item : batch.items) {
            sums[0] = saturating_add(sums[0], item.validations);
            sums[1] = saturating_add(sums[1], item.explicit_comparisons);
            sums[2] = saturating_add(sums[2], item.payload_comparisons);
            sums[3] = saturating_add(sums[3], item.lookup_probes);
        }
        batch.validations = saturate_to_int32(sums[0]);
        batch.explicit_comparisons = saturate_to_int32(sums[1]);
        batch.payload_comparisons = saturate_to_int32(sums[2]);
        batch.lookup_probes = saturate_to_int32(sums[3]);
        batch.staging_probes = st.sum_probes();
        batch.staging_tally_a = st.tally_a;
        batch.staging_tally_b = st.tally_b;
        return batch;
    };

    // Refusals found before the real staging tables are sized report from this one-bucket table.
    staging_tables placeholder(1);
    // The checks run in a fixed order: open store, revision, batch shape, then totals; the first
    // one that fails supplies the message.
    if (std::string closed = access::check_admission_allowed(store); !closed.empty()) {
        return finish(placeholder, false, closed);
    }
    const int32_t revision = access::revision(store);
    if (expected_revision != revision) {
        return finish(placeholder, false,
                      format_placeholders("retained resource store stale revision: expected {0}, current {1}",
                                          {std::to_string(expected_revision), std::to_string(revision)}));
    }
    const size_t n = fragments.size();
    // n must be 1..4096 and deltas must be parallel to fragments.
    if (n == 0 || n > 4096 || deltas.size() != n) {
        return finish(placeholder, false,
                      "retained resource candidate batch requires 1..4096 parallel fragment/delta items");
    }
    int64_t commands = 0;
    int64_t entries = 0;
    // Both totals are checked after each item is added, so the refusal comes at the first item
    // that pushes either total past 65536. Example: fragments of 30000 commands each reach 60000
    // at k = 1, which passes, and 90000 at k = 2, which is refused.
    for (size_t k = 0; k < n; ++k) {
        commands += static_cast<int64_t>(fragments[k].commands.size());
        entries += resource_delta::count_entries(deltas[k]);
        if (commands > 65536 || entries > 65536) {
            return finish(placeholder, false,
                          "retained resource candidate batch exceeds 65536 commands or delta entries");
        }
    }
    // The tables can only be sized here, once the item count and both totals are known.
    staging_tables st(staging_bucket_count(static_cast<int64_t>(n), commands, entries));
    for (size_t k = 0; k < n; ++k) {
        const int32_t item = static_cast<int32_t>(k);
        // A result of 0 or more means the key is already present, so a repeated owner or command
        // sequence anywhere in the batch refuses it before any item is preflighted.
        if (st.owner_ids.find_key(fragments[k].ownerId) >= 0) {
            return finish(st, false,
                          format_placeholders("retained resource candidate batch duplicates owner {0}",
                                              {fragments[k].ownerId}));
        }
        st.owner_ids.assign_key(fragments[k].ownerId, item);
        for (const command_descriptor& command : fragments[k].commands) {
            // Command sequences share one key form built by format_identity_key, and each key maps
            // to the index of the item that holds it.
            const std::string key = format_identity_key("command-sequence", "", command.sequence);
            if (st.command_sequences.find_key(key) >= 0) {
                return finish(
                    st, false,
                    format_placeholders("retained resource candidate batch duplicates command sequence {0}",
                                        {std::to_string(command.sequence)}));
            }
            st.command_sequences.assign_key(key, item);
        }
    }
    // Each item is preflighted with the earlier items already staged in st and is then staged
    // itself, so later items are checked against them. The first refused item ends the batch, and
    // its index goes into the message.
    for (size_t k = 0; k < n; ++k) {
        const preflight_result p =
            store.preflight_owner(fragments[k], deltas[k], expected_revision, admission_update, st);
        if (!p.ok) {
            return finish(st, false,
                          format_placeholders("retained resource candidate batch item {0}: {1}",
                                              {std::to_string(k), p.message}));
        }
        batch.items.push_back(literal_record(p, fragments[k], deltas[k]));
        store.stage_admission(p, st);
    }
    return finish(st, true, "ok");
}

operation_result literal_commit(retained_resource_store& store, literal_batch& batch,
                                const std::vector<fragment_descriptor>& fragments,
                                const std::vector<resource_delta>& deltas) {
    // The revision is read once up front; every refusal reports it with zero counters.
    const int32_t revision = access::revision(store);
    const auto refuse = [revision](std::string message) {
        return operation_result::construct(false, revision, 0, 0, 0, std::move(message));
    };
    // Refusal order: already consumed, a failed prepare (which repeats its own message), a stale
    // revision, changed inputs, then a revision that cannot advance.
    if (batch.consumed) {
        return refuse("retained resource prepared candidate batch was already consumed");
    }
    if (!batch.ok) {
        return refuse(batch.message);
    }
    if (batch.expected_revision != revision) {
        return refuse(format_placeholders(
            "retained resource prepared candidate batch is stale: expected {0}, current {1}",
            {std::to_string(batch.expected_revision), std::to_string(revision)}));
    }
    if (!literal_batch_matches(batch, fragments, deltas)) {
        return refuse("retained resource prepared candidate batch inputs were changed or reordered");
    }
    if (std::string exhausted = revision_exhausted(revision); !exhausted.empty()) {
        return refuse(exhausted);
    }
    int64_t sums[4] = {0, 0, 0, 0};
    // Items are rebuilt and applied in batch order, and their counters are summed with saturation
    // as in literal_prepare.
    for (size_t i = 0; i < fragments.size(); ++i) {
        const preflight_result p = literal_rebuild(batch.items[i], fragments[i], deltas[i]);
        store.apply_admission(p, admission_update);
        sums[0] = saturating_add(sums[0], p.validations);
        sums[1] = saturating_add(sums[1], p.explicit_comparisons);
        sums[2] = saturating_add(sums[2], p.payload_comparisons);
        sums[3] = saturating_add(sums[3], p.lookup_probes);
    }
    // The revision advances once for the whole batch, after every item is applied, and only then
    // is the batch marked consumed so that a second commit is refused.
    access::advance_revision(store);
    access::count_committed_admission(store, sums[0], sums[1], sums[2], sums[3]);
    batch.consumed = true;
    // The result carries validations and both comparison totals; the lookup probes go only to the
    // store's committed counts.
    return operation_result::construct(true, access::revision(store), saturate_to_int32(sums[0]),
                                       saturate_to_int32(sums[1]), saturate_to_int32(sums[2]), "ok");
}

} // namespace vuro

/*
 * Keeps what one owner preflight decided so that the same admission can be rebuilt and applied
 * later against fresh copies of its inputs. The constructor copies the outcome, counters, sequence
 * bounds and owner row. It writes the identity of the fragment, each command and each delta
 * resource into one identity_list cut into sections, records each kind's new resources as a
 * new_identity_list over its section, and packs the binding's five row lists into one array.
 * matches_inputs compares fresh inputs with the recorded identities; rebuild_preflight_result and
 * rebuild_matched turn the recorded state and the inputs back into a preflight_result.
 */
#include "retained/admission/prepared_admission.h"

#include "retained/records/canonical_identity.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace vuro {

namespace {

// True when the items have exactly the recorded identities, in order and number.
template <typename Item>
bool same_identities(const std::vector<Item>& items, identity_span recorded, std::string& scratch) {
    // Differing counts settle it before any identity is written: 3 recorded against 4 listed
    // returns false at once.
    if (items.size() != recorded.size()) {
        return false;
    }
    // Stops at the first mismatch, so the identities of later items are never written.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!has_identity(items[i], recorded[i], scratch)) {
            return false;
        }
    }
    return true;
}

// Picks the resources admitted as new out of a delta list again: an ordered walk that takes the next
// listed resource whose identity is the next recorded one, so a second equal copy that was accepted as
// a duplicate is not taken twice.
template <typename Item>
void pick_new(const std::vector<Item>& delta_list, identity_span delta_identities,
              const new_identity_list& new_identities, std::string& scratch, std::vector<Item>& picked) {
    // cursor is the next new entry still to find; entries are found in order, so an item equal to
    // an entry past the cursor is passed over.
    size_t cursor = 0;
    for (const Item& item : delta_list) {
        // Every new entry is found, so the rest of the list is not read.
        if (cursor >= new_identities.size()) {
            return;
        }
        // Example: listed identities A, A, B with new entries A, B: the first A is taken and
        // cursor becomes 1, the second A is compared with B and skipped, then B is taken.
        if (has_identity(item, new_identities.identity(cursor, delta_identities), scratch)) {
            picked.push_back(item);
            ++cursor;
        }
    }
}

// pick_new for a delta list whose identities are known to be the recorded ones: the same walk, with
// the recorded identity of each listed resource in place of one written from it. An entry kept as
// position j is that resource's recorded identity, so it needs no comparison there.
template <typename Item>
void pick_new_recorded(const std::vector<Item>& delta_list, identity_span delta_identities,
                       const new_identity_list& new_identities, std::vector<Item>& picked) {
    size_t cursor = 0;
    for (size_t j = 0; j < delta_list.size(); ++j) {
        if (cursor >= new_identities.size()) {
            return;
        }
        // The position test comes first and needs no text; an entry written out, or kept as
        // another position, falls back to comparing the recorded identity of j with the entry's.
        if (new_identities.is_delta_position(cursor, j) ||
            delta_identities[j] == new_identities.identity(cursor, delta_identities)) {
            picked.push_back(delta_list[j]);
            ++cursor;
        }
    }
}

// The recorded rows of the first count commands; a command past the recorded rows gets -1. Written
// over the list's earlier content, keeping its room.
void assign_rows(std::vector<int32_t>& into, std::span<const int32_t> rows, size_t count) {
    // Example: 2 recorded rows and 4 commands copy both rows and add two -1; 5 recorded rows and 3
    // commands copy only the first 3.
    const size_t recorded = std::min(rows.size(), count);
    into.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(recorded));
    into.resize(count, -1);
}

} // namespace

prepared_admission::prepared_admission(std::shared_ptr<store_token> store, const preflight_result& result,
                                       const fragment_descriptor& fragment, const resource_delta& delta,
                                       int32_t revision, admission_kind admission, int32_t row)
    : token(std::move(store)), expected_revision(revision), kind(admission), ok(result.ok),
      message(result.message), validations(result.validations),
      explicit_comparisons(result.explicit_comparisons), payload_comparisons(result.payload_comparisons),
      lookup_probes(result.get_lookup_probes()), first_sequence(result.binding.first_sequence),
      last_sequence(result.binding.last_sequence), owner_row(row) {
    // record_identities reads the result's new lists against the delta, and record_rows reads the
    // binding's row lists.
    record_identities(result, fragment, delta);
    record_rows(result.binding);
}

prepared_admission::~prepared_admission() = default;

void prepared_admission::record_identities(const preflight_result& result,
                                           const fragment_descriptor& fragment, const resource_delta& delta) {
    // One identity for the fragment itself, then one per command and per delta resource.
    identity_list::builder list(1 + fragment.commands.size() + delta.paints.size() + delta.images.size() +
                                delta.glyphs.size() + delta.clips.size() + delta.transforms.size());
    // Section s, one identity per record, follows section s - 1.
    const auto add_section = [this, &list](identity_section s, const auto& records) {
        for (const auto& record : records) {
            list.add(record);
        }
        // section_ends holds running totals, so section s spans from section_ends[s - 1] to
        // section_ends[s]; example: 1 fragment, 3 commands, 2 paints give ends 1, 4, 6.
        section_ends[s] = section_ends[s - 1] + records.size();
    };
    list.add(fragment);
    // Set before the first add_section, which reads the end of the section before it.
    section_ends[fragment_section] = 1;
    add_section(command_section, fragment.commands);
    add_section(paint_section, delta.paints);
    add_section(image_section, delta.images);
    add_section(glyph_section, delta.glyphs);
    add_section(clip_section, delta.clips);
    add_section(transform_section, delta.transforms);
    // The section views below index into this list, so the new identity lists can only be made
    // once it is finished.
    identities = list.finish();

    new_paint_identities = new_identity_list::of(result.new_paints, delta.paints, section(paint_section));
    new_image_identities = new_identity_list::of(result.new_images, delta.images, section(image_section));
    new_glyph_identities = new_identity_list::of(result.new_glyphs, delta.glyphs, section(glyph_section));
    new_clip_identities = new_identity_list::of(result.new_clips, delta.clips, section(clip_section));
    new_transform_identities =
        new_identity_list::of(result.new_transforms, delta.transforms, section(transform_section));
}

void prepared_admission::record_rows(const owner_binding& binding) {
    // row_ends holds running totals in this order, and the copy below writes the lists in the same
    // order, so each list's rows lie between the previous total and its own.
    const std::array<const std::vector<int32_t>*, row_list_count> lists = {
        &binding.paint_rows, &binding.image_rows, &binding.glyph_rows, &binding.clip_rows,
        &binding.transform_rows};
    size_t end = 0;
    for (size_t list = 0; list < row_list_count; ++list) {
        end += lists[list]->size();
        row_ends[list] = end;
    }
    // With no rows at all the array stays unallocated.
    if (end == 0) {
        return;
    }
    // No zero fill is needed: end is the sum of the list sizes, so the copies below write every
    // slot.
    rows = std::make_unique_for_overwrite<int32_t[]>(end);
    int32_t* out = rows.get();
    for (const std::vector<int32_t>* list : lists) {
        out = std::copy(list->begin(), list->end(), out);
    }
}

bool prepared_admission::is_ok() {
    return ok;
}

int32_t prepared_admission::get_expected_revision() {
    return expected_revision;
}

int32_t prepared_admission::get_validation_count() {
    return validations;
}

int32_t prepared_admission::get_explicit_comparison_count() {
    return explicit_comparisons;
}

int32_t prepared_admission::get_payload_comparison_count() {
    return payload_comparisons;
}

int32_t prepared_admission::get_lookup_probe_count() {
    return lookup_probes;
}

std::string prepared_admission::get_message() {
    return message;
}

bool prepared_admission::is_consumed() {
    return consumed;
}

bool prepared_admission::belongs_to_store(const std::shared_ptr<store_token>& other) {
    // A handle with no token belongs to no store; the test is identity of the shared token object,
    // not equality of contents.
    return token != nullptr && other.get() == token.get();
}

admission_kind prepared_admission::get_kind() {
    return kind;
}

void prepared_admission::mark_consumed() {
    consumed = true;
}

bool prepared_admission::matches_inputs(const fragment_descriptor& fragment, const resource_delta& delta) {
    // One buffer serves every identity written for the comparison.
    std::string scratch;
    // The fragment section holds exactly one identity, the fragment's own.
    if (!has_identity(fragment, section(fragment_section)[0], scratch)) {
        return false;
    }
    // && stops at the first section that differs, so later sections are not written.
    return same_identities(fragment.commands, section(command_section), scratch) &&
           same_identities(delta.paints, section(paint_section), scratch) &&
           same_identities(delta.images, section(image_section), scratch) &&
           same_identities(delta.glyphs, section(glyph_section), scratch) &&
           same_identities(delta.clips, section(clip_section), scratch) &&
           same_identities(delta.transforms, section(transform_section), scratch);
}

template <typename Pick>
void prepared_admission::rebuild_into(preflight_result& result, const fragment_descriptor& fragment,
                                      Pick pick, bool with_commands) const {
    // The outcome and counters are the recorded ones; nothing is checked or counted again.
    result.ok = ok;
    result.message = message;
    result.validations = validations;
    result.explicit_comparisons = explicit_comparisons;
    result.payload_comparisons = payload_comparisons;
    result.lookup_probes = lookup_probes;

    // Cleared rather than replaced, so a result reused through rebuild_matched keeps its room.
    result.new_paints.clear();
    result.new_images.clear();
    result.new_glyphs.clear();
    result.new_clips.clear();
    result.new_transforms.clear();
    // pick fills the new lists only after they are emptied, so no earlier content is mixed in.
    pick(result);

    owner_binding& binding = result.binding;
    binding.owner_id = fragment.ownerId;
    binding.fragment_generation = fragment.generation;
    binding.first_sequence = first_sequence;
    binding.last_sequence = last_sequence;
    // The row lists are sized to the fragment given now, padded with -1 past the recorded rows.
    const size_t count = fragment.commands.size();
    // Without commands the binding's list is emptied rather than left with an earlier fragment's
    // commands.
    if (with_commands) {
        binding.commands = fragment.commands;
    } else {
        binding.commands.clear();
    }
    assign_rows(binding.paint_rows, recorded_rows(paint_rows), count);
    assign_rows(binding.image_rows, recorded_rows(image_rows), count);
    assign_rows(binding.glyph_rows, recorded_rows(glyph_rows), count);
    assign_rows(binding.clip_rows, recorded_rows(clip_rows), count);
    assign_rows(binding.transform_rows, recorded_rows(transform_rows), count);
}

preflight_result prepared_admission::rebuild_preflight_result(const fragment_descriptor& fragment,
                                                              const resource_delta& delta) {
    preflight_result rebuilt;
    rebuild_into(
        rebuilt, fragment,
        [this, &delta](preflight_result& result) {
            // One scratch buffer serves all five walks.
            std::string scratch;
            pick_new(delta.paints, section(paint_section), new_paint_identities, scratch, result.new_paints);
            pick_new(delta.images, section(image_section), new_image_identities, scratch, result.new_images);
            pick_new(delta.glyphs, section(glyph_section), new_glyph_identities, scratch, result.new_glyphs);
            pick_new(delta.clips, section(clip_section), new_clip_identities, scratch, result.new_clips);
            pick_new(delta.transforms, section(transform_section), new_transform_identities, scratch,
                     result.new_transforms);
        },
        true);
    return rebuilt;
}

void prepared_admission::rebuild_matched(const fragment_descriptor& fragment, const resource_delta& delta,
                                         preflight_result& into) const {
    // Compares only recorded identities, so it relies on the delta's identities being the recorded
    // ones, as matches_inputs establishes, and it leaves the binding's commands empty.
    rebuild_into(
        into, fragment,
        [this, &delta](preflight_result& result) {
            pick_new_recorded(delta.paints, section(paint_section), new_paint_identities, result.new_paints);
            pick_new_recorded(delta.images, section(image_section), new_image_identities, result.new_images);
            pick_new_recorded(delta.glyphs, section(glyph_section), new_glyph_identities, result.new_glyphs);
            pick_new_recorded(delta.clips, section(clip_section), new_clip_identities, result.new_clips);
            pick_new_recorded(delta.transforms, section(transform_section), new_transform_identities,
                              result.new_transforms);
        },
        false);
}

} // namespace vuro

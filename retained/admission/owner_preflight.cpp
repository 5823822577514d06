// The owner preflight: whether one owner fragment with its resource delta may be bound or may update
// its owner, checked against the store and a working set of staged resources without changing either
// (apart from the lookup counters of the working set's indexes), and everything applying it needs.

#include "retained/admission/admission_checks.h"
#include "retained/admission/reference_resolution.h"
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"
#include "retained/records/fragment_validation.h"
#include "retained/records/saturating.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace vuro {

namespace {

std::string owner_message(std::string_view text, const fragment_descriptor& fragment,
                          std::vector<std::string> values = {}) {
    values.insert(values.begin(), fragment.ownerId);
    return format_placeholders(text, values);
}

int64_t size_of(size_t size) {
    return static_cast<int64_t>(size);
}

// The owner id of the owner of a command row; "" when the row or its owner row lies outside the tables.
std::string command_owner_id(const owner_table& owners, const command_table& commands, int32_t row) {
    if (static_cast<size_t>(row) >= commands.owner_row.size()) {
        return "";
    }
    const int32_t owner_row = commands.owner_row[static_cast<size_t>(row)];
    if (owner_row < 0 || static_cast<size_t>(owner_row) >= owners.owner_id.size()) {
        return "";
    }
    return owners.owner_id[static_cast<size_t>(owner_row)];
}

// A bind may not overlap the command range of any bound owner. The range runs from the first listed
// command's sequence to the last listed one's, bounds included; the lowest overlapping row decides.
std::string check_bind_rules(const owner_table& owners, const fragment_descriptor& fragment, int32_t row) {
    if (row >= 0) {
        return owner_message("retained resource owner {0} is already bound", fragment);
    }
    const int32_t first = fragment.commands.front().sequence;
    const int32_t last = fragment.commands.back().sequence;
    const size_t rows =
        std::min({owners.owner_id.size(), owners.first_sequence.size(), owners.last_sequence.size()});
    for (size_t j = 0; j < rows; ++j) {
        if (first <= owners.last_sequence[j] && last >= owners.first_sequence[j]) {
            return owner_message("retained resource owner {0} command range overlaps {1}", fragment,
                                 {owners.owner_id[j]});
        }
    }
    return "";
}

// A bind's commands each take a sequence that no earlier listed command and no stored command holds,
// since applying it registers one "command-sequence" key per command and a key registered again would
// leave the earlier command unreachable. The first failing command in list order decides. This check
// is the store's own: stored_command_row answers a sequence's command row from the index without
// counting probes and without going through the table of virtual operations, so the probes of an
// admitted bind are those of its other steps and a derived store sees no lookup of it.
template <typename StoredCommandRow>
std::string check_sequence_reuse(const StoredCommandRow& stored_command_row, const owner_table& owners,
                                 const command_table& commands, const fragment_descriptor& fragment) {
    std::unordered_set<int32_t> listed;
    listed.reserve(fragment.commands.size());
    for (const command_descriptor& command : fragment.commands) {
        if (!listed.insert(command.sequence).second) {
            return owner_message("retained resource owner {0} repeats command sequence {1}", fragment,
                                 {std::to_string(command.sequence)});
        }
        const int32_t row = stored_command_row(command.sequence);
        if (row >= 0) {
            return owner_message("retained resource owner {0} command sequence {1} is already used by {2}",
                                 fragment,
                                 {std::to_string(command.sequence), command_owner_id(owners, commands, row)});
        }
    }
    return "";
}

// An update keeps the owner's exact command range (the same number of commands with the stored
// sequences, in order) under a newer generation, and no image command goes back to an older
// generation of the same image. A stored command row outside the command table counts as a changed
// range. An owner row counts as bound only once every owner column holds it: a bind writing its rows
// has registered the "binding" key while its row holds only the owner id.
std::string check_update_rules(const owner_table& owners, const command_table& commands,
                               const fragment_descriptor& fragment, int32_t row) {
    if (row < 0 || static_cast<size_t>(row) >= owners.complete_rows()) {
        return owner_message("retained resource owner {0} requires an initial binding", fragment);
    }
    const size_t r = static_cast<size_t>(row);
    if (fragment.generation <= owners.fragment_generation[r]) {
        return owner_message("retained resource owner {0} requires a newer fragment generation", fragment);
    }
    // Written only on a refusal: an admitted update should not pay for the sentence.
    const auto changed_range = [&fragment] {
        return owner_message("retained resource owner {0} must preserve its exact command range", fragment);
    };
    if (size_of(fragment.commands.size()) != owners.command_row_count[r]) {
        return changed_range();
    }
    const int64_t first_row = owners.first_command_row[r];
    for (size_t i = 0; i < fragment.commands.size(); ++i) {
        const command_descriptor& command = fragment.commands[i];
        const int64_t stored = first_row + size_of(i);
        if (stored < 0 || stored >= size_of(commands.sequence.size())) {
            return changed_range();
        }
        const size_t k = static_cast<size_t>(stored);
        if (command.sequence != commands.sequence[k]) {
            return changed_range();
        }
        if (command.kind == "image" && commands.kind[k] == "image" &&
            command.resourceId == commands.resource_id[k] &&
            command.imageGeneration < commands.image_generation[k]) {
            return owner_message("retained resource owner {0} image {1} generation regressed from {2} to {3}",
                                 fragment,
                                 {command.resourceId, std::to_string(commands.image_generation[k]),
                                  std::to_string(command.imageGeneration)});
        }
    }
    return "";
}

int64_t new_entry_count(const preflight_result& pf) {
    return size_of(pf.new_paints.size()) + size_of(pf.new_images.size()) + size_of(pf.new_glyphs.size()) +
           size_of(pf.new_clips.size()) + size_of(pf.new_transforms.size());
}

int64_t staged_entry_count(const staging_tables& st) {
    return size_of(st.paints.size()) + size_of(st.images.size()) + size_of(st.glyphs.size()) +
           size_of(st.clips.size()) + size_of(st.transforms.size());
}

int64_t new_payload_bytes(const preflight_result& pf) {
    int64_t bytes = 0;
    for (const image_descriptor& image : pf.new_images) {
        bytes += image.sizeBytes;
    }
    for (const glyph_alpha_descriptor& glyph : pf.new_glyphs) {
        bytes += glyph.sizeBytes;
    }
    return bytes;
}

// Keys the store's index will hold after the admission: one per new paint, glyph, clip and transform,
// two per new image, and for a bind the owner's "binding" key and one "command-sequence" key per
// command.
int64_t index_node_estimate(int64_t stored_nodes, const staging_tables& st, const preflight_result& pf,
                            admission_kind kind, size_t command_count) {
    int64_t nodes = stored_nodes + st.staged_index_nodes + size_of(pf.new_paints.size()) +
                    2 * size_of(pf.new_images.size()) + size_of(pf.new_glyphs.size()) +
                    size_of(pf.new_clips.size()) + size_of(pf.new_transforms.size());
    if (kind == admission_bind) {
        nodes += 1 + size_of(command_count);
    }
    return nodes;
}

// Every resource of the delta through the store's admission of its kind: paints, images, glyphs,
// clips, transforms, each list in order. False at the first refusal, whose message is in pf.
bool admit_delta(retained_resource_store& store, preflight_result& pf, staging_tables& st,
                 const resource_delta& delta) {
    for (const paint_descriptor& paint : delta.paints) {
        if (!store.admit_paint(pf, st, paint)) {
            return false;
        }
    }
    for (const image_descriptor& image : delta.images) {
        if (!store.admit_image(pf, st, image)) {
            return false;
        }
    }
    for (const glyph_alpha_descriptor& glyph : delta.glyphs) {
        if (!store.admit_glyph(pf, st, glyph)) {
            return false;
        }
    }
    for (const clip_descriptor& clip : delta.clips) {
        if (!store.admit_clip(pf, st, clip)) {
            return false;
        }
    }
    for (const transform_descriptor& transform : delta.transforms) {
        if (!store.admit_transform(pf, st, transform)) {
            return false;
        }
    }
    return true;
}

// The store as it would be after the admission, with the resources staged by earlier batch items:
// entries, commands and payload first, then owners (a bind only), then index nodes. Summed in 64 bits
// so that nothing wraps.
std::string check_store_limits(retained_resource_store& store, const preflight_result& pf,
                               const staging_tables& st, const owner_table& owners, int32_t row,
                               admission_kind kind, size_t command_count) {
    using limits = retained_resource_store;
    const int64_t replaced_commands = row >= 0 && static_cast<size_t>(row) < owners.command_row_count.size()
                                          ? owners.command_row_count[static_cast<size_t>(row)]
                                          : 0;
    const int64_t entries = int64_t{store.get_entry_count()} + staged_entry_count(st) + new_entry_count(pf);
    const int64_t commands = int64_t{store.get_command_count()} - replaced_commands + size_of(command_count);
    const int64_t payload =
        int64_t{st.staged_payload_bytes} + store.get_payload_bytes() + new_payload_bytes(pf);
    if (entries > limits::max_store_entries || commands > limits::max_store_commands ||
        payload > limits::max_payload_bytes) {
        return "retained resource store exceeds 65536 entries/commands or 64 MiB";
    }
    if (kind == admission_bind && size_of(owners.owner_id.size()) >= limits::max_owners) {
        return "retained resource store exceeds 4096 owners";
    }
    if (index_node_estimate(store.get_index_node_count(), st, pf, kind, command_count) >
        limits::max_index_nodes) {
        return "retained resource store exceeds 200704 index nodes";
    }
    return "";
}

} // namespace

preflight_result retained_resource_store::preflight_single_admission(fragment_descriptor fragment,
                                                                     resource_delta delta,
                                                                     int32_t expected_revision,
                                                                     admission_kind kind) {
    staging_tables st(1);
    return preflight_owner(std::move(fragment), std::move(delta), expected_revision, kind, st);
}

preflight_result retained_resource_store::preflight_owner(fragment_descriptor fragment, resource_delta delta,
                                                          int32_t expected_revision, admission_kind kind,
                                                          staging_tables& st) {
    preflight_result pf;
    preflight_owner_in_place(pf, fragment, delta, expected_revision, kind, st, true);
    return pf;
}

int32_t retained_resource_store::preflight_owner_in_place(preflight_result& pf,
                                                          const fragment_descriptor& fragment,
                                                          const resource_delta& delta,
                                                          int32_t expected_revision, admission_kind kind,
                                                          staging_tables& st, bool copy_commands) {
    pf.restart(fragment.ownerId, fragment.generation);
    // The admissions and resolutions below find this result's new resources through the store's index
    // of them only when nothing but this class's own code runs during the preflight: an operation
    // replaced by a derived store may edit an earlier entry of the lists, which the index would not
    // notice, so a derived store's preflight walks the lists as they stand.
    const bool own_code_only = typeid(*this) == typeid(retained_resource_store);
    const new_resource_index::following following(new_resources, own_code_only ? &pf : nullptr);
    const auto refuse = [&pf](std::string message) {
        pf.message = std::move(message);
        return -1;
    };

    // State: an open store whose revision still has room for the commit. At the largest revision a
    // commit could only wrap the revision, which would let an old handle look current again.
    if (std::string closed = check_admission_allowed(); !closed.empty()) {
        return refuse(std::move(closed));
    }
    if (!revision_is_current(expected_revision)) {
        return refuse(stale_revision(expected_revision, revision));
    }
    if (delta.surface != surface) {
        return refuse("retained resource delta surface does not match store");
    }
    if (std::string invalid = validate_owner_fragment(fragment); !invalid.empty()) {
        return refuse(std::move(invalid));
    }

    const int32_t row = find_owner_row_counted(pf, fragment.ownerId);
    std::string rule = kind == admission_bind ? check_bind_rules(owners, fragment, row)
                                              : check_update_rules(owners, commands, fragment, row);
    if (rule.empty() && kind == admission_bind) {
        rule = check_sequence_reuse([this](int32_t sequence) { return stored_command_row(sequence); }, owners,
                                    commands, fragment);
    }
    if (!rule.empty()) {
        return refuse(std::move(rule));
    }

    if (resource_delta::count_entries(delta) > max_delta_entries) {
        return refuse("retained resource delta exceeds 65536 entries");
    }

    // Room for every delta resource, so that admitting them never moves the new lists.
    pf.new_paints.reserve(delta.paints.size());
    pf.new_images.reserve(delta.images.size());
    pf.new_glyphs.reserve(delta.glyphs.size());
    pf.new_clips.reserve(delta.clips.size());
    pf.new_transforms.reserve(delta.transforms.size());
    if (!admit_delta(*this, pf, st, delta)) {
        return -1;
    }
    if (std::string limit = check_store_limits(*this, pf, st, owners, row, kind, fragment.commands.size());
        !limit.empty()) {
        return refuse(std::move(limit));
    }

    pf.binding.first_sequence = fragment.commands.front().sequence;
    pf.binding.last_sequence = fragment.commands.back().sequence;

    if (!resolve_command_references(*this, pf, st, fragment, copy_commands)) {
        return -1;
    }
    pf.ok = true;
    pf.message = "ok";
    return row;
}

} // namespace vuro

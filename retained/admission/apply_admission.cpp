// Turning an admitted preflight into effects: staging it for the later items of a candidate batch,
// writing it into the store's tables, and committing it as one step of the store's history.

#include "retained/admission/admission_checks.h"
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"
#include "retained/records/fetch_ahead.h"
#include "retained/records/saturating.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

namespace {

constexpr const char* misfit_message = "retained resource admission does not fit the store's tables";

int32_t unified_after(int32_t stored_rows, size_t staged_rows) {
    return saturate_to_int32(int64_t{stored_rows} + static_cast<int64_t>(staged_rows));
}

void raise_tally(int32_t& tally, int64_t amount) {
    tally = saturate_to_int32(int64_t{tally} + amount);
}

// key is a buffer the caller reuses for every resource it stages; assign stores the key's row.
template <typename Descriptor, typename Assign>
void stage_keyed(staging_tables& st, std::vector<Descriptor>& staged, const Descriptor& resource,
                 std::string_view kind, int32_t stored_rows, std::string& key, Assign assign) {
    const int32_t row = unified_after(stored_rows, staged.size());
    fetch_append_room(staged);
    staged.push_back(resource);
    key.clear();
    append_identity_key(key, kind, resource.id, 0);
    assign(key, row);
    raise_tally(st.staged_index_nodes, 1);
}

// An update rewrites the owner's row and command rows in place: the owner row must be complete (a bind
// writing its rows has appended the owner id alone) and hold exactly n command rows, all inside the
// command table.
bool update_fits(const owner_table& owners, size_t command_rows, int32_t row, size_t n) {
    if (row < 0 || static_cast<size_t>(row) >= owners.complete_rows()) {
        return false;
    }
    const size_t r = static_cast<size_t>(row);
    const int64_t first = owners.first_command_row[r];
    return owners.command_row_count[r] == static_cast<int64_t>(n) && first >= 0 &&
           first + static_cast<int64_t>(n) <= static_cast<int64_t>(command_rows);
}

// The row counts of the five resource tables.
std::array<size_t, 5> row_counts(const paint_table& paints, const image_table& images,
                                 const glyph_table& glyphs, const clip_table& clips,
                                 const transform_table& transforms) {
    return {paints.id.size(), images.id.size(), glyphs.id.size(), clips.id.size(), transforms.id.size()};
}

// The row counts of the five resource tables once the admission's new resources are appended.
std::array<size_t, 5> rows_after(const paint_table& paints, const image_table& images,
                                 const glyph_table& glyphs, const clip_table& clips,
                                 const transform_table& transforms, const preflight_result& pf) {
    std::array<size_t, 5> rows = row_counts(paints, images, glyphs, clips, transforms);
    rows[0] += pf.new_paints.size();
    rows[1] += pf.new_images.size();
    rows[2] += pf.new_glyphs.size();
    rows[3] += pf.new_clips.size();
    rows[4] += pf.new_transforms.size();
    return rows;
}

// Whether a table holds more rows than the admission's own pushes give.
bool rows_added_under(const std::array<size_t, 5>& rows, const std::array<size_t, 5>& rows_expected) {
    for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] > rows_expected[k]) {
            return true;
        }
    }
    return false;
}

// The first resolved row of a command that is neither -1 nor a row of its kind once the admission's
// own new resources are appended, or "" when there is none. rows_after holds the row counts of the
// paint, image, glyph, clip and transform tables after the appends.
std::string resolved_row_misfit(const owner_binding& binding, size_t command_count,
                                const std::array<size_t, 5>& rows_after) {
    static constexpr std::array<std::string_view, 5> kinds = {"paint", "image", "glyph", "clip", "transform"};
    const std::array<const std::vector<int32_t>*, 5> rows = {&binding.paint_rows, &binding.image_rows,
                                                             &binding.glyph_rows, &binding.clip_rows,
                                                             &binding.transform_rows};
    for (size_t i = 0; i < command_count; ++i) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            const int32_t row = (*rows[k])[i];
            if (row != -1 && (row < 0 || static_cast<size_t>(row) >= rows_after[k])) {
                return format_placeholders(
                    "retained resource admission command {0} {1} row {2} does not fit the store's tables",
                    {std::to_string(i), std::string(kinds[k]), std::to_string(row)});
            }
        }
    }
    return "";
}

} // namespace

std::string revision_exhausted(int32_t revision) {
    if (revision != std::numeric_limits<int32_t>::max()) {
        return "";
    }
    return format_placeholders("retained resource store revision {0} cannot advance",
                               {std::to_string(revision)});
}

std::string stale_revision(int32_t expected_revision, int32_t current_revision) {
    return format_placeholders("retained resource store stale revision: expected {0}, current {1}",
                               {std::to_string(expected_revision), std::to_string(current_revision)});
}

std::string binding_misfit(const owner_binding& binding) {
    return binding_misfit(binding, binding.commands.size());
}

std::string binding_misfit(const owner_binding& binding, size_t count) {
    if (binding.paint_rows.size() != count || binding.image_rows.size() != count ||
        binding.glyph_rows.size() != count || binding.clip_rows.size() != count ||
        binding.transform_rows.size() != count) {
        return misfit_message;
    }
    return "";
}

void retained_resource_store::stage_admission(const preflight_result& pf, staging_tables& st) {
    std::string key;
    const auto assign = [this, &st](std::string_view staged_key, int32_t row) {
        assign_staged_key(st, staged_key, row);
    };
    for (const paint_descriptor& paint : pf.new_paints) {
        stage_keyed(st, st.paints, paint, "paint", get_paint_count(), key, assign);
    }
    for (const image_descriptor& image : pf.new_images) {
        // An image id that neither an earlier item nor the store has registered gains an "image-latest"
        // key besides its "image-generation" key.
        const std::string latest_key = format_identity_key("image-latest", image.id, 0);
        const bool seen =
            find_staged_key(st, st.resource_keys.hash(latest_key)) >= 0 || find_index_key(latest_key) >= 0;
        const int32_t row = unified_after(get_image_count(), st.images.size());
        st.images.push_back(image);
        assign(format_identity_key("image-generation", image.id, image.generation), row);
        assign(latest_key, row);
        raise_tally(st.staged_payload_bytes, image.sizeBytes);
        raise_tally(st.staged_index_nodes, seen ? 1 : 2);
    }
    for (const glyph_alpha_descriptor& glyph : pf.new_glyphs) {
        stage_keyed(st, st.glyphs, glyph, "glyph", get_glyph_count(), key, assign);
        raise_tally(st.staged_payload_bytes, glyph.sizeBytes);
    }
    for (const clip_descriptor& clip : pf.new_clips) {
        stage_keyed(st, st.clips, clip, "clip", get_clip_count(), key, assign);
    }
    for (const transform_descriptor& transform : pf.new_transforms) {
        stage_keyed(st, st.transforms, transform, "transform", get_transform_count(), key, assign);
    }
}

// Called with an admitted result only. A result that is not ok or does not fit the tables (row lists
// that do not line up with the commands, an update whose owner is not bound or holds another number
// of command rows, a resolved row that names no row of its kind, or a bind while another bind writes
// its rows) is not written at all, so that no table is written outside its rows and no command names a
// row that does not exist. No owner or command row is written once an overriding push has closed the
// store, advanced its revision or added rows beyond those the pushes alone give, since the resolved rows
// would then name other resources. An update looks its owner up through the table after the pushes and
// writes no owner or command rows when an override answers a row that does not fit; a bind stops writing
// its rows once an override closes the store. While it runs, every
// preflight, preparation and commit is refused as stale.
void retained_resource_store::apply_admission(preflight_result pf, admission_kind kind) {
    const depth_scope applying(admissions_applying);
    apply_binding(pf, pf.binding.commands, kind);
}

// apply_admission with the binding's commands given apart from the result, whose own list of commands
// is not read.
void retained_resource_store::apply_binding(const preflight_result& pf,
                                            const std::vector<command_descriptor>& binding_commands,
                                            admission_kind kind, int32_t owner_row) {
    const owner_binding& binding = pf.binding;
    if (!pf.ok || !binding_misfit(binding, binding_commands.size()).empty() ||
        (kind == admission_bind && binds_writing_rows != 0)) {
        return;
    }
    const size_t n = binding_commands.size();
    // A recorded row is passed only while nothing but this class's own code runs, whose pushes leave
    // the owner and command tables alone; it is taken while the owner's "binding" key still names it,
    // which a key registered again since the preparation may have changed without moving the revision.
    const int32_t stored_row = kind == admission_update ? stored_owner_row(binding.owner_id) : -1;
    const bool recorded_owner = owner_row >= 0 && owner_row == stored_row;
    if (kind == admission_update && !update_fits(owners, commands.sequence.size(), stored_row, n)) {
        return;
    }
    const std::array<size_t, 5> rows_expected = rows_after(paints, images, glyphs, clips, transforms, pf);
    if (!resolved_row_misfit(binding, n, rows_expected).empty()) {
        return;
    }

    // A recorded owner row is passed only while no override runs; otherwise an overriding push may
    // close the store, which empties the tables and advances the revision, or write rows of its own.
    const bool watch_pushes = owner_row < 0;
    const int32_t revision_before = revision;
    const bool closed_before = watch_pushes && state == "closed";
    // At the largest revision close() cannot advance it, so the closed state catches a close there.
    const auto closed_meanwhile = [&] {
        return watch_pushes && (revision != revision_before || (state == "closed" && !closed_before));
    };
    // Once a push has closed the store, the rest of the admission stays out of the emptied tables and
    // counters.
    for (const paint_descriptor& paint : pf.new_paints) {
        push_paint(paint);
        if (closed_meanwhile()) {
            return;
        }
    }
    for (const image_descriptor& image : pf.new_images) {
        push_image(image);
        if (closed_meanwhile()) {
            return;
        }
        payload_byte_counter = saturating_add(payload_byte_counter, image.sizeBytes);
    }
    for (const glyph_alpha_descriptor& glyph : pf.new_glyphs) {
        push_glyph(glyph);
        if (closed_meanwhile()) {
            return;
        }
        payload_byte_counter = saturating_add(payload_byte_counter, glyph.sizeBytes);
    }
    for (const clip_descriptor& clip : pf.new_clips) {
        push_clip(clip);
        if (closed_meanwhile()) {
            return;
        }
    }
    for (const transform_descriptor& transform : pf.new_transforms) {
        push_transform(transform);
        if (closed_meanwhile()) {
            return;
        }
    }

    // Rows an override added under the admission's own would shift what its resolved rows name. An
    // override may also push nothing, keeping its resources elsewhere; that leaves the rows as resolved.
    if (watch_pushes &&
        rows_added_under(row_counts(paints, images, glyphs, clips, transforms), rows_expected)) {
        return;
    }

    if (kind == admission_bind) {
        const int32_t first_row = count_sizes_saturated({commands.sequence.size()});
        const int32_t row = count_sizes_saturated({owners.owner_id.size()});
        const depth_scope writing_rows(binds_writing_rows);
        // A close run from an override empties the tables; while this bind writes, nothing else changes
        // the owner table's length, so a changed length means the rows written so far are gone.
        const size_t owner_rows = owners.owner_id.size() + 1;
        const auto emptied = [this, owner_rows] { return owners.owner_id.size() != owner_rows; };
        owners.owner_id.push_back(binding.owner_id);
        register_identity_key("binding", binding.owner_id, 0, row);
        if (emptied()) {
            return;
        }
        owners.fragment_generation.push_back(binding.fragment_generation);
        owners.first_sequence.push_back(binding.first_sequence);
        owners.last_sequence.push_back(binding.last_sequence);
        owners.first_command_row.push_back(first_row);
        owners.command_row_count.push_back(count_sizes_saturated({n}));
        for (size_t i = 0; i < n; ++i) {
            const int32_t command_row = count_sizes_saturated({commands.sequence.size()});
            push_command(row, binding_commands[i], binding.paint_rows[i], binding.image_rows[i],
                         binding.glyph_rows[i], binding.clip_rows[i], binding.transform_rows[i]);
            if (emptied()) {
                return;
            }
            register_identity_key("command-sequence", "", binding_commands[i].sequence, command_row);
            if (emptied()) {
                return;
            }
        }
        command_counter = saturating_add(command_counter, static_cast<int64_t>(n));
        return;
    }

    if (!recorded_owner) {
        owner_row = find_owner_row(binding.owner_id);
        // An override may answer another row, or one whose columns no longer fit.
        if (!update_fits(owners, commands.sequence.size(), owner_row, n)) {
            return;
        }
    }
    const size_t r = static_cast<size_t>(owner_row);
    const int32_t first_row = owners.first_command_row[r];
    const int64_t old_count = owners.command_row_count[r];
    owners.fragment_generation[r] = binding.fragment_generation;
    owners.first_sequence[r] = binding.first_sequence;
    owners.last_sequence[r] = binding.last_sequence;
    owners.command_row_count[r] = count_sizes_saturated({n});
    for (size_t i = 0; i < n; ++i) {
        overwrite_command(first_row + static_cast<int32_t>(i), binding_commands[i], binding.paint_rows[i],
                          binding.image_rows[i], binding.glyph_rows[i], binding.clip_rows[i],
                          binding.transform_rows[i]);
    }
    command_counter = saturating_add(command_counter - old_count, static_cast<int64_t>(n));
}

// A result that is not ok, a revision that cannot advance, a commit run by an override while an
// admission is being applied, or a result that does not fit the tables is refused with nothing
// changed. The result of a preflight run while an admission is applied is never ok, so one committed
// then was checked against the tables before that admission began writing them: it is stale, as a
// prepared handle would be.
operation_result retained_resource_store::commit_admission(const preflight_result& pf, admission_kind kind) {
    std::string refusal = pf.ok ? revision_exhausted(revision) : pf.message;
    if (refusal.empty() && admissions_applying != 0) {
        refusal = stale_revision(revision, revision);
    }
    if (refusal.empty()) {
        refusal = binding_misfit(pf.binding);
    }
    if (refusal.empty() && kind == admission_update &&
        !update_fits(owners, commands.sequence.size(), stored_owner_row(pf.binding.owner_id),
                     pf.binding.commands.size())) {
        refusal = misfit_message;
    }
    if (refusal.empty()) {
        refusal = resolved_row_misfit(pf.binding, pf.binding.commands.size(),
                                      rows_after(paints, images, glyphs, clips, transforms, pf));
    }
    if (!refusal.empty()) {
        return operation_result::construct(false, revision, 0, 0, 0, refusal);
    }
    apply_admission(pf, kind);
    count_committed_admission(pf.validations, pf.explicit_comparisons, pf.payload_comparisons,
                              pf.lookup_probes);
    advance_revision();
    return operation_result::construct(true, revision, pf.validations, pf.explicit_comparisons,
                                       pf.payload_comparisons, "ok");
}

} // namespace vuro

/*
 * Writes store state, preflight results, prepared batches and operation results out as text, so
 * gtest equality can compare two paths through the same admissions and print where they differ.
 * Each function reads public getters, plus retained_resource_store_test_access for the column
 * data. Both batch_dump overloads lay out the same fields in the same order, so a
 * prepared_candidate_batch and a literal_batch give equal strings exactly when every written field
 * agrees.
 */
#pragma once

// Whole written-out forms of what a store, a preflight result, a prepared batch and an operation result
// show, for comparing two ways of doing the same admissions.

#include "tests/retained/admission/admission_test_support.h"
#include "tests/retained/admission/literal_batch.h"

#include <cstdint>
#include <string>

namespace vuro {

// Everything a store shows: its summary and counters, and every row of every table.
inline std::string store_dump(retained_resource_store& store) {
    // The first line carries the counters. Rows then follow table by table in row order, so the
    // same rows at different positions give a different dump.
    std::string out = store.format_summary() + " probes=" + std::to_string(store.get_index_probe_total()) +
                      " nodes=" + std::to_string(store.get_index_node_count()) +
                      " admissions=" + std::to_string(store.get_admission_count()) + "\n";
    for (int32_t r = 0; r < store.get_paint_count(); ++r) {
        out += build_paint_identity(store.get_stored_paint(r)) + "\n";
    }
    for (int32_t r = 0; r < store.get_image_count(); ++r) {
        out += build_image_identity(store.get_stored_image(r)) + "\n";
    }
    for (int32_t r = 0; r < store.get_glyph_count(); ++r) {
        out += build_glyph_identity(store.get_stored_glyph(r)) + "\n";
    }
    for (int32_t r = 0; r < store.get_clip_count(); ++r) {
        out += build_clip_identity(store.get_stored_clip(r)) + "\n";
    }
    for (int32_t r = 0; r < store.get_transform_count(); ++r) {
        out += build_transform_identity(store.get_stored_transform(r)) + "\n";
    }
    for (int32_t r = 0; r < store.get_command_count(); ++r) {
        // Each command row lists its owner row and the five resource rows it points at, then its
        // other columns through the test access class.
        out += "command " + std::to_string(store.get_command_owner_row(r)) + " " +
               std::to_string(store.get_command_paint_row(r)) + " " +
               std::to_string(store.get_command_image_row(r)) + " " +
               std::to_string(store.get_command_glyph_row(r)) + " " +
               std::to_string(store.get_command_clip_row(r)) + " " +
               std::to_string(store.get_command_transform_row(r)) + " " +
               retained_resource_store_test_access::command_columns(store, static_cast<size_t>(r)) + "\n";
    }
    // Each owner is written with its generation and its columns, in row order.
    for (int32_t o = 0; o < store.get_owner_count(); ++o) {
        out += "owner " + std::to_string(store.get_owner_generation(o)) + " " +
               retained_resource_store_test_access::owner_columns(store, static_cast<size_t>(o)) + "\n";
    }
    return out;
}

// A preflight result written out field by field, commands by their identities.
inline std::string result_dump(const preflight_result& p) {
    // A refused result still writes its counters and collections, so two refusals must agree on
    // how far they got, not only on the message.
    std::string out = (p.ok ? "ok " : "refused ") + p.message + " " + std::to_string(p.validations) + " " +
                      std::to_string(p.explicit_comparisons) + " " + std::to_string(p.payload_comparisons) +
                      " " + std::to_string(p.lookup_probes) + "\n";
    for (const paint_descriptor& paint : p.new_paints) {
        out += build_paint_identity(paint) + "\n";
    }
    for (const image_descriptor& image : p.new_images) {
        out += build_image_identity(image) + "\n";
    }
    for (const glyph_alpha_descriptor& glyph : p.new_glyphs) {
        out += build_glyph_identity(glyph) + "\n";
    }
    for (const clip_descriptor& clip : p.new_clips) {
        out += build_clip_identity(clip) + "\n";
    }
    for (const transform_descriptor& transform : p.new_transforms) {
        out += build_transform_identity(transform) + "\n";
    }
    const owner_binding& b = p.binding;
    out += b.owner_id + " " + std::to_string(b.fragment_generation) + " " + std::to_string(b.first_sequence) +
           " " + std::to_string(b.last_sequence) + "\n";
    // The per-command row vectors are read at the same index as commands, so each must hold at
    // least commands.size() entries.
    for (size_t k = 0; k < b.commands.size(); ++k) {
        out += build_command_identity(b.commands[k]) + " " + std::to_string(b.paint_rows[k]) + " " +
               std::to_string(b.image_rows[k]) + " " + std::to_string(b.glyph_rows[k]) + " " +
               std::to_string(b.clip_rows[k]) + " " + std::to_string(b.transform_rows[k]) + "\n";
    }
    return out;
}

// Field order and separators must match the literal_batch overload below, or equal batches would
// dump differently.
inline std::string batch_dump(prepared_candidate_batch& b) {
    return (b.is_ok() ? "ok " : "refused ") + b.get_message() + " r" +
           std::to_string(b.get_expected_revision()) + " items=" + std::to_string(b.get_item_count()) + " " +
           std::to_string(b.get_validation_count()) + " " +
           std::to_string(b.get_explicit_comparison_count()) + " " +
           std::to_string(b.get_payload_comparison_count()) + " " +
           std::to_string(b.get_lookup_probe_count()) +
           " staging=" + std::to_string(b.get_staging_probe_count()) + " " +
           std::to_string(b.get_staging_tally_a()) + " " + std::to_string(b.get_staging_tally_b());
}

// Same layout as the prepared_candidate_batch overload, field for field.
inline std::string batch_dump(const literal_batch& b) {
    return (b.ok ? "ok " : "refused ") + b.message + " r" + std::to_string(b.expected_revision) +
           " items=" + std::to_string(b.items.size()) + " " + std::to_string(b.validations) + " " +
           std::to_string(b.explicit_comparisons) + " " + std::to_string(b.payload_comparisons) + " " +
           std::to_string(b.lookup_probes) + " staging=" + std::to_string(b.staging_probes) + " " +
           std::to_string(b.staging_tally_a) + " " + std::to_string(b.staging_tally_b);
}

// Writes no lookup probe count: results are compared on status, message, revision, validations and
// the two comparison counts.
inline std::string result_text(const operation_result& r) {
    return (r.ok ? "ok " : "refused ") + r.message + " r" + std::to_string(r.revision) + " " +
           std::to_string(r.validations) + " " + std::to_string(r.explicit_comparisons) + " " +
           std::to_string(r.payload_comparisons);
}

} // namespace vuro

#pragma once

#include "retained/records/commands.h"
#include "retained/records/resource_descriptors.h"
#include "retained/store/retained_resource_store.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vuro {

// Reaches the store's private state for what no public operation can set up before owner admission
// exists: committed counters, owner rows and revisions near the end of the int32 range.
struct retained_resource_store_test_access {
    static void set_revision(retained_resource_store& store, int32_t revision) { store.revision = revision; }
    static int32_t revision(const retained_resource_store& store) { return store.revision; }
    static const std::shared_ptr<store_token>& token(const retained_resource_store& store) {
        return store.token;
    }
    static bool advance_revision(retained_resource_store& store) { return store.advance_revision(); }
    static std::string check_admission_allowed(const retained_resource_store& store) {
        return store.check_admission_allowed();
    }
    static void count_committed_admission(retained_resource_store& store, int64_t validations,
                                          int64_t explicit_comparisons, int64_t payload_comparisons,
                                          int64_t lookup_probes) {
        store.count_committed_admission(validations, explicit_comparisons, payload_comparisons,
                                        lookup_probes);
    }
    static void set_command_and_payload_counters(retained_resource_store& store, int64_t commands,
                                                 int64_t payload_bytes) {
        store.command_counter = commands;
        store.payload_byte_counter = payload_bytes;
    }
    // Makes the store's index of an admission's new resources serve this result, as a preflight does
    // for its own.
    static void follow_new_resources(retained_resource_store& store, const preflight_result& pf) {
        store.new_resources.follow(&pf);
    }
    // A command row's stored columns besides its resolved rows: sequence, identity, kind, resource id
    // and image generation.
    static std::string command_columns(const retained_resource_store& store, size_t row) {
        const command_table& c = store.commands;
        return std::to_string(c.sequence[row]) + " " + c.canonical_identity[row] + " " + c.kind[row] + " " +
               c.resource_id[row] + " " + std::to_string(c.image_generation[row]);
    }
    // An owner row's stored columns besides its id and generation: first and last sequence, first
    // command row and command row count.
    static std::string owner_columns(const retained_resource_store& store, size_t row) {
        const owner_table& o = store.owners;
        return std::to_string(o.first_sequence[row]) + " " + std::to_string(o.last_sequence[row]) + " " +
               std::to_string(o.first_command_row[row]) + " " + std::to_string(o.command_row_count[row]);
    }
    // Appends an owner row the way a bind writes it, without its commands.
    static void add_owner(retained_resource_store& store, const std::string& owner_id, int32_t generation,
                          int32_t first_command_row, int32_t command_row_count) {
        store.owners.owner_id.push_back(owner_id);
        store.owners.fragment_generation.push_back(generation);
        store.owners.first_sequence.push_back(0);
        store.owners.last_sequence.push_back(0);
        store.owners.first_command_row.push_back(first_command_row);
        store.owners.command_row_count.push_back(command_row_count);
    }
};

inline paint_descriptor make_paint(const std::string& id) {
    return {id, 10, 20, 30, 255, 4, 1, 100};
}

// A ready 1 x 1 image.
inline image_descriptor make_image(const std::string& id, int32_t generation) {
    return {id,     "image",    generation, 1,    1,           4,          "bgra8-hex",
            "srgb", "straight", "ready",    true, "sha:" + id, "0a0b0c0d", "test"};
}

inline std::string glyph_id(char digit) {
    return "sha256:" + std::string(64, digit);
}

// A 2 x 2 mask.
inline glyph_alpha_descriptor make_glyph(const std::string& id) {
    return {id, 2, 2, 2, 4, "a8-unorm-hex", "00ff7f80", "font"};
}

inline clip_descriptor make_clip(const std::string& id) {
    return {id, -5, -6, 100, 50, 3};
}

inline transform_descriptor make_transform(const std::string& id) {
    return {id, 10, -10, 100, 200, 45000};
}

inline command_descriptor make_command(int32_t sequence, const std::string& owner) {
    command_descriptor command;
    command.sequence = sequence;
    command.owner = owner;
    command.kind = "rect";
    command.paintId = "p1";
    return command;
}

} // namespace vuro

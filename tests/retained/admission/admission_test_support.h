/*
 * Test helpers for retained-resource admission tests: builders make commands, fragments, deltas
 * and sequence lists to feed store operations. A snapshot of the store's counters and summary,
 * taken before and after, shows whether an operation changed anything. The result checks compare
 * every field of an operation result, and a refusal is a result with no validations or
 * comparisons.
 */
#pragma once

#include "retained/admission/prepared_admission.h"
#include "retained/admission/prepared_candidate_batch.h"
#include "retained/records/canonical_identity.h"
#include "retained/store/retained_resource_store.h"
#include "tests/retained/store/store_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// Surface name that make_delta writes into every delta it returns.
inline constexpr const char* test_surface = "main";

// A command of the owner with no resource reference.
inline command_descriptor plain_command(int32_t sequence, const std::string& owner) {
    command_descriptor command;
    command.sequence = sequence;
    command.owner = owner;
    command.kind = "rect";
    return command;
}

// A well-formed fragment of the owner with one plain command per sequence, in the given order.
inline fragment_descriptor make_fragment(const std::string& owner, int32_t generation,
                                         const std::vector<int32_t>& sequences) {
    fragment_descriptor fragment;
    fragment.ownerId = owner;
    fragment.generation = generation;
    fragment.layout = {0, 0, 10, 10};
    fragment.ink = {0, 0, 10, 10};
    fragment.dependencies = {"k1", "k2", "k3", "k4", "k5", "layout"};
    fragment.source = "test";
    // Commands keep the given order and duplicates, so a list {50, 50} yields two commands with
    // sequence 50.
    for (const int32_t sequence : sequences) {
        fragment.commands.push_back(plain_command(sequence, owner));
    }
    return fragment;
}

inline resource_delta make_delta() {
    resource_delta delta;
    delta.surface = test_surface;
    return delta;
}

// Returns count consecutive sequences starting at first; for example (5, 3) gives {5, 6, 7}, and a
// count of zero or less gives an empty list.
inline std::vector<int32_t> sequence_range(int32_t first, int32_t count) {
    std::vector<int32_t> sequences;
    for (int32_t i = 0; i < count; ++i) {
        sequences.push_back(first + i);
    }
    return sequences;
}

// The store's observable state, compared whole before and after operations that must change nothing.
struct store_snapshot {
    std::string summary;
    int32_t index_nodes = 0;
    int32_t probe_total = 0;
    int32_t paints = 0;
    int32_t images = 0;
    int32_t glyphs = 0;
    int32_t clips = 0;
    int32_t transforms = 0;

    static store_snapshot of(retained_resource_store& store) {
        return {store.format_summary(),  store.get_index_node_count(), store.get_index_probe_total(),
                store.get_paint_count(), store.get_image_count(),      store.get_glyph_count(),
                store.get_clip_count(),  store.get_transform_count()};
    }
    // Defaulted equality compares all eight fields, so any changed count or summary makes
    // snapshots unequal.
    bool operator==(const store_snapshot&) const = default;
};

// Used by gtest when printing a failing comparison; it shows only the summary, nodes and probes,
// not the resource counts.
inline void PrintTo(const store_snapshot& s, std::ostream* os) {
    *os << s.summary << " nodes=" << s.index_nodes << " probes=" << s.probe_total;
}

// Every field is checked with EXPECT rather than ASSERT, so one mismatch still reports the
// remaining fields.
inline void expect_result(const operation_result& result, bool ok, int32_t revision, int32_t validations,
                          int32_t explicit_comparisons, int32_t payload_comparisons,
                          const std::string& message) {
    EXPECT_EQ(result.ok, ok);
    EXPECT_EQ(result.revision, revision);
    EXPECT_EQ(result.validations, validations);
    EXPECT_EQ(result.explicit_comparisons, explicit_comparisons);
    EXPECT_EQ(result.payload_comparisons, payload_comparisons);
    EXPECT_EQ(result.message, message);
}

// A refused result must report zero validations and comparisons and the given revision.
inline void expect_refused(const operation_result& result, int32_t revision, const std::string& message) {
    expect_result(result, false, revision, 0, 0, 0, message);
}

} // namespace vuro

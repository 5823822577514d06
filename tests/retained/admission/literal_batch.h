#pragma once

// The literal reading of candidate batches and prepared admission handles, kept for the tests: each
// step written as the algorithm reads, with plain lists of identity strings and no shortcut, so that the
// store's own batch operations and handles can be compared with it on random batches.

#include "retained/records/commands.h"
#include "retained/records/operation_result.h"
#include "retained/records/preflight_result.h"
#include "retained/records/resource_delta.h"
#include "retained/store/retained_resource_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// What a prepared admission records, field by field.
struct literal_item {
    bool ok = false;
    std::string message;
    int32_t validations = 0;
    int32_t explicit_comparisons = 0;
    int32_t payload_comparisons = 0;
    int32_t lookup_probes = 0;
    int32_t first_sequence = -1;
    int32_t last_sequence = -1;
    std::string fragment_identity;
    std::vector<std::string> command_identities;
    std::vector<std::string> delta_identities[5]; // paints, images, glyphs, clips, transforms
    std::vector<std::string> new_identities[5];
    std::vector<int32_t> paint_rows;
    std::vector<int32_t> image_rows;
    std::vector<int32_t> glyph_rows;
    std::vector<int32_t> clip_rows;
    std::vector<int32_t> transform_rows;
};

literal_item literal_record(const preflight_result& result, const fragment_descriptor& fragment,
                            const resource_delta& delta);
bool literal_matches(const literal_item& item, const fragment_descriptor& fragment,
                     const resource_delta& delta);
preflight_result literal_rebuild(const literal_item& item, const fragment_descriptor& fragment,
                                 const resource_delta& delta);

// What a prepared candidate batch records.
struct literal_batch {
    int32_t expected_revision = 0;
    bool ok = false;
    bool consumed = false;
    std::string message;
    std::vector<literal_item> items;
    int32_t validations = 0;
    int32_t explicit_comparisons = 0;
    int32_t payload_comparisons = 0;
    int32_t lookup_probes = 0;
    int32_t staging_probes = 0;
    int32_t staging_tally_a = 0;
    int32_t staging_tally_b = 0;
};

bool literal_batch_matches(const literal_batch& batch, const std::vector<fragment_descriptor>& fragments,
                           const std::vector<resource_delta>& deltas);

// prepare_candidate_batch and commit_candidate_batch of the store, read literally. They reach the store
// through the same virtual operations in the same order.
literal_batch literal_prepare(retained_resource_store& store,
                              const std::vector<fragment_descriptor>& fragments,
                              const std::vector<resource_delta>& deltas, int32_t expected_revision);
operation_result literal_commit(retained_resource_store& store, literal_batch& batch,
                                const std::vector<fragment_descriptor>& fragments,
                                const std::vector<resource_delta>& deltas);

} // namespace vuro

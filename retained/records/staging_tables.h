#pragma once

#include "retained/records/id_index.h"
#include "retained/records/resource_descriptors.h"

#include <cstdint>
#include <vector>

namespace vuro {

// The working set of a candidate batch, or of a single admission with one bucket: resources staged by
// earlier items but not yet in the store, three indexes over them and a few tallies. It only grows.
struct staging_tables {
    // Three empty indexes of bucket_count buckets (raised to 1 when lower), empty lists, zero tallies.
    explicit staging_tables(int32_t bucket_count);

    id_index resource_keys;     // identity keys of staged resources -> unified rows
    id_index owner_ids;         // raw owner ids of a batch's items
    id_index command_sequences; // "command-sequence" keys of a batch's commands
    std::vector<paint_descriptor> paints;
    std::vector<image_descriptor> images;
    std::vector<glyph_alpha_descriptor> glyphs;
    std::vector<clip_descriptor> clips;
    std::vector<transform_descriptor> transforms;
    int32_t staged_payload_bytes = 0;
    int32_t staged_index_nodes = 0;
    int32_t tally_a = 0; // no operation raises it; kept and copied
    int32_t tally_b = 0; // likewise

    // The probe counters of owner_ids, resource_keys and command_sequences, summed in 64 bits and
    // clamped to the int32 range.
    int32_t sum_probes() const;
};

} // namespace vuro

#pragma once

#include "retained/records/owner_binding.h"
#include "retained/records/resource_descriptors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// The outcome of one owner admission's preflight: whether it may be applied, why not, what the checks
// cost, the resources it adds and the binding that applying it writes.
struct preflight_result {
    bool ok = false;
    std::string message;
    int32_t validations = 0;
    int32_t explicit_comparisons = 0;
    int32_t payload_comparisons = 0;
    // Kept in 64 bits: lookups along long shared chains can visit more than 2^31 nodes.
    int64_t lookup_probes = 0;
    std::vector<paint_descriptor> new_paints;
    std::vector<image_descriptor> new_images;
    std::vector<glyph_alpha_descriptor> new_glyphs;
    std::vector<clip_descriptor> new_clips;
    std::vector<transform_descriptor> new_transforms;
    owner_binding binding;

    // Not ok, message "preflight-not-complete", zero counters, empty lists and a binding for the owner
    // with both sequences -1.
    static preflight_result construct(std::string owner_id, int32_t fragment_generation);

    // Puts this result in the state construct gives, keeping the room of its lists, so that one result
    // can serve many preflights one after another.
    void restart(std::string_view owner_id, int32_t fragment_generation);

    // lookup_probes clamped to the int32 range.
    int32_t get_lookup_probes() const;
};

} // namespace vuro

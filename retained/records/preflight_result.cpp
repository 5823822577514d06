/*
 * Resets and reports a preflight outcome. construct and restart give a result that is not ok, with
 * zero counters, empty resource lists and an empty binding for the owner. get_lookup_probes
 * reports the 64-bit probe total clamped to int32.
 */
#include "retained/records/preflight_result.h"

#include "retained/records/saturating.h"

#include <utility>
#include <vector>

namespace vuro {

preflight_result preflight_result::construct(std::string owner_id, int32_t fragment_generation) {
    preflight_result result;
    // construct goes through restart, so the fresh state and the reused state are set by the same
    // code.
    result.restart(owner_id, fragment_generation);
    return result;
}

void preflight_result::restart(std::string_view owner_id, int32_t fragment_generation) {
    ok = false;
    message = "preflight-not-complete";
    validations = 0;
    explicit_comparisons = 0;
    payload_comparisons = 0;
    lookup_probes = 0;
    new_paints.clear();
    new_images.clear();
    new_glyphs.clear();
    new_clips.clear();
    new_transforms.clear();
    binding.owner_id = owner_id;
    binding.fragment_generation = fragment_generation;
    binding.first_sequence = -1;
    binding.last_sequence = -1;
    binding.commands.clear();
    // clear keeps each list's capacity, which is what lets a reused result skip reallocation.
    for (std::vector<int32_t>* rows : {&binding.paint_rows, &binding.image_rows, &binding.glyph_rows,
                                       &binding.clip_rows, &binding.transform_rows}) {
        rows->clear();
    }
}

int32_t preflight_result::get_lookup_probes() const {
    return saturate_to_int32(lookup_probes);
}

} // namespace vuro

#include "retained/records/preflight_result.h"

#include "retained/records/saturating.h"

#include <utility>

namespace vuro {

preflight_result preflight_result::construct(std::string owner_id, int32_t fragment_generation) {
    preflight_result result;
    result.ok = false;
    result.message = "preflight-not-complete";
    result.binding.owner_id = std::move(owner_id);
    result.binding.fragment_generation = fragment_generation;
    result.binding.first_sequence = -1;
    result.binding.last_sequence = -1;
    return result;
}

int32_t preflight_result::get_lookup_probes() const {
    return saturate_to_int32(lookup_probes);
}

} // namespace vuro

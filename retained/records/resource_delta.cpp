#include "retained/records/resource_delta.h"

#include "retained/records/saturating.h"

namespace vuro {

int32_t resource_delta::count_entries(const resource_delta& delta) {
    // Summed in 64 bits and clamped: five long lists would wrap a 32-bit sum to a small or negative
    // count and slip past the entry limits that callers check.
    return count_sizes_saturated({delta.paints.size(), delta.images.size(), delta.glyphs.size(),
                                  delta.clips.size(), delta.transforms.size()});
}

} // namespace vuro

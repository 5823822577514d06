#pragma once

#include "retained/records/resource_descriptors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// The resources that travel with one owner fragment, admitted list by list in this order.
struct resource_delta {
    std::string surface;
    std::vector<paint_descriptor> paints;
    std::vector<image_descriptor> images;
    std::vector<glyph_alpha_descriptor> glyphs;
    std::vector<clip_descriptor> clips;
    std::vector<transform_descriptor> transforms;

    // Number of resources in the five lists, clamped to the int32 range.
    static int32_t count_entries(const resource_delta& delta);
};

} // namespace vuro

#pragma once

#include "retained/records/resource_descriptors.h"

#include <string>

namespace vuro {

// The validation checks of the per-kind admission: "" when the resource passes, else the message of
// the first check it fails. The paint's id length limit is not among them: the admission applies it
// after the count of validations.
std::string check_paint(const paint_descriptor& paint);
std::string check_glyph(const glyph_alpha_descriptor& glyph);
std::string check_clip(const clip_descriptor& clip);
std::string check_transform(const transform_descriptor& transform);

} // namespace vuro

#pragma once

#include "retained/records/resource_descriptors.h"

#include <string>

namespace vuro {

// "" when the image may enter the retained store, else the message of the first rule it breaks. Only a
// "ready" image carries pixels (BGRA8 as hexadecimal text, at most 512 x 512); "loading", "empty" and
// "error" images are placeholders without pixels.
std::string validate_render_image(const image_descriptor& image);

} // namespace vuro

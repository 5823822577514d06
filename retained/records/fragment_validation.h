#pragma once

#include "retained/records/commands.h"

#include <string>
#include <string_view>

namespace vuro {

// "" when the rectangle lies within the retained geometry bounds (x and y within -1000000..1000000,
// width and height within 0..1000000), else "<label> exceeds bounded retained geometry".
std::string check_retained_geometry(const retained_rect& rect, std::string_view label);

// "" when the fragment is well formed, else the message of the first broken rule: a bounded owner id,
// positive generation and a source; bounded layout and ink bounds of positive size with the ink
// containing the layout; a complete dependency signature; 1..4096 commands that all belong to the
// owner; transform and clip pushes and pops that never go below zero and balance at the end.
std::string validate_owner_fragment(const fragment_descriptor& fragment);

} // namespace vuro

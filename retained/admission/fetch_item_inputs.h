#pragma once

#include "retained/records/commands.h"
#include "retained/records/fetch_ahead.h"
#include "retained/records/resource_delta.h"

namespace vuro {

// Asks for the lines of an item's commands and new resources ahead of the code that reads them: a
// batch of thousands of items does not stay cached from one pass over its inputs to the next.
inline void fetch_item_inputs(const fragment_descriptor& fragment, const resource_delta& delta) {
    fetch_elements(fragment.commands);
    fetch_elements(delta.paints);
    fetch_elements(delta.images);
    fetch_elements(delta.glyphs);
    fetch_elements(delta.clips);
    fetch_elements(delta.transforms);
}

} // namespace vuro

#pragma once

#include "retained/records/commands.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// What applying an admitted preflight writes for its owner: the command range, the commands and the
// resolved row of each command per resource kind (-1 = none). The five row lists have one entry per
// command.
struct owner_binding {
    std::string owner_id;
    int32_t fragment_generation = 0;
    int32_t first_sequence = -1;
    int32_t last_sequence = -1;
    std::vector<command_descriptor> commands;
    std::vector<int32_t> paint_rows;
    std::vector<int32_t> image_rows;
    std::vector<int32_t> glyph_rows;
    std::vector<int32_t> clip_rows;
    std::vector<int32_t> transform_rows;
};

} // namespace vuro

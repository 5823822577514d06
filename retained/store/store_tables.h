#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// The column tables of a retained resource store. Each table holds one vector per field; row i of a
// table is element i of every column, and all columns of a table have the same length. The resource
// columns follow the field order of their descriptors.

struct paint_table {
    std::vector<std::string> id;
    std::vector<int32_t> red;
    std::vector<int32_t> green;
    std::vector<int32_t> blue;
    std::vector<int32_t> alpha;
    std::vector<int32_t> radius;
    std::vector<int32_t> border_width;
    std::vector<int32_t> opacity;
};

struct image_table {
    std::vector<std::string> id;
    std::vector<std::string> kind;
    std::vector<int32_t> generation;
    std::vector<int32_t> width;
    std::vector<int32_t> height;
    std::vector<int32_t> size_bytes;
    std::vector<std::string> format;
    std::vector<std::string> color_space;
    std::vector<std::string> alpha_mode;
    std::vector<std::string> state;
    std::vector<bool> resident; // packed, one bit per row
    std::vector<std::string> content_identity;
    std::vector<std::string> payload;
    std::vector<std::string> source;
};

struct glyph_table {
    std::vector<std::string> id;
    std::vector<int32_t> width;
    std::vector<int32_t> height;
    std::vector<int32_t> stride;
    std::vector<int32_t> size_bytes;
    std::vector<std::string> format;
    std::vector<std::string> payload;
    std::vector<std::string> source;
};

struct clip_table {
    std::vector<std::string> id;
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    std::vector<int32_t> width;
    std::vector<int32_t> height;
    std::vector<int32_t> radius;
};

struct transform_table {
    std::vector<std::string> id;
    std::vector<int32_t> translate_x;
    std::vector<int32_t> translate_y;
    std::vector<int32_t> scale_x;
    std::vector<int32_t> scale_y;
    std::vector<int32_t> rotation;
};

// One row per bound owner. An owner's commands occupy the command rows first_command_row ..
// first_command_row + command_row_count - 1, in fragment order; the sequences are those of the first
// and last listed commands of its fragment.
struct owner_table {
    std::vector<std::string> owner_id;
    std::vector<int32_t> fragment_generation;
    std::vector<int32_t> first_sequence;
    std::vector<int32_t> last_sequence;
    std::vector<int32_t> first_command_row;
    std::vector<int32_t> command_row_count;
};

// One row per retained command; the five resolved rows are -1 where the command has no resource.
struct command_table {
    std::vector<int32_t> sequence;
    std::vector<int32_t> owner_row;
    std::vector<std::string> canonical_identity;
    std::vector<std::string> kind;
    std::vector<std::string> resource_id;
    std::vector<int32_t> image_generation;
    std::vector<int32_t> paint_row;
    std::vector<int32_t> image_row;
    std::vector<int32_t> glyph_row;
    std::vector<int32_t> clip_row;
    std::vector<int32_t> transform_row;
};

} // namespace vuro

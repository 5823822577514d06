#pragma once

#include "retained/records/fetch_ahead.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace vuro {

// Room for rows more elements, grown at least geometrically so that many small reservations in a row
// stay linear.
template <typename Column> void grow_column(Column& column, size_t rows) {
    const size_t wanted = column.size() + rows;
    if (wanted > column.capacity()) {
        column.reserve(std::max(wanted, 2 * column.capacity()));
    }
}

// The packed bit column has no bytes of its own to fetch.
inline void fetch_column_room(const std::vector<bool>&) {}
template <typename Column> void fetch_column_room(const Column& column) {
    fetch_append_room(column);
}

// Room for rows more rows in every column of a table.
template <typename Table> void reserve_more_rows(Table& table, size_t rows) {
    std::apply([rows](auto&... column) { (grow_column(column, rows), ...); }, table.columns());
}

// fetch_append_room for every column of a table, ahead of appending a row.
template <typename Table> void fetch_row_room(const Table& table) {
    std::apply([](const auto&... column) { (fetch_column_room(column), ...); }, table.columns());
}

// The column tables of a retained resource store. Each table holds one vector per field; row i of a
// table is element i of every column, and all columns of a table have the same length. The resource
// columns follow the field order of their descriptors, and columns() lists them in that order.

struct paint_table {
    std::vector<std::string> id;
    std::vector<int32_t> red;
    std::vector<int32_t> green;
    std::vector<int32_t> blue;
    std::vector<int32_t> alpha;
    std::vector<int32_t> radius;
    std::vector<int32_t> border_width;
    std::vector<int32_t> opacity;

    auto columns() { return std::tie(id, red, green, blue, alpha, radius, border_width, opacity); }
    auto columns() const { return std::tie(id, red, green, blue, alpha, radius, border_width, opacity); }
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

    auto columns() {
        return std::tie(id, kind, generation, width, height, size_bytes, format, color_space, alpha_mode,
                        state, resident, content_identity, payload, source);
    }
    auto columns() const {
        return std::tie(id, kind, generation, width, height, size_bytes, format, color_space, alpha_mode,
                        state, resident, content_identity, payload, source);
    }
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

    auto columns() { return std::tie(id, width, height, stride, size_bytes, format, payload, source); }
    auto columns() const { return std::tie(id, width, height, stride, size_bytes, format, payload, source); }
};

struct clip_table {
    std::vector<std::string> id;
    std::vector<int32_t> x;
    std::vector<int32_t> y;
    std::vector<int32_t> width;
    std::vector<int32_t> height;
    std::vector<int32_t> radius;

    auto columns() { return std::tie(id, x, y, width, height, radius); }
    auto columns() const { return std::tie(id, x, y, width, height, radius); }
};

struct transform_table {
    std::vector<std::string> id;
    std::vector<int32_t> translate_x;
    std::vector<int32_t> translate_y;
    std::vector<int32_t> scale_x;
    std::vector<int32_t> scale_y;
    std::vector<int32_t> rotation;

    auto columns() { return std::tie(id, translate_x, translate_y, scale_x, scale_y, rotation); }
    auto columns() const { return std::tie(id, translate_x, translate_y, scale_x, scale_y, rotation); }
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

    // The rows every column holds. While a bind writes its owner row, the owner id is appended alone
    // first, so that row is not yet complete.
    size_t complete_rows() const {
        return std::min({owner_id.size(), fragment_generation.size(), first_sequence.size(),
                         last_sequence.size(), first_command_row.size(), command_row_count.size()});
    }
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

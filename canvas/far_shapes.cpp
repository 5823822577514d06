#include "canvas/far_shapes.h"

#include "platform/gl.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vuro {

namespace {

constexpr float driver_clip_min = -32768.0f;
constexpr float driver_clip_max = 32767.0f;

bool driver_clips_right(const canvas_vertex& vertex) {
    return vertex.x >= driver_clip_min && vertex.x <= driver_clip_max && vertex.y >= driver_clip_min &&
           vertex.y <= driver_clip_max;
}

bool canvas_model_view() {
    std::array<GLfloat, 16> matrix{};
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix.data());
    for (size_t i = 0; i < matrix.size(); ++i) {
        if (matrix[i] != (i % 5 == 0 ? 1.0f : 0.0f)) {
            return false;
        }
    }
    return true;
}

// A point of a polygon being cut, in extended precision so that the cut points of edges between far-off
// float vertices land within a small fraction of a pixel of the edge.
struct cut_point {
    long double x;
    long double y;
};

// The point of the edge from a to b whose coordinate on the axis (x or y) is bound (a and b lie on either
// side of it).
cut_point cut_at(const cut_point& a, const cut_point& b, long double cut_point::*axis, long double bound) {
    const long double along = (bound - a.*axis) / (b.*axis - a.*axis);
    cut_point point{a.x + (b.x - a.x) * along, a.y + (b.y - a.y) * along};
    point.*axis = bound;
    return point;
}

// The convex polygon cut to the points whose coordinate on the axis is at least bound (keep_above) or at
// most bound (Sutherland-Hodgman, one side of the box).
std::vector<cut_point> cut_to_side(const std::vector<cut_point>& polygon, long double cut_point::*axis,
                                   long double bound, bool keep_above) {
    const auto inside = [&](const cut_point& p) { return keep_above ? p.*axis >= bound : p.*axis <= bound; };
    std::vector<cut_point> kept;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const cut_point& from = polygon[i];
        const cut_point& to = polygon[(i + 1) % polygon.size()];
        if (inside(from)) {
            kept.push_back(from);
        }
        if (inside(from) != inside(to)) {
            kept.push_back(cut_at(from, to, axis, bound));
        }
    }
    return kept;
}

} // namespace

canvas_box client_cut_box(const window_record& record) {
    return {-1.0f, -1.0f, float(std::max(record.client_width, 1)) + 1.0f,
            float(std::max(record.client_height, 1)) + 1.0f};
}

bool cut_first(std::span<const canvas_vertex> vertices) {
    const bool in_range = std::all_of(vertices.begin(), vertices.end(),
                                      [](const canvas_vertex& vertex) { return driver_clips_right(vertex); });
    return !in_range && canvas_model_view();
}

void draw_cut_polygon(const window_record& record, std::span<const canvas_vertex> vertices) {
    const canvas_box box = client_cut_box(record);
    std::vector<cut_point> polygon;
    for (const canvas_vertex& vertex : vertices) {
        polygon.push_back({vertex.x, vertex.y});
    }
    polygon = cut_to_side(polygon, &cut_point::x, box.left, true);
    polygon = cut_to_side(polygon, &cut_point::x, box.right, false);
    polygon = cut_to_side(polygon, &cut_point::y, box.top, true);
    polygon = cut_to_side(polygon, &cut_point::y, box.bottom, false);
    if (polygon.size() < 3) {
        return;
    }
    glBegin(GL_POLYGON);
    for (const cut_point& point : polygon) {
        glVertex2f(float(point.x), float(point.y));
    }
    glEnd();
}

} // namespace vuro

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

// The convex polygon cut to the side of one line where inside() holds (Sutherland-Hodgman).
template <class Inside, class Cut>
std::vector<cut_point> cut_polygon(const std::vector<cut_point>& polygon, Inside inside, Cut cut) {
    std::vector<cut_point> kept;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const cut_point& from = polygon[i];
        const cut_point& to = polygon[(i + 1) % polygon.size()];
        if (inside(from)) {
            kept.push_back(from);
        }
        if (inside(from) != inside(to)) {
            kept.push_back(cut(from, to));
        }
    }
    return kept;
}

// The point of the edge from a to b where x equals `edge` (a and b lie on either side of it).
cut_point cut_at_x(const cut_point& a, const cut_point& b, long double edge) {
    return {edge, a.y + (b.y - a.y) * ((edge - a.x) / (b.x - a.x))};
}

cut_point cut_at_y(const cut_point& a, const cut_point& b, long double edge) {
    return {a.x + (b.x - a.x) * ((edge - a.y) / (b.y - a.y)), edge};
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
    const long double left = box.left;
    const long double top = box.top;
    const long double right = box.right;
    const long double bottom = box.bottom;
    std::vector<cut_point> polygon;
    for (const canvas_vertex& vertex : vertices) {
        polygon.push_back({vertex.x, vertex.y});
    }
    polygon = cut_polygon(
        polygon, [&](const cut_point& p) { return p.x >= left; },
        [&](const cut_point& a, const cut_point& b) { return cut_at_x(a, b, left); });
    polygon = cut_polygon(
        polygon, [&](const cut_point& p) { return p.x <= right; },
        [&](const cut_point& a, const cut_point& b) { return cut_at_x(a, b, right); });
    polygon = cut_polygon(
        polygon, [&](const cut_point& p) { return p.y >= top; },
        [&](const cut_point& a, const cut_point& b) { return cut_at_y(a, b, top); });
    polygon = cut_polygon(
        polygon, [&](const cut_point& p) { return p.y <= bottom; },
        [&](const cut_point& a, const cut_point& b) { return cut_at_y(a, b, bottom); });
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

#pragma once

// Shapes that reach far beyond the window. The graphics driver clips primitives in single precision: a
// primitive with vertices far beyond the viewport on both sides (about 2^23 viewport sizes away) is cut in
// the wrong place, and a band across the window comes out half drawn. Vertices within the 16-bit range
// are always clipped right. A primitive with a vertex beyond it is cut to the client area (and one pixel
// around it) by the canvas first, which changes nothing drawn, since drawing never reaches beyond the
// client area.

#include "canvas/window_registry.h"

#include <cstddef>
#include <span>

namespace vuro {

// A vertex in canvas pixels, as handed to OpenGL.
struct canvas_vertex {
    float x;
    float y;
};

// The client area and one pixel around it, in canvas pixels.
struct canvas_box {
    float left;
    float top;
    float right;
    float bottom;
};
canvas_box client_cut_box(const window_record& record);

// True when the primitive must be cut before it is drawn: a vertex lies beyond the 16-bit range and
// canvas coordinates are client pixels (the model-view is the identity BeginFrame loads; a program that
// moves the canvas with a model-view of its own keeps the driver's clipping).
bool cut_first(std::span<const canvas_vertex> vertices);

// The convex polygon cut to client_cut_box and drawn as one GL_POLYGON (nothing when no area is left).
void draw_cut_polygon(const window_record& record, std::span<const canvas_vertex> vertices);

} // namespace vuro

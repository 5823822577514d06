#pragma once

// The frame and the immediate-mode drawing calls of the canvas: a frame is BeginFrame ... EndFrame on
// the current window, in client pixels with the origin at the top left and y downwards. Colours are
// 0..255 channels (clamped), decoded to linear light on a window whose framebuffer encodes sRGB.

#include "canvas/window_registry.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vuro {

// Pumps messages and returns the current window with its GL context current. Throws
// qorn_runtime_exception "window.canvas: window/canvas runtime window is not open for <api_name>"
// when the current window is missing, closed, or lacks its window, device context or GL context.
window_record& require_open_window(std::string_view api_name);

// Starts a frame: viewport and top-down projection of the client area, state reset, blending on, the
// background cleared, and the standard header (caption, the title as a heading, the subtitle).
void BeginFrame(const std::string& title, const std::string& subtitle);
// Resets the scissor and stencil state, flushes and presents the frame.
void EndFrame();

// Limits drawing to the rectangle (top-down canvas coordinates); a negative width or height is an empty
// rectangle. A rectangle with an edge beyond the 16-bit range is cut to the client area first.
void SetScissor(int64_t x, int64_t y, int64_t width, int64_t height);
void ClearScissor();

// Opaque filled rectangle; a negative width draws nothing, a negative height draws above y.
void DrawRectRgba(int64_t x, int64_t y, int64_t width, int64_t height, int64_t red, int64_t green,
                  int64_t blue);
// Opaque button shape 44 pixels high with corner radius 10 (less for narrow widths).
void DrawRoundedRectRgba(int64_t x, int64_t y, int64_t width, int64_t red, int64_t green, int64_t blue);
// A straight line as a filled quad of the given thickness (1 when 0 or below), without end caps.
void DrawLineRgba(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t thickness, int64_t red,
                  int64_t green, int64_t blue, int64_t alpha);

// Sets the OpenGL current colour by the canvas colour rule.
void set_color_rgba(int64_t red, int64_t green, int64_t blue, int64_t alpha);

// Process-wide frame statistics, each on its own cache line. EndFrame ORs 2 into the state bits and
// counts presented frames, saturating at the largest int64.
struct frame_statistics {
    alignas(64) std::atomic<uint64_t> frame_state_bits{0};
    alignas(64) std::atomic<int64_t> presented_frame_count{0};
};
frame_statistics& frame_statistics_words();

constexpr uint64_t frame_presented_bit = 2;

} // namespace vuro

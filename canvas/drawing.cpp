/*
 * Immediate-mode OpenGL drawing for the current window, in canvas coordinates with y growing
 * downwards. Every public call starts with require_open_window, which pumps messages, checks that
 * the window and its contexts exist, and makes its GL context current. BeginFrame sets the
 * projection, resets stencil and scissor, turns on blending, clears and draws the header. The Draw
 * calls then emit quads or fans, handing a shape to draw_cut_polygon whenever cut_first asks.
 * EndFrame counts the frame in the shared frame_statistics and presents it through PresentLayered
 * or SwapBuffers.
 */
#include "canvas/drawing.h"

#include "canvas/far_shapes.h"
#include "canvas/layered_presentation.h"
#include "canvas/srgb.h"
#include "canvas/text.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/wgl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vuro {

using namespace platform;

namespace {

constexpr int64_t background_red = 17;
constexpr int64_t background_green = 27;
constexpr int64_t background_blue = 34;

// Rounded rectangles are always 44 pixels high, with corners of at most 10 pixels and never more
// than half that height.
constexpr int64_t button_height = 44;
constexpr float button_half_height = 22.0f;
constexpr float button_corner_radius = 10.0f;

int64_t clamp_channel(int64_t channel) {
    return std::clamp<int64_t>(channel, 0, 255);
}

// Canvas coordinates are summed in double precision, so that no 64-bit sum can overflow, and handed to
// OpenGL as floats.
float canvas_sum(int64_t a, int64_t b) {
    // For example, INT64_MAX plus 1 becomes about 9.22e18 instead of wrapping to a negative value.
    return float(double(a) + double(b));
}

// cos(k * 11.25 degrees) for k = 0..8.
constexpr std::array<float, 9> quarter_cosines = {
    1.0f, 0.98078528f, 0.92387953f, 0.83146961f, 0.70710678f, 0.55557023f, 0.38268343f, 0.19509032f, 0.0f};

struct unit_vector {
    float x;
    float y;
};

// Nine points per corner over 90 degrees, corners in the order top-right (-90..0), bottom-right (0..90),
// bottom-left (90..180), top-left (180..270); y grows downwards.
constexpr std::array<unit_vector, 36> make_corner_arcs() {
    std::array<unit_vector, 36> arcs{};
    // Index i / 9 picks the corner, matching the order of the centres in DrawRoundedRectRgba.
    // Since cos(90 - θ) = sin θ, the sines are the cosine table read backwards.
    for (size_t k = 0; k < 9; ++k) {
        const float c = quarter_cosines[k];     // cos(k * step)
        const float s = quarter_cosines[8 - k]; // sin(k * step)
        arcs[k] = {s, -c};                      // -90 + k * step
        arcs[9 + k] = {c, s};                   // 0 + k * step
        arcs[18 + k] = {-s, c};                 // 90 + k * step
        arcs[27 + k] = {-c, -s};                // 180 + k * step
    }
    return arcs;
}
constexpr std::array<unit_vector, 36> corner_arcs = make_corner_arcs();

// A quad as one GL_QUADS primitive, or cut first when the driver would clip it wrongly.
void draw_quad(const window_record& record, const std::array<canvas_vertex, 4>& vertices) {
    if (cut_first(vertices)) {
        draw_cut_polygon(record, vertices);
        return;
    }
    glBegin(GL_QUADS);
    for (const canvas_vertex& vertex : vertices) {
        glVertex2f(vertex.x, vertex.y);
    }
    glEnd();
}

float background_channel(const window_record& record, int64_t channel) {
    return record.srgb_framebuffer ? srgb_to_linear(channel) : float(channel) / 255.0f;
}

void reset_stencil_and_scissor() {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void set_frame_projection(const window_record& record) {
    const int32_t width = record.client_width > 0 ? record.client_width : 1;
    const int32_t height = record.client_height > 0 ? record.client_height : 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), double(height), 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void enable_blending(const window_record& record) {
    glEnable(GL_BLEND);
    // For a translucent window with the separate function, destination alpha becomes source alpha
    // plus destination alpha times (1 - source alpha), instead of being scaled by source alpha
    // like the colour. Without the function, colour and alpha blend alike.
    if (record.translucent && record.blend_func_separate != nullptr) {
        record.blend_func_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void clear_background(const window_record& record) {
    // Stencil is cleared to 0 along with the colour, so each frame starts with no stencil marks.
    glClearStencil(0);
    glClearColor(background_channel(record, background_red), background_channel(record, background_green),
                 background_channel(record, background_blue), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void draw_header(const std::string& title, const std::string& subtitle) {
    DrawCaption("VURO / OPEN SOURCE PLAYGROUND", 34, 25);
    DrawHeading(title, 34, 57, 210);
    DrawCaption(subtitle, 36, 111);
}

void count_presented_frame(frame_statistics& statistics) {
    statistics.frame_state_bits.fetch_or(frame_presented_bit);
    int64_t count = statistics.presented_frame_count.load();
    // Saturating increment: compare_exchange_weak reloads count whenever the stored value differs,
    // and the loop stops at INT64_MAX so the counter never wraps.
    while (count != std::numeric_limits<int64_t>::max() &&
           !statistics.presented_frame_count.compare_exchange_weak(count, count + 1)) {
    }
}

struct scissor_box {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The graphics driver keeps box edges in 16-bit integers: an edge beyond them wraps around (65536 to 0).
constexpr __int128 driver_edge_min = std::numeric_limits<int16_t>::min();
constexpr __int128 driver_edge_max = std::numeric_limits<int16_t>::max();

// The driver takes edges in -32768..32767.
bool driver_takes(__int128 edge) {
    return edge >= driver_edge_min && edge <= driver_edge_max;
}

// The top-down rectangle as OpenGL's bottom-up box: y' = client height - (y + height), and a negative
// width or height is 0 (OpenGL would reject it and keep the previous box in force). A box with an edge the
// driver cannot take is cut to the client area instead, which changes nothing drawn, since drawing never
// reaches beyond the client area.
scissor_box bottom_up_box(const window_record& record, int64_t x, int64_t y, int64_t width, int64_t height) {
    const __int128 client_height = record.client_height;
    const __int128 left = x;
    // Example: a client height of 600 with y 100 and height 50 gives bottom 450 and top 500. A
    // width of -5 gives right = left, an empty box. __int128 keeps every int64 sum exact.
    const __int128 bottom = client_height - (__int128(y) + height);
    const __int128 right = left + std::max<int64_t>(width, 0);
    const __int128 top = bottom + std::max<int64_t>(height, 0);
    if (driver_takes(left) && driver_takes(bottom) && driver_takes(right) && driver_takes(top)) {
        return {int32_t(left), int32_t(bottom), int32_t(right - left), int32_t(top - bottom)};
    }
    // Example: with a client width of 800, x = -100000 and width 200000 give right 100000, so the
    // box is cut to left 0 and right 800.
    const __int128 client_width = std::max(record.client_width, 1);
    const __int128 client_top = std::max(record.client_height, 1);
    const __int128 box_left = std::clamp<__int128>(left, 0, client_width);
    const __int128 box_right = std::max(box_left, std::clamp<__int128>(right, 0, client_width));
    // The bottom of a box whose height was negative lies above its top; the cut box is then empty.
    const __int128 box_bottom = std::clamp<__int128>(bottom, 0, client_top);
    const __int128 box_top = std::max(box_bottom, std::clamp<__int128>(top, 0, client_top));
    return {int32_t(box_left), int32_t(box_bottom), int32_t(box_right - box_left),
            int32_t(box_top - box_bottom)};
}

} // namespace

frame_statistics& frame_statistics_words() {
    static frame_statistics statistics;
    return statistics;
}

window_record& require_open_window(std::string_view api_name) {
    // Messages are pumped first, so a window closed since the last call is noticed here.
    PumpMessages();
    window_record* record = find_current_window();
    const bool open = record != nullptr && record->alive && record->window != nullptr &&
                      record->device_context != nullptr && record->gl_context != nullptr;
    if (!open) {
        // raise_if_failed gets a false condition, so the failure carries the calling API's name.
        raise_if_failed(false, "window/canvas runtime window is not open for " + std::string(api_name));
    }
    // Makes this window's context current, so every following GL call reaches this window.
    wglMakeCurrent(record->device_context, record->gl_context);
    return *record;
}

void set_color_rgba(int64_t red, int64_t green, int64_t blue, int64_t alpha) {
    // Channels outside 0..255 are clamped: 300 becomes 255 and -4 becomes 0.
    red = clamp_channel(red);
    green = clamp_channel(green);
    blue = clamp_channel(blue);
    alpha = clamp_channel(alpha);
    const window_record* record = find_current_window();
    // With an sRGB framebuffer the colour is converted to linear, while alpha stays a plain
    // fraction of 255.
    if (record != nullptr && record->srgb_framebuffer) {
        glColor4f(srgb_to_linear(red), srgb_to_linear(green), srgb_to_linear(blue), float(alpha) / 255.0f);
    } else {
        glColor4ub(GLubyte(red), GLubyte(green), GLubyte(blue), GLubyte(alpha));
    }
}

void BeginFrame(const std::string& title, const std::string& subtitle) {
    const window_record& record = require_open_window("BeginFrame");
    // Projection comes first, then the state, so the header is drawn with blending on and no stale
    // scissor or stencil.
    set_frame_projection(record);
    glDisable(GL_DEPTH_TEST);
    reset_stencil_and_scissor();
    enable_blending(record);
    clear_background(record);
    draw_header(title, subtitle);
}

void EndFrame() {
    window_record& record = require_open_window("EndFrame");
    // The frame is counted before it is presented.
    count_presented_frame(frame_statistics_words());
    // Leaves scissor and stencil off between frames.
    reset_stencil_and_scissor();
    glFlush();
    if (record.translucent) {
        PresentLayered(record);
    } else {
        SwapBuffers(record.device_context);
    }
}

void SetScissor(int64_t x, int64_t y, int64_t width, int64_t height) {
    const window_record& record = require_open_window("SetScissor");
    glEnable(GL_SCISSOR_TEST);
    const scissor_box box = bottom_up_box(record, x, y, width, height);
    glScissor(box.x, box.y, box.width, box.height);
}

void ClearScissor() {
    require_open_window("ClearScissor");
    glDisable(GL_SCISSOR_TEST);
}

void DrawRectRgba(int64_t x, int64_t y, int64_t width, int64_t height, int64_t red, int64_t green,
                  int64_t blue) {
    const window_record& record = require_open_window("DrawRectRgba");
    set_color_rgba(red, green, blue, 255);
    // A negative width becomes zero; height is not clamped, so a negative height puts the bottom
    // edge above y.
    const int64_t shown_width = std::max<int64_t>(width, 0);
    const float left = float(x);
    const float top = float(y);
    const float right = canvas_sum(x, shown_width);
    const float bottom = canvas_sum(y, height);
    draw_quad(record, {{{left, top}, {right, top}, {right, bottom}, {left, bottom}}});
}

void DrawRoundedRectRgba(int64_t x, int64_t y, int64_t width, int64_t red, int64_t green, int64_t blue) {
    const window_record& record = require_open_window("DrawRoundedRectRgba");
    const float w = std::max(float(width), 0.0f);
    if (w <= 0.0f) {
        return;
    }
    // The radius is min(w / 2, 10, 22): a width of 12 gives 6, and a width of 1 gives 0.5, which
    // falls back to a plain 44-high rectangle.
    const float radius = std::min(std::min(w / 2.0f, button_corner_radius), button_half_height);
    if (radius <= 0.5f) {
        DrawRectRgba(x, y, width, button_height, red, green, blue);
        return;
    }
    const float left = float(x);
    const float top = float(y);
    const std::array<canvas_vertex, 4> centres = {{
        {left + w - radius, top + radius},
        {left + w - radius, top + float(button_height) - radius},
        {left + radius, top + float(button_height) - radius},
        {left + radius, top + radius},
    }};
    std::array<canvas_vertex, 36> outline{};
    for (size_t i = 0; i < corner_arcs.size(); ++i) {
        const canvas_vertex& centre = centres[i / 9];
        outline[i] = {centre.x + radius * corner_arcs[i].x, centre.y + radius * corner_arcs[i].y};
    }
    set_color_rgba(red, green, blue, 255);
    if (cut_first(outline)) {
        draw_cut_polygon(record, outline);
        return;
    }
    // The fan's hub is the rectangle's centre. The 36 outline points follow, and the first is
    // repeated to close the last segment.
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(left + w / 2.0f, top + button_half_height);
    for (const canvas_vertex& point : outline) {
        glVertex2f(point.x, point.y);
    }
    glVertex2f(outline[0].x, outline[0].y);
    glEnd();
}

void DrawLineRgba(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t thickness, int64_t red,
                  int64_t green, int64_t blue, int64_t alpha) {
    const window_record& record = require_open_window("DrawLineRgba");
    const float half = float(thickness > 0 ? thickness : 1) / 2.0f;
    const float start_x = float(x0);
    const float start_y = float(y0);
    const float end_x = float(x1);
    const float end_y = float(y1);
    // The direction is worked out in double precision so that no coordinate difference overflows.
    const double dx = double(x1) - double(x0);
    const double dy = double(y1) - double(y0);
    const double length_squared = dx * dx + dy * dy;
    std::array<canvas_vertex, 4> quad{};
    // For zero length, a square with sides as long as the thickness is centred on the start point.
    if (length_squared <= 0.0) {
        quad = {{{start_x - half, start_y - half},
                 {start_x + half, start_y - half},
                 {start_x + half, start_y + half},
                 {start_x - half, start_y + half}}};
    } else {
        const double length = std::sqrt(length_squared);
        // (nx, ny) is the unit normal (-dy, dx) scaled by half. From (0, 0) to (10, 0) with
        // thickness 4 it is (0, 2), so the quad is (0, 2), (10, 2), (10, -2), (0, -2).
        const float nx = float(-dy / length * double(half));
        const float ny = float(dx / length * double(half));
        quad = {{{start_x + nx, start_y + ny},
                 {end_x + nx, end_y + ny},
                 {end_x - nx, end_y - ny},
                 {start_x - nx, start_y - ny}}};
    }
    set_color_rgba(red, green, blue, alpha);
    draw_quad(record, quad);
}

} // namespace vuro

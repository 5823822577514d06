#include "canvas/text.h"

#include "canvas/drawing.h"
#include "canvas/window_registry.h"
#include "platform/gl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vuro {

namespace {

constexpr int32_t heading_red = 221;
constexpr int32_t heading_green = 233;
constexpr int32_t heading_blue = 230;
constexpr int32_t caption_red = 139;
constexpr int32_t caption_green = 169;
constexpr int32_t caption_blue = 169;

constexpr int32_t caption_style = 150;
constexpr int32_t heading_style = 250;
constexpr int32_t large_heading_style = 330;

constexpr GLuint first_glyph = 32;
constexpr unsigned char question_mark = '?';

bool is_printable_ascii(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

unsigned char byte_at(std::string_view text, size_t position) {
    return static_cast<unsigned char>(text[position]);
}

// The bold member of the pair when it was made, else the regular one.
const font_slot& chosen_font(const window_record& record, const text_style& style) {
    const font_slot& bold = record.fonts[style.bold_slot];
    if (bold.list_base != 0 && bold.font != nullptr) {
        return bold;
    }
    return record.fonts[style.regular_slot];
}

// The window coordinates of the canvas point (x, y, 0) under the current matrices and viewport, as the
// raster position would have them.
std::array<double, 2> window_point(float x, float y) {
    std::array<GLdouble, 16> model_view{};
    std::array<GLdouble, 16> projection{};
    std::array<GLint, 4> viewport{};
    glGetDoublev(GL_MODELVIEW_MATRIX, model_view.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    std::array<double, 4> eye{};
    std::array<double, 4> clip{};
    for (size_t row = 0; row < 4; ++row) {
        eye[row] = model_view[row] * x + model_view[4 + row] * y + model_view[12 + row];
    }
    for (size_t row = 0; row < 4; ++row) {
        for (size_t k = 0; k < 4; ++k) {
            clip[row] += projection[4 * k + row] * eye[k];
        }
    }
    return {viewport[0] + (clip[0] / clip[3] + 1.0) * viewport[2] / 2.0,
            viewport[1] + (clip[1] / clip[3] + 1.0) * viewport[3] / 2.0};
}

bool raster_position_valid() {
    GLint valid = GL_FALSE;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    return valid != GL_FALSE;
}

// The raster position at (x, y). A position outside the viewport is invalid, and glyphs drawn from an
// invalid position draw nothing, so text that starts left of, above or below the window would vanish
// whole instead of being cut at the window's edge. Such a position is reached instead from the nearest
// canvas point inside the window by a bitmap of no pixels, which moves the raster position and leaves
// it valid wherever it lands. A position that is valid is set exactly as asked.
void set_text_origin(float x, float y) {
    glRasterPos2f(x, y);
    if (raster_position_valid()) {
        return;
    }
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    if (viewport[2] < 1 || viewport[3] < 1) {
        return;
    }
    const std::array<double, 2> target = window_point(x, y);
    glRasterPos2f(std::clamp(x, 0.0f, float(viewport[2] - 1)), std::clamp(y, 0.0f, float(viewport[3] - 1)));
    if (!raster_position_valid() || !std::isfinite(target[0]) || !std::isfinite(target[1])) {
        return;
    }
    std::array<GLfloat, 4> inside{};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, inside.data());
    glBitmap(0, 0, 0.0f, 0.0f, float(target[0] - inside[0]), float(target[1] - inside[1]), nullptr);
}

void call_glyphs(const unsigned char* bytes, size_t count) {
    while (count > 0) {
        const size_t chunk = std::min<size_t>(count, size_t(std::numeric_limits<GLsizei>::max()));
        glCallLists(GLsizei(chunk), GL_UNSIGNED_BYTE, bytes);
        bytes += chunk;
        count -= chunk;
    }
}

// The drawing step: runs of printable ASCII with one call each, a "?" for everything else.
void DrawText(const std::string& text, int32_t x, int32_t y, uint32_t list_base, int32_t baseline_offset,
              int32_t red, int32_t green, int32_t blue) {
    require_open_window("DrawText");
    if (list_base == 0 || text.empty()) {
        return;
    }
    set_color_rgba(red, green, blue, 255);
    set_text_origin(float(x), float(y) + float(baseline_offset));
    glListBase(list_base - first_glyph);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t position = 0;
    while (position < text.size()) {
        if (is_printable_ascii(bytes[position])) {
            size_t end = position;
            while (end < text.size() && is_printable_ascii(bytes[end])) {
                ++end;
            }
            call_glyphs(bytes + position, end - position);
            position = end;
        } else {
            call_glyphs(&question_mark, 1);
            position += replaced_sequence_length(text, position);
        }
    }
}

} // namespace

text_style text_style_for(int32_t style) {
    if (style < 250) {
        return {4, 5, 12};
    }
    if (style == 330) {
        return {8, 9, 23};
    }
    return {6, 7, 16};
}

bool is_continuation_byte_at(std::string_view text, size_t position, size_t k) {
    return position < text.size() && k < text.size() - position &&
           (byte_at(text, position + k) & 0xC0) == 0x80;
}

size_t replaced_sequence_length(std::string_view text, size_t position) {
    const unsigned char lead = byte_at(text, position);
    const auto continues = [&](size_t k) { return is_continuation_byte_at(text, position, k); };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continues(1) ? 2 : 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continues(1) || !continues(2)) {
            return 1;
        }
        const unsigned char second = byte_at(text, position + 1);
        const bool overlong = lead == 0xE0 && second < 0xA0;
        const bool surrogate = lead == 0xED && second >= 0xA0;
        return overlong || surrogate ? 1 : 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continues(1) || !continues(2) || !continues(3)) {
            return 1;
        }
        const unsigned char second = byte_at(text, position + 1);
        const bool overlong = lead == 0xF0 && second < 0x90;
        const bool beyond_unicode = lead == 0xF4 && second >= 0x90;
        return overlong || beyond_unicode ? 1 : 4;
    }
    return 1;
}

void DrawTextStyled(const std::string& text, int32_t x, int32_t y, int32_t style, int32_t red, int32_t green,
                    int32_t blue) {
    // The caller's string may live in state that the message pump below changes.
    const std::string copy = text;
    const window_record& record = require_open_window("DrawTextStyled");
    const text_style chosen = text_style_for(style);
    DrawText(copy, x, y, chosen_font(record, chosen).list_base, chosen.baseline_offset, red, green, blue);
}

void DrawHeading(const std::string& text, int32_t x, int32_t y, int32_t size) {
    DrawTextStyled(text, x, y, size < 150 ? heading_style : large_heading_style, heading_red, heading_green,
                   heading_blue);
}

void DrawCaption(const std::string& text, int32_t x, int32_t y) {
    DrawTextStyled(text, x, y, caption_style, caption_red, caption_green, caption_blue);
}

} // namespace vuro

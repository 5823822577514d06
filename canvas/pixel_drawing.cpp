#include "canvas/pixel_drawing.h"

#include "canvas/drawing.h"
#include "canvas/far_shapes.h"
#include "platform/gl.h"
#include "platform/gl_state.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vuro {

namespace {

constexpr int32_t largest_extent = 1'000'000'000;

bool drawable(const pixel_buffer& pixels, int32_t x, int32_t y, int32_t width, int32_t height) {
    const auto within = [](int32_t value, int32_t low) { return value >= low && value <= largest_extent; };
    return within(width, 1) && within(height, 1) && within(x, -largest_extent) &&
           within(y, -largest_extent) && pixels.pixel_count() == drawn_image_pixels;
}

// The upload bytes in the order blue, green, red, alpha, taken from each pixel word by shifts so that the
// host's byte order does not matter.
std::vector<uint8_t> staging_bytes(const pixel_buffer& pixels) {
    std::vector<uint8_t> staging(size_t(drawn_image_pixels) * 4, 0);
    for (int64_t i = 0; i < drawn_image_pixels; ++i) {
        const uint32_t word = *pixels.pixel_at(uint64_t(i));
        uint8_t* out = staging.data() + i * 4;
        out[0] = uint8_t(word & 0xFF);
        out[1] = uint8_t((word >> 8) & 0xFF);
        out[2] = uint8_t((word >> 16) & 0xFF);
        out[3] = uint8_t((word >> 24) & 0xFF);
    }
    return staging;
}

void set_texture_parameters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

// The staging block is tightly packed: a row length or skip left in the pixel store by other drawing would
// make the driver read past its end. The rest of the unpack state is put back after the upload; the
// alignment stays 1.
void upload_staging(const window_record& record, const std::vector<uint8_t>& staging) {
    const platform::saved_pixel_store saved{GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                                            GL_UNPACK_SWAP_BYTES};
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    const GLint internal_format = record.srgb_framebuffer ? GL_SRGB8_ALPHA8 : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, drawn_image_side, drawn_image_side, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, staging.data());
}

void textured_vertex(float s, float t, float x, float y) {
    glTexCoord2f(s, t);
    glVertex2f(x, y);
}

// A quad reaching far beyond the window is cut to the client area first (see far_shapes.h); the image
// keeps its place, each cut corner taking the texture coordinate of its position in the quad.
void draw_cut_textured_quad(const window_record& record, float left, float top, float right, float bottom) {
    if (!(right > left && bottom > top)) {
        return;
    }
    const canvas_box box = client_cut_box(record);
    const float cut_left = std::clamp(left, box.left, box.right);
    const float cut_right = std::clamp(right, box.left, box.right);
    const float cut_top = std::clamp(top, box.top, box.bottom);
    const float cut_bottom = std::clamp(bottom, box.top, box.bottom);
    const auto s_at = [&](float x) { return float((double(x) - left) / (double(right) - left)); };
    const auto t_at = [&](float y) { return float((double(y) - top) / (double(bottom) - top)); };
    glBegin(GL_QUADS);
    textured_vertex(s_at(cut_left), t_at(cut_top), cut_left, cut_top);
    textured_vertex(s_at(cut_right), t_at(cut_top), cut_right, cut_top);
    textured_vertex(s_at(cut_right), t_at(cut_bottom), cut_right, cut_bottom);
    textured_vertex(s_at(cut_left), t_at(cut_bottom), cut_left, cut_bottom);
    glEnd();
}

void draw_textured_quad(const window_record& record, int32_t x, int32_t y, int32_t width, int32_t height) {
    const float left = float(x);
    const float top = float(y);
    const float right = left + float(width);
    const float bottom = top + float(height);
    const std::array<canvas_vertex, 4> corners = {
        {{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
    if (cut_first(corners)) {
        draw_cut_textured_quad(record, left, top, right, bottom);
        return;
    }
    glBegin(GL_QUADS);
    textured_vertex(0.0f, 0.0f, left, top);
    textured_vertex(1.0f, 0.0f, right, top);
    textured_vertex(1.0f, 1.0f, right, bottom);
    textured_vertex(0.0f, 1.0f, left, bottom);
    glEnd();
}

} // namespace

void DrawPixelsBgra8(const pixel_buffer& pixels, int32_t x, int32_t y, int32_t width, int32_t height) {
    const pixel_buffer held = pixels; // keeps the pixels alive for the whole call
    const window_record& record = require_open_window("DrawPixelsBgra8");
    if (!drawable(held, x, y, width, height)) {
        return;
    }
    const std::vector<uint8_t> staging = staging_bytes(held);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    set_texture_parameters();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    upload_staging(record, staging);
    set_texture_parameters();
    glEnable(GL_TEXTURE_2D);
    set_color_rgba(255, 255, 255, 255);
    draw_textured_quad(record, x, y, width, height);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

} // namespace vuro

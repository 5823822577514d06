#include "canvas/pixel_drawing.h"

#include "canvas/drawing.h"
#include "platform/gl.h"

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
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    const GLint internal_format = record.srgb_framebuffer ? GL_SRGB8_ALPHA8 : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, drawn_image_side, drawn_image_side, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, staging.data());
    glPopClientAttrib();
}

void draw_textured_quad(int32_t x, int32_t y, int32_t width, int32_t height) {
    const float left = float(x);
    const float top = float(y);
    const float right = left + float(width);
    const float bottom = top + float(height);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, top);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, top);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, bottom);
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
    draw_textured_quad(x, y, width, height);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

} // namespace vuro

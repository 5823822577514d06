#include "platform/detail/layered_windows.h"
#include "platform/detail/sdl_backend.h"
#include "platform/gl.h"
#include "platform/gl_state.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vuro::platform::detail {

namespace {

// The capabilities drawing the image turns off (GL_FRAMEBUFFER_SRGB and the texture targets are kept
// apart).
constexpr std::array<GLenum, 8> disabled_capabilities = {GL_BLEND,      GL_SCISSOR_TEST,  GL_STENCIL_TEST,
                                                         GL_DEPTH_TEST, GL_ALPHA_TEST,    GL_FOG,
                                                         GL_DITHER,     GL_COLOR_LOGIC_OP};

// The texture targets, turned off on every fixed-function texture unit: the drawn pixels would be textured
// by any of them that is enabled.
constexpr std::array<GLenum, 4> texture_targets = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                                                   GL_TEXTURE_CUBE_MAP};
constexpr size_t most_texture_units = 32;

size_t texture_units() {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return std::clamp<size_t>(size_t(std::max(units, 1)), 1, most_texture_units);
}

// The pixel-transfer values with which the drawn pixels are written unchanged (GL_MAP_COLOR is kept apart).
struct transfer_value {
    GLenum name;
    GLfloat unchanged;
};
constexpr std::array<transfer_value, 8> transfer_values = {{{GL_RED_SCALE, 1.0f},
                                                            {GL_GREEN_SCALE, 1.0f},
                                                            {GL_BLUE_SCALE, 1.0f},
                                                            {GL_ALPHA_SCALE, 1.0f},
                                                            {GL_RED_BIAS, 0.0f},
                                                            {GL_GREEN_BIAS, 0.0f},
                                                            {GL_BLUE_BIAS, 0.0f},
                                                            {GL_ALPHA_BIAS, 0.0f}}};

// Every texture target off on every unit, and no pixel transfer but the identity.
void write_pixels_unchanged() {
    const size_t units = texture_units();
    for (size_t unit = 0; unit < units; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        for (GLenum target : texture_targets) {
            glDisable(target);
        }
    }
    glActiveTexture(GL_TEXTURE0);
    for (const transfer_value& value : transfer_values) {
        glPixelTransferf(value.name, value.unchanged);
    }
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
}

// The server state drawing the image changes, pushed with every attribute group when the attribute stack
// has room. A program may have filled it; the state is then read here and set back on destruction: the
// capabilities, the texture targets of every unit and the active unit, colour mask, draw buffer, viewport,
// matrix mode, pixel zoom and transfer, and raster position.
class saved_server_state {
  public:
    saved_server_state() : pushed_(stack_has_room(GL_ATTRIB_STACK_DEPTH, GL_MAX_ATTRIB_STACK_DEPTH)) {
        if (pushed_) {
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            return;
        }
        for (size_t i = 0; i < disabled_capabilities.size(); ++i) {
            enabled_[i] = glIsEnabled(disabled_capabilities[i]);
        }
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture_);
        units_ = texture_units();
        for (size_t unit = 0; unit < units_; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            for (size_t i = 0; i < texture_targets.size(); ++i) {
                textures_enabled_[unit][i] = glIsEnabled(texture_targets[i]);
            }
        }
        glActiveTexture(GLenum(active_texture_));
        for (size_t i = 0; i < transfer_values.size(); ++i) {
            glGetFloatv(transfer_values[i].name, &transfer_[i]);
        }
        glGetBooleanv(GL_MAP_COLOR, &map_colour_);
        glGetBooleanv(GL_COLOR_WRITEMASK, colour_mask_.data());
        glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_.data());
        glGetIntegerv(GL_MATRIX_MODE, &matrix_mode_);
        glGetFloatv(GL_ZOOM_X, &zoom_[0]);
        glGetFloatv(GL_ZOOM_Y, &zoom_[1]);
        GLboolean valid = GL_FALSE;
        glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        raster_valid_ = valid == GL_TRUE;
        glGetFloatv(GL_CURRENT_RASTER_POSITION, raster_.data());
    }

    ~saved_server_state() {
        if (pushed_) {
            glPopAttrib();
            return;
        }
        for (size_t i = 0; i < disabled_capabilities.size(); ++i) {
            enabled_[i] == GL_TRUE ? glEnable(disabled_capabilities[i]) : glDisable(disabled_capabilities[i]);
        }
        for (size_t unit = 0; unit < units_; ++unit) {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            for (size_t i = 0; i < texture_targets.size(); ++i) {
                textures_enabled_[unit][i] == GL_TRUE ? glEnable(texture_targets[i])
                                                      : glDisable(texture_targets[i]);
            }
        }
        glActiveTexture(GLenum(active_texture_));
        for (size_t i = 0; i < transfer_values.size(); ++i) {
            glPixelTransferf(transfer_values[i].name, transfer_[i]);
        }
        glPixelTransferi(GL_MAP_COLOR, map_colour_);
        glColorMask(colour_mask_[0], colour_mask_[1], colour_mask_[2], colour_mask_[3]);
        glDrawBuffer(GLenum(draw_buffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glMatrixMode(GLenum(matrix_mode_));
        glPixelZoom(zoom_[0], zoom_[1]);
    }

    saved_server_state(const saved_server_state&) = delete;
    saved_server_state& operator=(const saved_server_state&) = delete;

    // Puts the raster position at the window's origin, under the drawing's own matrices and viewport. When
    // the state could not be pushed, a valid position of the program's is moved there and back by
    // glBitmap, which changes nothing else of it; an invalid one is made invalid again afterwards (the
    // data of an invalid raster position is undefined).
    void place_raster_at_origin() const {
        if (pushed_ || !raster_valid_) {
            glRasterPos2i(0, 0);
        } else {
            glBitmap(0, 0, 0.0f, 0.0f, -raster_[0], -raster_[1], nullptr);
        }
    }

    void restore_raster() const {
        if (pushed_) {
            return;
        }
        if (raster_valid_) {
            glBitmap(0, 0, 0.0f, 0.0f, raster_[0], raster_[1], nullptr);
        } else {
            glRasterPos2i(-1, -1); // left of and below the drawing's projection
        }
    }

  private:
    bool pushed_;
    std::array<GLboolean, disabled_capabilities.size()> enabled_{};
    GLint active_texture_ = GL_TEXTURE0;
    size_t units_ = 0;
    std::array<std::array<GLboolean, texture_targets.size()>, most_texture_units> textures_enabled_{};
    std::array<GLfloat, transfer_values.size()> transfer_{};
    GLboolean map_colour_ = GL_FALSE;
    std::array<GLboolean, 4> colour_mask_{};
    GLint draw_buffer_ = GL_BACK;
    std::array<GLint, 4> viewport_{};
    GLint matrix_mode_ = GL_MODELVIEW;
    std::array<GLfloat, 2> zoom_{};
    bool raster_valid_ = false;
    std::array<GLfloat, 4> raster_{};
};

// Everything of the program's OpenGL state that drawing the image changes. The matrices are restored
// before the server state, which holds the program's matrix mode.
class saved_gl_state {
  public:
    saved_gl_state() : srgb_(glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE) {}
    ~saved_gl_state() { srgb_ ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB); }
    saved_gl_state(const saved_gl_state&) = delete;
    saved_gl_state& operator=(const saved_gl_state&) = delete;

    const saved_server_state& server() const { return server_; }

  private:
    bool srgb_;
    saved_server_state server_;
    saved_pixel_store pixel_store_{GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                   GL_UNPACK_SKIP_PIXELS};
    saved_matrix projection_{GL_PROJECTION};
    saved_matrix model_view_{GL_MODELVIEW};
};

// The image's bytes as they are stored, written unchanged: no blending, no sRGB encoding, no tests, no
// fog, texturing or pixel transfer.
void draw_unchanged(const layered_image& image) {
    const saved_gl_state saved;
    for (GLenum capability : disabled_capabilities) {
        glDisable(capability);
    }
    glDisable(GL_FRAMEBUFFER_SRGB);
    write_pixels_unchanged();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, image.size.cx, image.size.cy);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(image.size.cx), 0.0, double(image.size.cy), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPixelZoom(1.0f, 1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    saved.server().place_raster_at_origin();
    // OpenGL's rows go upwards; the image's go downwards.
    std::vector<uint32_t> bottom_up(image.pixels.size());
    const size_t width = size_t(image.size.cx);
    for (size_t row = 0; row < size_t(image.size.cy); ++row) {
        std::copy_n(&image.pixels[row * width], width, &bottom_up[(size_t(image.size.cy) - 1 - row) * width]);
    }
    glDrawPixels(image.size.cx, image.size.cy, GL_BGRA, GL_UNSIGNED_BYTE, bottom_up.data());
    saved.server().restore_raster();
}

// Whether the context runs what the layer calls now: no display list of the program's is being compiled,
// which would take the drawing into the program's list, and no glBegin waits for its glEnd, where the query
// fails and leaves its answer unwritten.
bool draws_directly() {
    GLint compiling = -1;
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    return compiling == 0;
}

} // namespace

// SDL's OpenGL windows have no per-pixel alpha: the window shows the premultiplied image as it would
// look over black, through its current context.
bool sdl_backend::present_layered(window_object& window, const layered_image& image) {
    SDL_Window* sdl_window = static_cast<SDL_Window*>(window.backend_window);
    if (sdl_window == nullptr || SDL_GL_GetCurrentWindow() != sdl_window ||
        SDL_GL_GetCurrentContext() == nullptr || image.pixels.empty() || !draws_directly()) {
        return false;
    }
    draw_unchanged(image);
    SDL_GL_SwapWindow(sdl_window);
    return true;
}

} // namespace vuro::platform::detail

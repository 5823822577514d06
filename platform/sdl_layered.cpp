#include "platform/detail/layered_windows.h"
#include "platform/detail/sdl_backend.h"
#include "platform/gl.h"

#include <algorithm>
#include <vector>

namespace vuro::platform::detail {

namespace {

// Everything of the program's OpenGL state that drawing the image changes.
class saved_gl_state {
  public:
    saved_gl_state() : srgb_(glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~saved_gl_state() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopClientAttrib();
        glPopAttrib();
        srgb_ ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    }
    saved_gl_state(const saved_gl_state&) = delete;
    saved_gl_state& operator=(const saved_gl_state&) = delete;

  private:
    bool srgb_;
};

// The image's bytes as they are stored, written unchanged: no blending, no sRGB encoding, no tests.
void draw_unchanged(const layered_image& image) {
    const saved_gl_state saved;
    for (GLenum capability : {GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_ALPHA_TEST,
                              GL_TEXTURE_2D, GL_DITHER, GL_COLOR_LOGIC_OP, GL_FRAMEBUFFER_SRGB}) {
        glDisable(capability);
    }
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
    glRasterPos2i(0, 0);
    // OpenGL's rows go upwards; the image's go downwards.
    std::vector<uint32_t> bottom_up(image.pixels.size());
    const size_t width = size_t(image.size.cx);
    for (size_t row = 0; row < size_t(image.size.cy); ++row) {
        std::copy_n(&image.pixels[row * width], width, &bottom_up[(size_t(image.size.cy) - 1 - row) * width]);
    }
    glDrawPixels(image.size.cx, image.size.cy, GL_BGRA, GL_UNSIGNED_BYTE, bottom_up.data());
}

} // namespace

// SDL's OpenGL windows have no per-pixel alpha: the window shows the premultiplied image as it would
// look over black, through its current context.
bool sdl_backend::present_layered(window_object& window, const layered_image& image) {
    SDL_Window* sdl_window = static_cast<SDL_Window*>(window.backend_window);
    if (sdl_window == nullptr || SDL_GL_GetCurrentWindow() != sdl_window ||
        SDL_GL_GetCurrentContext() == nullptr || image.pixels.empty()) {
        return false;
    }
    draw_unchanged(image);
    SDL_GL_SwapWindow(sdl_window);
    return true;
}

} // namespace vuro::platform::detail

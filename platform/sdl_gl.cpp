/*
 * Creates, binds and presents OpenGL contexts for the layer's SDL windows. create_context applies
 * a pixel format as SDL's GL attributes, builds a context and then checks that it meets the
 * format, deleting it otherwise. It also puts back whatever context was current before.
 * make_current and swap_buffers work on the SDL window that each window_object carries.
 */
#include "platform/detail/sdl_backend.h"

namespace vuro::platform::detail {

namespace {

SDL_Window* sdl_window_of(const window_object& window) {
    return static_cast<SDL_Window*>(window.backend_window);
}

int gl_attribute(SDL_GLattr attribute) {
    int value = 0;
    // A failed query counts as 0, so any attribute that cannot be read fails a nonzero size in
    // meets_format.
    return SDL_GL_GetAttribute(attribute, &value) == 0 ? value : 0;
}

// The context SDL made must have at least the sizes of the format. The double-buffer attribute is not
// compared: the offscreen driver's single pbuffer stands in for both buffers.
bool meets_format(const pixel_format& format) {
    return gl_attribute(SDL_GL_RED_SIZE) >= format.red_bits &&
           gl_attribute(SDL_GL_GREEN_SIZE) >= format.green_bits &&
           gl_attribute(SDL_GL_BLUE_SIZE) >= format.blue_bits &&
           gl_attribute(SDL_GL_ALPHA_SIZE) >= format.alpha_bits &&
           gl_attribute(SDL_GL_DEPTH_SIZE) >= format.depth_bits &&
           gl_attribute(SDL_GL_STENCIL_SIZE) >= format.stencil_bits &&
           (!format.srgb_capable || gl_attribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE) != 0);
}

} // namespace

void apply_gl_attributes(const pixel_format& format) {
    // Resetting first keeps attributes set for an earlier format from carrying into this one.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, format.red_bits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, format.green_bits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, format.blue_bits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencil_bits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.double_buffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, format.srgb_capable ? 1 : 0);
}

// SDL makes a new context current; WGL does not, so the previous one is restored.
void* sdl_backend::create_context(window_object& window, const pixel_format& format) {
    SDL_Window* sdl_window = sdl_window_of(window);
    if (sdl_window == nullptr) {
        return nullptr;
    }
    // Read before creating, because creation replaces the current window and context.
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous_context = SDL_GL_GetCurrentContext();
    apply_gl_attributes(format);
    SDL_GLContext made = SDL_GL_CreateContext(sdl_window);
    // For example, a format asking for 24 depth bits that gets a 16-bit context is deleted here,
    // and null is returned.
    if (made != nullptr && !meets_format(format)) {
        SDL_GL_DeleteContext(made);
        made = nullptr;
    }
    if (previous_context != nullptr) {
        SDL_GL_MakeCurrent(previous_window, previous_context);
    } else {
        // With no context current before, none is left current afterwards.
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    return made;
}

void sdl_backend::delete_context(void* context) {
    if (context != nullptr) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    }
}

bool sdl_backend::make_current(window_object* window, void* context) {
    SDL_Window* sdl_window = window != nullptr ? sdl_window_of(*window) : nullptr;
    // A null context with no window unbinds; any real context needs a window to bind to.
    if (context != nullptr && sdl_window == nullptr) {
        return false;
    }
    return SDL_GL_MakeCurrent(sdl_window, static_cast<SDL_GLContext>(context)) == 0;
}

bool sdl_backend::swap_buffers(window_object& window) {
    SDL_Window* sdl_window = sdl_window_of(window);
    // Swapping is refused unless this window is the one current on this thread.
    if (sdl_window == nullptr || SDL_GL_GetCurrentWindow() != sdl_window) {
        return false;
    }
    SDL_GL_SwapWindow(sdl_window);
    return true;
}

void* sdl_backend::gl_proc_address(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

} // namespace vuro::platform::detail

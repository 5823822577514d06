#include "platform/detail/backend.h"
#include "platform/detail/pixel_formats.h"
#include "platform/detail/state.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <cstring>
#include <dlfcn.h>
#include <utility>

namespace vuro::platform {

using namespace detail;

namespace {

window_object* window_of(HDC dc) {
    const device_context* context = find_device_context(dc);
    return context != nullptr ? find_window(context->window) : nullptr;
}

// The gl* functions the layer puts in front of the system's OpenGL: a program that looks them up reaches
// the same functions as its direct calls, so the layer's glyph-list record and planned faults hold.
FARPROC layer_gl_function(const char* name) {
    static const std::pair<const char*, FARPROC> functions[] = {
        {"glCallLists", reinterpret_cast<FARPROC>(&glCallLists)},
        {"glNewList", reinterpret_cast<FARPROC>(&glNewList)},
        {"glDeleteLists", reinterpret_cast<FARPROC>(&glDeleteLists)},
        {"glIsEnabled", reinterpret_cast<FARPROC>(&glIsEnabled)},
        {"glGetTexLevelParameteriv", reinterpret_cast<FARPROC>(&glGetTexLevelParameteriv)},
    };
    for (const auto& [known, function] : functions) {
        if (std::strcmp(name, known) == 0) {
            return function;
        }
    }
    return nullptr;
}

void release_current() {
    if (backend* system = started_window_system()) {
        system->make_current(nullptr, nullptr);
    }
    current() = current_gl{};
}

} // namespace

HGLRC wglCreateContext(HDC dc) {
    if (call_fails("wglCreateContext")) {
        return nullptr;
    }
    window_object* window = window_of(dc);
    backend* system = started_window_system();
    if (window == nullptr || window->pixel_format == 0 || system == nullptr) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    void* made = system->create_context(*window, *find_pixel_format(window->pixel_format));
    if (made == nullptr) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    auto context = std::make_unique<gl_context>();
    context->handle = new_handle<HGLRC>();
    context->pixel_format = window->pixel_format;
    context->backend_context = made;
    const HGLRC handle = context->handle;
    state().gl_contexts.emplace(handle, std::move(context));
    return handle;
}

BOOL wglDeleteContext(HGLRC handle) {
    gl_context* context = find_gl_context(handle);
    if (context == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    note_call("wglDeleteContext");
    if (current().context == handle) {
        release_current();
    }
    if (backend* system = started_window_system()) {
        system->delete_context(context->backend_context);
    }
    state().gl_contexts.erase(handle);
    return TRUE;
}

// A fault planned for "wglMakeCurrent" counts only activations, not releases. A failed activation leaves
// no context current, so that drawing meant for the context that could not be made current does not reach
// the one that was.
BOOL wglMakeCurrent(HDC dc, HGLRC handle) {
    if (handle == nullptr) {
        note_call("wglMakeCurrent");
        release_current();
        return TRUE;
    }
    const auto fail = [](DWORD error) {
        release_current();
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
        }
        return FALSE;
    };
    if (call_fails("wglMakeCurrent")) {
        return fail(ERROR_SUCCESS);
    }
    gl_context* context = find_gl_context(handle);
    window_object* window = window_of(dc);
    backend* system = started_window_system();
    if (context == nullptr || window == nullptr || system == nullptr) {
        return fail(context == nullptr ? ERROR_INVALID_HANDLE : ERROR_DC_NOT_FOUND);
    }
    if (window->pixel_format != context->pixel_format) {
        return fail(ERROR_INVALID_PIXEL_FORMAT);
    }
    if (!system->make_current(window, context->backend_context)) {
        return fail(ERROR_SUCCESS);
    }
    current() = current_gl{dc, handle, window->handle};
    return TRUE;
}

HGLRC wglGetCurrentContext() {
    return current().context;
}

HDC wglGetCurrentDC() {
    return current().dc;
}

FARPROC wglGetProcAddress(LPCSTR name) {
    if (name == nullptr || current().context == nullptr) {
        return nullptr;
    }
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0) {
        return call_fails("wglGetProcAddress(wglChoosePixelFormatARB)")
                   ? nullptr
                   : reinterpret_cast<FARPROC>(&wgl_choose_pixel_format_arb);
    }
    if (std::strcmp(name, "wglGetPixelFormatAttribivARB") == 0) {
        return call_fails("wglGetProcAddress(wglGetPixelFormatAttribivARB)")
                   ? nullptr
                   : reinterpret_cast<FARPROC>(&wgl_get_pixel_format_attribiv_arb);
    }
    if (std::strncmp(name, "wgl", 3) == 0) {
        return nullptr;
    }
    if (const FARPROC own = layer_gl_function(name)) {
        return own;
    }
    backend* system = started_window_system();
    return system != nullptr ? reinterpret_cast<FARPROC>(system->gl_proc_address(name)) : nullptr;
}

BOOL SwapBuffers(HDC dc) {
    if (call_fails("SwapBuffers")) {
        return FALSE;
    }
    window_object* window = window_of(dc);
    backend* system = started_window_system();
    if (window == nullptr || system == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return system->swap_buffers(*window) ? TRUE : FALSE;
}

} // namespace vuro::platform

// Two queries of the system's OpenGL pass through the layer so that the test interface can make a
// driver report what Mesa never does: sRGB encoding that does not switch on, and an sRGB texture
// stored in another internal format. Without a planned fault they answer exactly as the driver.
namespace {

template <class Function> Function real_gl_function(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" GLboolean glIsEnabled(GLenum capability) {
    using function = GLboolean (*)(GLenum);
    static const function real = real_gl_function<function>("glIsEnabled");
    const GLboolean enabled = real != nullptr ? real(capability) : GLboolean(GL_FALSE);
    if (capability == GL_FRAMEBUFFER_SRGB && enabled &&
        vuro::platform::detail::call_fails("glIsEnabled(GL_FRAMEBUFFER_SRGB)")) {
        return GL_FALSE;
    }
    return enabled;
}

extern "C" void glGetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value) {
    using function = void (*)(GLenum, GLint, GLenum, GLint*);
    static const function real = real_gl_function<function>("glGetTexLevelParameteriv");
    if (real != nullptr) {
        real(target, level, name, value);
    }
    if (name == GL_TEXTURE_INTERNAL_FORMAT && value != nullptr && *value == GL_SRGB8_ALPHA8 &&
        vuro::platform::detail::call_fails("glGetTexLevelParameteriv(GL_TEXTURE_INTERNAL_FORMAT)")) {
        *value = GL_RGBA8;
    }
}

/*
 * Finds a pixel format for the window through the WGL ARB extension and checks that sRGB output
 * works. find_arb_pixel_format makes a hidden 1 x 1 popup probe window, gives it a legacy format
 * and a temporary context, and makes that context current so that the ARB entry points can be
 * loaded. choose_arb_format then asks for one format on the real window's device context and
 * accepts it only when verify_pixel_format reads back the same twelve attributes and approves
 * them. The probe is then torn down and the previous context restored. After the caller sets that
 * format and makes its own context current, probe_srgb_framebuffer turns sRGB encoding on and
 * verifies it.
 */
#include "canvas/pixel_format_choice.h"

#include "canvas/window_creation.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/kernel32.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <cstdint>

namespace vuro {

using namespace platform;

namespace {

// The attributes asked of wglChoosePixelFormatARB, in this order; verify_pixel_format reads back the
// same twelve.
constexpr int format_attribute_names[] = {
    WGL_DRAW_TO_WINDOW_ARB, WGL_SUPPORT_OPENGL_ARB, WGL_DOUBLE_BUFFER_ARB, WGL_PIXEL_TYPE_ARB,
    WGL_COLOR_BITS_ARB,     WGL_RED_BITS_ARB,       WGL_GREEN_BITS_ARB,    WGL_BLUE_BITS_ARB,
    WGL_ALPHA_BITS_ARB,     WGL_DEPTH_BITS_ARB,     WGL_STENCIL_BITS_ARB,  WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB,
};
// The request as name/value pairs, closed by a zero pair; the pixel type must match exactly, and
// the bit counts are the minimums the chooser should meet.
constexpr int format_attribute_list[] = {
    WGL_DRAW_TO_WINDOW_ARB,
    1,
    WGL_SUPPORT_OPENGL_ARB,
    1,
    WGL_DOUBLE_BUFFER_ARB,
    1,
    WGL_PIXEL_TYPE_ARB,
    WGL_TYPE_RGBA_ARB,
    WGL_COLOR_BITS_ARB,
    24,
    WGL_RED_BITS_ARB,
    8,
    WGL_GREEN_BITS_ARB,
    8,
    WGL_BLUE_BITS_ARB,
    8,
    WGL_ALPHA_BITS_ARB,
    8,
    WGL_DEPTH_BITS_ARB,
    24,
    WGL_STENCIL_BITS_ARB,
    8,
    WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB,
    1,
    0,
    0,
};
// Twelve; this sizes the value arrays that format_is_acceptable and verify_pixel_format index by
// position.
constexpr UINT format_attribute_count = sizeof(format_attribute_names) / sizeof(format_attribute_names[0]);

// Some drivers hand out small integers or all ones instead of null for an entry point they lack.
template <class Function> Function load_wgl_entry_point(const char* name) {
    const auto address = reinterpret_cast<uintptr_t>(wglGetProcAddress(name));
    if (address <= 3 || address == UINTPTR_MAX) {
        return nullptr;
    }
    return reinterpret_cast<Function>(address);
}

// Positions follow format_attribute_names: 0 to 2 must be set, 3 must be RGBA, and 4 to 10 must
// reach their minimums. Index 11, sRGB capability, is left to verify_pixel_format.
bool format_is_acceptable(const int (&values)[format_attribute_count]) {
    return values[0] != 0 && values[1] != 0 && values[2] != 0 && values[3] == WGL_TYPE_RGBA_ARB &&
           values[4] >= 24 && values[5] >= 8 && values[6] >= 8 && values[7] >= 8 && values[8] >= 8 &&
           values[9] >= 24 && values[10] >= 8;
}

// With the probe window's temporary context current: the format the ARB extension chooses for the real
// window, when verify_pixel_format accepts it.
int choose_arb_format(HDC window_device_context) {
    // wglGetProcAddress is only asked while the probe's temporary context is current.
    const auto choose = load_wgl_entry_point<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    if (choose == nullptr) {
        return 0;
    }
    int format = 0;
    UINT count = 0;
    // At most one format is requested. It is rejected when the call fails, finds nothing, returns
    // a non-positive format, or fails the read-back check.
    if (choose(window_device_context, format_attribute_list, nullptr, 1, &format, &count) != TRUE ||
        count < 1 || format <= 0 || !verify_pixel_format(window_device_context, format)) {
        return 0;
    }
    return format;
}

// The probe window takes the legacy format, so the real window's format is not set before the ARB
// choice is known.
int query_with_temporary_context(HDC probe_device_context, HDC window_device_context) {
    const PIXELFORMATDESCRIPTOR probe_descriptor = legacy_pixel_format(24);
    const int probe_format = ChoosePixelFormat(probe_device_context, &probe_descriptor);
    if (probe_format <= 0 || SetPixelFormat(probe_device_context, probe_format, &probe_descriptor) != TRUE) {
        return 0;
    }
    const HGLRC temporary = wglCreateContext(probe_device_context);
    if (temporary == nullptr) {
        return 0;
    }
    int arb_format = 0;
    // If the temporary context cannot be made current, 0 is returned. Otherwise the thread is left
    // with no current context, and the caller restores the earlier one.
    if (wglMakeCurrent(probe_device_context, temporary) == TRUE) {
        arb_format = choose_arb_format(window_device_context);
        wglMakeCurrent(nullptr, nullptr);
    }
    wglDeleteContext(temporary);
    return arb_format;
}

} // namespace

PIXELFORMATDESCRIPTOR legacy_pixel_format(BYTE colour_bits) {
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = colour_bits;
    descriptor.cAlphaBits = 8;
    descriptor.cDepthBits = 24;
    descriptor.cStencilBits = 8;
    return descriptor;
}

// Reads back the attributes in the order of format_attribute_names, so each value lands at the
// index format_is_acceptable expects.
bool verify_pixel_format(HDC device_context, int format) {
    if (device_context == nullptr || format <= 0) {
        return false;
    }
    const auto query =
        load_wgl_entry_point<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>("wglGetPixelFormatAttribivARB");
    if (query == nullptr) {
        return false;
    }
    int values[format_attribute_count] = {};
    if (query(device_context, format, 0, format_attribute_count, format_attribute_names, values) != TRUE) {
        return false;
    }
    return format_is_acceptable(values) && values[11] != 0;
}

int find_arb_pixel_format(HDC window_device_context) {
    // Saved first, because making the temporary context current replaces whatever context the
    // thread had.
    const HDC previous_device_context = wglGetCurrentDC();
    const HGLRC previous_context = wglGetCurrentContext();
    const HWND probe = CreateWindowExW(0, opaque_window_class, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        return 0;
    }
    const HDC probe_device_context = GetDC(probe);
    if (probe_device_context == nullptr) {
        DestroyWindow(probe);
        return 0;
    }
    int arb_format = query_with_temporary_context(probe_device_context, window_device_context);
    ReleaseDC(probe, probe_device_context);
    DestroyWindow(probe);
    // A format is only reported when the earlier state is back. If re-making the earlier pair
    // current fails, or only one of the device context and context was set, the result becomes 0.
    // If neither was set, nothing needs restoring.
    if (previous_device_context != nullptr && previous_context != nullptr) {
        if (wglMakeCurrent(previous_device_context, previous_context) != TRUE) {
            arb_format = 0;
        }
    } else if (previous_device_context != nullptr || previous_context != nullptr) {
        arb_format = 0;
    }
    return arb_format;
}

srgb_support probe_srgb_framebuffer(HDC device_context, int arb_format) {
    srgb_support support;
    // Both flags stay false when no ARB format was found or the window ended up with a different
    // format, for example the legacy fallback.
    if (arb_format <= 0 || GetPixelFormat(device_context) != arb_format) {
        return support;
    }
    support.capable_format = verify_pixel_format(device_context, arb_format);
    if (!support.capable_format) {
        return support;
    }
    glEnable(GL_FRAMEBUFFER_SRGB);
    if (!glIsEnabled(GL_FRAMEBUFFER_SRGB)) {
        // Off for certain, so that encoding never runs while colours are not linearised for it.
        glDisable(GL_FRAMEBUFFER_SRGB);
        return support;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) {
        glDisable(GL_FRAMEBUFFER_SRGB);
        return support;
    }
    // Only the internal format the driver reports is checked, not the texel values.
    const GLubyte texel[4] = {128, 128, 128, 255};
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    GLint internal_format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal_format);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    // If the driver keeps GL_SRGB8_ALPHA8 for the texture, encoding is counted as verified. If it
    // substitutes another format, encoding is switched off again.
    support.framebuffer = internal_format == GL_SRGB8_ALPHA8;
    if (!support.framebuffer) {
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    return support;
}

} // namespace vuro

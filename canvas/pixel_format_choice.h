#pragma once

// The window's pixel format: an sRGB-capable format through the ARB extension where the driver offers
// one, a plain format otherwise, and the check that sRGB encoding really works.

#include "platform/win32_types.h"

namespace vuro {

// Accepts a format with draw-to-window, OpenGL, double buffering, RGBA of at least 8 bits per channel,
// 24 depth and 8 stencil bits; true when such a format is also sRGB-capable. False without a device
// context, for a format <= 0, without the ARB query or when the query fails.
bool verify_pixel_format(platform::HDC device_context, int format);

// Asks the ARB extension for a format, through a hidden probe window with a temporary context; 0 when
// the driver offers none. The thread's current context is restored afterwards.
int find_arb_pixel_format(platform::HDC window_device_context);

struct srgb_support {
    bool capable_format = false; // the pixel format reports sRGB capability
    bool framebuffer = false;    // sRGB encoding is on and verified
};

// With the ARB format set on the window and its context current: turns sRGB encoding on and checks it
// with a one-texel sRGB texture; encoding stays off unless it is verified.
srgb_support probe_srgb_framebuffer(platform::HDC device_context, int arb_format);

// The legacy descriptor: double-buffered RGBA with 8 alpha, 24 depth and 8 stencil bits.
platform::PIXELFORMATDESCRIPTOR legacy_pixel_format(platform::BYTE colour_bits);

} // namespace vuro

#pragma once

// Translucent windows are presented as per-pixel-alpha layered windows instead of by swapping buffers:
// the finished back buffer is read into a 32-bit DIB section, converted to premultiplied sRGB and handed
// to the window manager. The DIB is kept for the next frame of the same size; all layered DIBs together
// stay within a 64 MiB budget, and a client area wider or higher than 2048 pixels is not presented.

#include "canvas/window_registry.h"

#include <cstdint>

namespace vuro {

constexpr int32_t largest_layered_extent = 2048;
constexpr int64_t layered_dib_budget = 67108864; // bytes of all live layered DIBs

// Presents the current back buffer of a translucent, open window whose GL context is current (EndFrame
// calls it for such windows); every failure leaves layered_presented false and the previous DIB in place.
// A window not yet visible is shown by its first successful present.
void PresentLayered(window_record& record);

// One colour byte of the premultiplied sRGB output for a channel byte and its pixel's alpha: the channel
// decoded, un-premultiplied, encoded to the nearest sRGB byte and multiplied by alpha / 255 (rounded).
uint8_t encode_layered_channel(uint8_t channel, uint8_t alpha);

} // namespace vuro

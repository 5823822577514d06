#pragma once

// What a layered window shows; internal to platform/.

#include "platform/layered_windows.h"

#include <vector>

namespace vuro::platform::detail {

struct layered_image {
    SIZE size{};
    // Rows top-down, premultiplied 0xAARRGGBB (bytes blue, green, red, alpha in memory).
    std::vector<uint32_t> pixels;
    BLENDFUNCTION blend{};
    DWORD flags = 0;
    POINT position{}; // screen position of the window's top-left corner
};

} // namespace vuro::platform::detail

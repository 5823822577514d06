#pragma once

// The test interface's layered windows, for tests only: what UpdateLayeredWindow last gave a window to
// show. Faults: "CreateDIBSection", "UpdateLayeredWindow" (see test_interface.h).

#include "platform/layered_windows.h"

#include <optional>
#include <vector>

namespace vuro::platform::test {

struct layered_snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // rows top-down, premultiplied 0xAARRGGBB
    BLENDFUNCTION blend{};
    DWORD flags = 0;
    POINT position{}; // screen position of the window's top-left corner
};
// Nullopt before the window's first image (or for a window that is gone).
std::optional<layered_snapshot> layered_image(HWND window);

} // namespace vuro::platform::test

/*
 * Answers what UpdateLayeredWindow last gave a window by looking the handle up in the layer's
 * state and copying its layered image into a snapshot; an unknown window, or one without an image
 * yet, gives nullopt.
 */
#include "platform/test_layered_windows.h"

#include "platform/detail/layered_windows.h"
#include "platform/detail/state.h"

namespace vuro::platform::test {

std::optional<layered_snapshot> layered_image(HWND window) {
    const detail::window_object* found = detail::find_window(window);
    if (found == nullptr || !found->layered) {
        return std::nullopt;
    }
    const detail::layered_image& image = *found->layered;
    return layered_snapshot{image.size.cx, image.size.cy, image.pixels,
                            image.blend,   image.flags,   image.position};
}

} // namespace vuro::platform::test

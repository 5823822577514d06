#pragma once

// Drops reported by the window system or the test interface; internal to platform/.

#include "platform/dropped_files.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vuro::platform::detail {

// Posts WM_DROPFILES with a new drop handle when the window accepts files; null (and nothing posted)
// when it does not or the window is unknown.
HDROP files_dropped(HWND window, std::vector<std::u16string> paths);
bool drop_handle_open(HDROP drop);
// Frees a drop handle whose WM_DROPFILES was discarded with its window, as DragFinish would.
void discard_drop(HDROP drop);
// Drops the window system has begun to report and not yet completed (for the test interface).
size_t window_system_drops_in_progress();

} // namespace vuro::platform::detail

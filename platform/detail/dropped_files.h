#pragma once

// Drops reported by the window system or the test interface; internal to platform/.

#include "platform/dropped_files.h"

#include <string>
#include <vector>

namespace vuro::platform::detail {

// Posts WM_DROPFILES with a new drop handle when the window accepts files; null (and nothing posted)
// when it does not or the window is unknown.
HDROP files_dropped(HWND window, std::vector<std::u16string> paths);
bool drop_handle_open(HDROP drop);

} // namespace vuro::platform::detail

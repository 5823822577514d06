#pragma once

// Files dropped onto a window (WM_DROPFILES, wParam is the drop handle) of the Win32-shaped layer.
// DragAcceptFiles (shell32.h) decides whether a window gets them.

#include "platform/win32_types.h"

namespace vuro::platform {

struct HDROP__;
using HDROP = HDROP__*;

// With index 0xFFFFFFFF: the number of files. With a null buffer: the length of that file's path in
// UTF-16 units, without the terminator. Otherwise copies at most capacity - 1 units and a terminator and
// returns the units copied. 0 for an unknown or finished handle and for an index past the last file.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT capacity);
// Frees the drop handle.
void DragFinish(HDROP drop);

} // namespace vuro::platform

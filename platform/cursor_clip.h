#pragma once

// Confining the cursor to a rectangle of the screen, and the point and rectangle helpers that go with it.

#include "platform/win32_types.h"

namespace vuro::platform {

// The desktop as the other end of MapWindowPoints: screen coordinates.
inline const HWND HWND_DESKTOP = nullptr;

// Confines the cursor to the rectangle, in screen coordinates, until another call; null frees it. The
// cursor moves into the rectangle at once. An empty or inverted rectangle holds it at its top-left corner.
BOOL ClipCursor(const RECT* rect);
// Maps points from the client coordinates of one window to those of another (HWND_DESKTOP: the screen).
// Answers the offset added, x in the low word and y in the high word; 0 with the last error set when a
// window is not one of the process's.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// Whether the point lies in the rectangle, right and bottom edges excluded.
BOOL PtInRect(const RECT* rect, POINT point);

} // namespace vuro::platform

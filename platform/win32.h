#pragma once

// The project's Win32-shaped platform layer: the window manager, GDI, WGL, kernel and shell calls the
// window canvas runtime makes, implemented on SDL2, Mesa, fontconfig and FreeType.

#include "platform/gdi32.h"
#include "platform/kernel32.h"
#include "platform/shell32.h"
#include "platform/user32.h"
#include "platform/wgl.h"
#include "platform/win32_constants.h"
#include "platform/win32_types.h"

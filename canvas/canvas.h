#pragma once

// The window canvas runtime as an application sees it, in one include:
//   windows      OpenWindow, CloseWindow, PumpMessages, get_window_runtime_state, find_window_record
//                (a window_record's alive, window and client_height tell whether the window is open)
//   frames       BeginFrame, EndFrame, SetScissor, ClearScissor
//   drawing      DrawRectRgba, DrawRoundedRectRgba, DrawLineRgba (int64 arguments)
//   text         DrawTextStyled, DrawHeading, DrawCaption (int32 arguments)
//   images       DrawPixelsBgra8 with a 128 x 128 pixel_buffer (int32 arguments)
//   input        KeyPressed, KeyDown, MouseDown, MouseX, MouseY, MouseInRect
// Every call that needs the window throws qorn_runtime_exception ("window.canvas: window/canvas runtime
// window is not open for <call>") once the window is closed.

#include "canvas/drawing.h"
#include "canvas/input.h"
#include "canvas/pixel_buffer.h"
#include "canvas/pixel_drawing.h"
#include "canvas/text.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"

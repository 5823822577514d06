#pragma once

// Touch and pointer input of the Win32-shaped layer: the touch points behind a WM_TOUCH message and the
// pointer type and pen state behind WM_POINTER* messages.

#include "platform/win32_types.h"

namespace vuro::platform {

using UINT32 = uint32_t;
using INT32 = int32_t;

// Touch input (WM_TOUCH: the low word of wParam counts the points, lParam is the handle).
struct HTOUCHINPUT__;
using HTOUCHINPUT = HTOUCHINPUT__*;

constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
constexpr DWORD TOUCHEVENTF_UP = 0x0004;
constexpr DWORD TOUCHEVENTF_INRANGE = 0x0008;
constexpr DWORD TOUCHEVENTF_PRIMARY = 0x0010;

// One touch point; x and y are screen coordinates in hundredths of a pixel.
struct TOUCHINPUT {
    LONG x;
    LONG y;
    HANDLE hSource;
    DWORD dwID;
    DWORD dwFlags;
    DWORD dwMask;
    DWORD dwTime;
    ULONG_PTR dwExtraInfo;
    DWORD cxContact;
    DWORD cyContact;
};

// Copies the first count points of the handle; fails when the handle is unknown or closed, or when it
// holds fewer points.
BOOL GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int size_of_input);
BOOL CloseTouchInputHandle(HTOUCHINPUT handle);

// Pointer input (WM_POINTERDOWN, WM_POINTERUP, WM_POINTERUPDATE: the low word of wParam is the pointer
// id, lParam the screen point).
using POINTER_INPUT_TYPE = DWORD;
constexpr POINTER_INPUT_TYPE PT_POINTER = 1;
constexpr POINTER_INPUT_TYPE PT_TOUCH = 2;
constexpr POINTER_INPUT_TYPE PT_PEN = 3;
constexpr POINTER_INPUT_TYPE PT_MOUSE = 4;
constexpr POINTER_INPUT_TYPE PT_TOUCHPAD = 5;

// Pointer message flags in the high word of wParam.
constexpr DWORD POINTER_MESSAGE_FLAG_NEW = 0x00000001;
constexpr DWORD POINTER_MESSAGE_FLAG_INRANGE = 0x00000002;
constexpr DWORD POINTER_MESSAGE_FLAG_INCONTACT = 0x00000004;
constexpr DWORD POINTER_MESSAGE_FLAG_FIRSTBUTTON = 0x00000010;
constexpr DWORD POINTER_MESSAGE_FLAG_SECONDBUTTON = 0x00000020;
constexpr DWORD POINTER_MESSAGE_FLAG_PRIMARY = 0x00002000;

struct POINTER_INFO {
    POINTER_INPUT_TYPE pointerType;
    UINT32 pointerId;
    UINT32 frameId;
    UINT32 pointerFlags;
    HANDLE sourceDevice;
    HWND hwndTarget;
    POINT ptPixelLocation;
    POINT ptHimetricLocation;
    POINT ptPixelLocationRaw;
    POINT ptHimetricLocationRaw;
    DWORD dwTime;
    UINT32 historyCount;
    INT32 InputData;
    DWORD dwKeyStates;
    uint64_t PerformanceCount;
    INT32 ButtonChangeType;
};

// Which fields of a POINTER_PEN_INFO are valid.
constexpr UINT32 PEN_MASK_NONE = 0x00000000;
constexpr UINT32 PEN_MASK_PRESSURE = 0x00000001;
constexpr UINT32 PEN_MASK_ROTATION = 0x00000002;
constexpr UINT32 PEN_MASK_TILT_X = 0x00000004;
constexpr UINT32 PEN_MASK_TILT_Y = 0x00000008;

// Pen pressure is on a 0..1024 scale.
struct POINTER_PEN_INFO {
    POINTER_INFO pointerInfo;
    UINT32 penFlags;
    UINT32 penMask;
    UINT32 pressure;
    UINT32 rotation;
    INT32 tiltX;
    INT32 tiltY;
};

// Both fail for a pointer id the window system does not know; GetPointerPenInfo also fails for a pointer
// that is not a pen.
BOOL GetPointerType(UINT32 pointer_id, POINTER_INPUT_TYPE* type);
BOOL GetPointerPenInfo(UINT32 pointer_id, POINTER_PEN_INFO* info);

} // namespace vuro::platform

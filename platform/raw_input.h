#pragma once

// Raw input of the Win32-shaped layer: registering for a device's raw records and reading the record
// behind a WM_INPUT message. The layout is that of 64-bit Windows: a 24-byte header and a 48-byte mouse
// record.

#include "platform/win32_types.h"

namespace vuro::platform {

struct HRAWINPUT__;
using HRAWINPUT = HRAWINPUT__*;

// The generic desktop usage page and its mouse usage.
constexpr USHORT HID_USAGE_PAGE_GENERIC = 0x01;
constexpr USHORT HID_USAGE_GENERIC_MOUSE = 0x02;

// Registration flags.
constexpr DWORD RIDEV_REMOVE = 0x00000001;
constexpr DWORD RIDEV_INPUTSINK = 0x00000100;

struct RAWINPUTDEVICE {
    USHORT usUsagePage;
    USHORT usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};
static_assert(sizeof(RAWINPUTDEVICE) == 16);

// Registers (or with RIDEV_REMOVE and no target, removes) each device's raw input; all or none.
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size);

// WM_INPUT: wParam tells whether the process was in the foreground, lParam is the record's handle.
constexpr WPARAM RIM_INPUT = 0;
constexpr WPARAM RIM_INPUTSINK = 1;

// Record types.
constexpr DWORD RIM_TYPEMOUSE = 0;
constexpr DWORD RIM_TYPEKEYBOARD = 1;
constexpr DWORD RIM_TYPEHID = 2;

// Mouse record flags.
constexpr USHORT MOUSE_MOVE_RELATIVE = 0x0000;
constexpr USHORT MOUSE_MOVE_ABSOLUTE = 0x0001;

struct RAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};
static_assert(sizeof(RAWINPUTHEADER) == 24);

struct RAWMOUSE {
    USHORT usFlags;
    USHORT usReserved; // the alignment of the button word that follows
    USHORT usButtonFlags;
    USHORT usButtonData;
    ULONG ulRawButtons;
    LONG lLastX;
    LONG lLastY;
    ULONG ulExtraInformation;
};
static_assert(sizeof(RAWMOUSE) == 24);

struct RAWKEYBOARD {
    USHORT MakeCode;
    USHORT Flags;
    USHORT Reserved;
    USHORT VKey;
    UINT Message;
    ULONG ExtraInformation;
};
static_assert(sizeof(RAWKEYBOARD) == 16);

struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
        RAWKEYBOARD keyboard;
    } data;
};
static_assert(sizeof(RAWINPUT) == 48);

// GetRawInputData commands.
constexpr UINT RID_INPUT = 0x10000003;
constexpr UINT RID_HEADER = 0x10000005;

// Copies the record (RID_INPUT) or its header (RID_HEADER) of a WM_INPUT handle; the handle is readable
// until the default window procedure has handled the message. With no buffer, writes the size needed to
// *size and answers 0; otherwise answers the bytes copied, or (UINT)-1 when the handle is unknown, the
// header size is not that of RAWINPUTHEADER or the buffer is too small.
UINT GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, UINT* size, UINT header_size);

} // namespace vuro::platform

#pragma once

// Global memory of the Win32-shaped layer: the blocks that carry clipboard data. A movable block is
// reached through its handle and GlobalLock; a fixed block's handle is its address.

#include "platform/win32_types.h"

namespace vuro::platform {

using HGLOBAL = HANDLE;
using SIZE_T = size_t;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr DWORD ERROR_NOT_LOCKED = 158;

// Null (ERROR_NOT_ENOUGH_MEMORY) when the block cannot be had; the contents are zero with GMEM_ZEROINIT.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Null for an unknown or freed handle; each lock of a movable block counts until GlobalUnlock.
LPVOID GlobalLock(HGLOBAL memory);
// FALSE when the block is no longer locked (with ERROR_SUCCESS) or the handle is unknown.
BOOL GlobalUnlock(HGLOBAL memory);
// Null when freed; the handle itself (ERROR_INVALID_HANDLE) when it is not a live block or is the memory of
// a clipboard format, which only the clipboard frees.
HGLOBAL GlobalFree(HGLOBAL memory);
// 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL memory);

} // namespace vuro::platform

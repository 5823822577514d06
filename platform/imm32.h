#pragma once

// Input-method calls of the Win32-shaped layer: the composition and result strings of a window's input
// context, and where the input method shows its composition and candidate windows.

#include "platform/win32_types.h"

namespace vuro::platform {

struct HIMC__;
using HIMC = HIMC__*;

constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;

// Styles of the composition and candidate forms.
constexpr DWORD CFS_DEFAULT = 0x0000;
constexpr DWORD CFS_RECT = 0x0001;
constexpr DWORD CFS_POINT = 0x0002;
constexpr DWORD CFS_FORCE_POSITION = 0x0020;
constexpr DWORD CFS_CANDIDATEPOS = 0x0040;
constexpr DWORD CFS_EXCLUDE = 0x0080;

struct COMPOSITIONFORM {
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};

struct CANDIDATEFORM {
    DWORD dwIndex;
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};

// The input context of a window of the process; null for any other window.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
// Reads the composition (GCS_COMPSTR) or result (GCS_RESULTSTR) string. With a buffer size of 0, the size of
// the string in bytes; otherwise copies at most size bytes (whole UTF-16 units) and returns the bytes copied.
// IMM_ERROR_GENERAL for another index or an unknown context.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD size);
// Composition window positions are client coordinates of the context's window.
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
BOOL ImmSetCandidateWindow(HIMC context, const CANDIDATEFORM* form);

} // namespace vuro::platform

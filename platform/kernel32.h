#pragma once

// Process services of the Win32-shaped layer: text conversion, modules loaded by name.

#include "platform/win32_types.h"

namespace vuro::platform {

// UTF-8 <-> UTF-16 (only CP_UTF8 is supported). A length of -1 converts up to and including the
// terminating null; an output capacity of 0 asks for the required length.
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int length, LPWSTR output,
                        int capacity);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int length, char* output, int capacity,
                        LPCSTR default_char, BOOL* used_default_char);

// Modules. The process itself is a module; "dwmapi.dll" is the layer's own window-attribute module.
// Every other library name fails with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR name);
HMODULE LoadLibraryA(LPCSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

} // namespace vuro::platform

/*
 * Offers the module calls of the Win32-shaped layer: a process handle, one loadable library and
 * one procedure from it. LoadLibraryA normalises the name and shares one reference-counted handle
 * per name. FreeLibrary drops references and erases the entry at zero. GetProcAddress resolves
 * only a named procedure of a loaded entry, returning a function that records window attributes on
 * the window.
 */
#include "platform/detail/state.h"
#include "platform/kernel32.h"
#include "platform/shell32.h"
#include "platform/user32.h"

#include <algorithm>
#include <cstring>

namespace vuro::platform {

using namespace detail;

namespace {

constexpr const char* window_attribute_module = "dwmapi.dll";

// Sets a window attribute the way "DwmSetWindowAttribute" does; the layer keeps what was set.
HRESULT dwm_set_window_attribute(HWND handle, DWORD attribute, LPCVOID value, DWORD size) {
    note_call("DwmSetWindowAttribute");
    window_object* window = find_window(handle);
    if (window == nullptr) {
        return E_HANDLE;
    }
    // The handle is checked first, so a bad handle with a null value reports E_HANDLE.
    if (value == nullptr || size == 0) {
        return E_INVALIDARG;
    }
    const auto* bytes = static_cast<const uint8_t*>(value);
    // Each call appends, so an attribute set twice keeps both values in call order.
    window->dwm_attributes.emplace_back(attribute, std::vector<uint8_t>(bytes, bytes + size));
    return S_OK;
}

// Library names compare without regard to ASCII case, with ".dll" implied.
std::string normalised_library_name(std::string name) {
    // Only ASCII A to Z are lowered; "DwmApi" becomes "dwmapi.dll" and "DWMAPI.DLL" becomes
    // "dwmapi.dll".
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    // Any dot keeps the name as given, so "dwmapi." stays unmatched.
    if (name.find('.') == std::string::npos) {
        name += ".dll";
    }
    return name;
}

HMODULE process_module() {
    platform_state& s = state();
    // Made on first use; every later call returns the same handle.
    if (s.process_module == nullptr) {
        s.process_module = new_handle<HMODULE>();
    }
    return s.process_module;
}

} // namespace

HMODULE GetModuleHandleW(LPCWSTR name) {
    if (name == nullptr) {
        return process_module();
    }
    // Any named module fails, even one LoadLibraryA has loaded.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// The one library offered is the layer's own window-attribute module; the system libraries the real
// platform would load (the UI Automation ones among them) do not exist here.
HMODULE LoadLibraryA(LPCSTR name) {
    if (call_fails("LoadLibraryA")) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string wanted = normalised_library_name(name);
    if (wanted != window_attribute_module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    platform_state& s = state();
    // A second load of the same name returns the first handle with one more reference, so it needs
    // two FreeLibrary calls.
    for (auto& [handle, module] : s.modules) {
        if (module.name == wanted) {
            ++module.references;
            return handle;
        }
    }
    const HMODULE handle = new_handle<HMODULE>();
    s.modules.emplace(handle, module_object{wanted, 1});
    return handle;
}

BOOL FreeLibrary(HMODULE module) {
    platform_state& s = state();
    // The process module is never counted, so freeing it always succeeds and changes nothing.
    if (module != nullptr && module == s.process_module) {
        return TRUE;
    }
    auto found = s.modules.find(module);
    if (found == s.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--found->second.references == 0) {
        s.modules.erase(found);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    const platform_state& s = state();
    auto found = s.modules.find(module);
    // Values below 0x10000 are ordinals; an unknown module reports ERROR_INVALID_HANDLE before an
    // ordinal reports ERROR_PROC_NOT_FOUND.
    const bool by_name = reinterpret_cast<uintptr_t>(name) >= 0x10000;
    if (found == s.modules.end() || !by_name) {
        SetLastError(found == s.modules.end() ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (found->second.name == window_attribute_module && std::strcmp(name, "DwmSetWindowAttribute") == 0) {
        return reinterpret_cast<FARPROC>(&dwm_set_window_attribute);
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

} // namespace vuro::platform

/*
 * Holds the layer's single process-wide state and the helpers that the rest of the layer reaches
 * through it: handle lookups, the call log, planned faults, the window system backend and the
 * last-error value. Each handle lookup is one map search that yields a raw pointer or null.
 * call_fails both logs a call and decides, from the faults a test planned, whether that call
 * should fail. The backend is started by the first window_system call and is not tried again after
 * a failed start.
 */
#include "platform/detail/state.h"

#include "platform/detail/backend.h"
#include "platform/user32.h"

#include <cstdlib>

namespace vuro::platform::detail {

platform_state& state() {
    // Kept until exit on purpose: windows and contexts the program did not release are the window
    // system's to clean up, and static destructors of other objects may still reach the layer.
    static platform_state* const instance = new platform_state();
    return *instance;
}

// Answers the object held by the map's entry, or null when the handle is not a key; the pointer is
// only good while that entry stays in the map.
template <class Map, class Handle> static auto* find_in(Map& map, Handle handle) {
    auto found = map.find(handle);
    return found == map.end() ? nullptr : found->second.get();
}

window_object* find_window(HWND handle) {
    return find_in(state().windows, handle);
}
device_context* find_device_context(HDC handle) {
    return find_in(state().device_contexts, handle);
}
gl_context* find_gl_context(HGLRC handle) {
    return find_in(state().gl_contexts, handle);
}
gdi_object* find_gdi_object(HGDIOBJ handle) {
    return find_in(state().gdi_objects, handle);
}

void note_call(std::string_view call) {
    platform_state& s = state();
    if (s.logging_calls) {
        s.call_log.emplace_back(call);
    }
}

bool call_fails(std::string_view call) {
    platform_state& s = state();
    if (s.logging_calls) {
        s.call_log.emplace_back(call);
    }
    // The call is logged before any fault is looked up, so a call made to fail still shows in the
    // call log.
    if (s.faults.empty()) {
        return false;
    }
    auto planned = s.faults.find(call);
    if (planned == s.faults.end()) {
        return false;
    }
    // Example: with successes_before 2, the next two calls succeed as the count falls to 0, and
    // the third call fails.
    if (planned->second.successes_before > 0) {
        --planned->second.successes_before;
        return false;
    }
    // A fault that is not always fires once and is then erased, so later calls succeed again; an
    // always fault stays in place.
    if (!planned->second.always) {
        s.faults.erase(planned);
    }
    return true;
}

backend* window_system() {
    platform_state& s = state();
    // backend_failed stops repeated start attempts: once start_sdl_backend returns null, every
    // later call answers null without trying again.
    if (!s.active_backend && !s.backend_failed) {
        s.active_backend = start_sdl_backend();
        s.backend_failed = s.active_backend == nullptr;
    }
    return s.active_backend.get();
}

// Never starts the backend, unlike window_system; it stays null until something has called
// window_system.
backend* started_window_system() {
    return state().active_backend.get();
}

current_gl& current() {
    // Each thread has its own value, so making a context current on one thread does not change
    // what another thread sees.
    thread_local current_gl value;
    return value;
}

} // namespace vuro::platform::detail

namespace vuro::platform {

namespace {
// Kept per thread, so an error set on one thread is not seen by GetLastError on another.
thread_local DWORD last_error = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return last_error;
}
void SetLastError(DWORD error) {
    last_error = error;
}

} // namespace vuro::platform

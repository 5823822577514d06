#pragma once

// Opening and closing windows: the window classes, the window with its OpenGL context, its fonts, its
// place in the registry, and the release of all of it.

#include "canvas/window_registry.h"
#include "platform/win32_types.h"

#include <cstdint>
#include <string>

namespace vuro {

inline constexpr const char16_t* opaque_window_class = u"vuro_window_input_canvas_window";
inline constexpr const char16_t* translucent_window_class = u"vuro_window_input_canvas_translucent_window";

// Opens the window with a client area of width x height (each at least 1, and no larger than the
// platform creates), or re-activates the primary window while it is open. Throws
// qorn_runtime_exception when the window, its device context, its pixel format or its context cannot
// be made.
void OpenWindow(const std::string& title, int64_t width, int64_t height);
// Releases the windows owned by the id, then the window itself; fixes the active window and the current
// context; pumps messages.
void CloseWindow(int64_t id);

// Throws qorn_runtime_exception ("window.canvas", message) unless ok.
void raise_if_failed(bool ok, const std::string& message);
// Registers both window classes, once per process.
void register_window_classes();
// Releases every resource of one record; the record stays registered.
void destroy_window_record(window_record& record);

} // namespace vuro

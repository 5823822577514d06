#pragma once

// The one interface between the layer's common code and a window-system backend. The common code owns
// window objects, the queue, activation and capture; a backend makes the real windows and GL contexts,
// reports devices and displays, and turns its window-system events into calls of detail/events.h.

#include "platform/detail/pixel_formats.h"
#include "platform/detail/state.h"

#include <string>

namespace vuro::platform::detail {

class backend {
  public:
    virtual ~backend() = default;

    virtual std::string name() const = 0;

    // Windows. The client size and origin of the window object are what the backend makes; a backend
    // may report another origin afterwards through the events.
    virtual bool create_window(window_object& window, const pixel_format& format) = 0;
    virtual void destroy_window(window_object& window) = 0;
    // Makes a new surface for the window (pixel format change, or a size the surface cannot follow).
    virtual bool recreate_window(window_object& window, const pixel_format& format) = 0;
    virtual void show_window(window_object& window, bool visible) = 0;
    virtual void minimize_window(window_object& window) = 0;
    virtual void maximize_window(window_object& window) = 0;
    virtual void restore_window(window_object& window) = 0;
    virtual void place_window(window_object& window) = 0; // to the object's client origin and size
    virtual void set_title(window_object& window) = 0;
    virtual SIZE real_client_size(const window_object& window) = 0;
    virtual SIZE max_window_size() = 0;

    // Turns pending window-system events into messages.
    virtual void pump_events() = 0;

    // OpenGL. A new context is not left current.
    virtual void* create_context(window_object& window, const pixel_format& format) = 0;
    virtual void delete_context(void* context) = 0;
    virtual bool make_current(window_object* window, void* context) = 0;
    virtual bool swap_buffers(window_object& window) = 0;
    virtual void* gl_proc_address(const char* name) = 0;

    // Devices.
    virtual bool key_down(int virtual_key) = 0;
    virtual bool cursor_position(POINT* point) = 0;
    virtual void set_cursor_shape(int cursor_id) = 0;
    virtual void capture_mouse(bool captured) = 0;
    // Where the input method shows its windows: the caret's rectangle in client coordinates.
    virtual void place_text_input(window_object& window, RECT caret) = 0;

    // Displays. A DPI of 0 means the window system does not know it.
    virtual UINT window_dpi(const window_object& window) = 0;
    virtual int window_display(const window_object& window) = 0;

    // The user acting through the window system (used by the test interface).
    virtual void request_close(window_object& window) = 0;
    virtual void move_by_user(window_object& window, int x, int y) = 0;
    virtual void resize_by_user(window_object& window, int width, int height) = 0;
};

// Starts the SDL backend; null when SDL's video cannot start.
std::unique_ptr<backend> start_sdl_backend();

} // namespace vuro::platform::detail

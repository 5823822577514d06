#pragma once

// The one interface between the layer's common code and a window-system backend. The common code owns
// window objects, the queue, activation and capture; a backend makes the real windows and GL contexts,
// reports devices and displays, and turns its window-system events into calls of detail/events.h.

#include "platform/detail/pixel_formats.h"
#include "platform/detail/state.h"

#include <optional>
#include <string>

namespace vuro::platform::detail {

// What the process offers on the window system's clipboard: Unicode text, text it renders when a client
// asks for it, or nothing.
struct clipboard_offer {
    enum class kind { nothing, text, on_demand };
    kind what = kind::nothing;
    std::string utf8; // the text of kind::text
};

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

    // The window system's clipboard. The process's new offer replaces what it holds; the text of an offer
    // rendered on demand comes from clipboard_text_for_window_system (detail/clipboard.h) when a client
    // asks for it, or from clipboard_offer_rendered once the process rendered it.
    virtual void offer_clipboard(const clipboard_offer& offer) = 0;
    virtual void clipboard_offer_rendered(const std::string& utf8) = 0;
    // Another client's text (UTF-8, empty for none) when another client took the clipboard since the
    // process's last offer or look; nullopt while it did not.
    virtual std::optional<std::string> clipboard_changed_elsewhere() = 0;
    // The text the clipboard holds now (UTF-8, empty when it holds none; an offer not yet rendered holds
    // none). Another client copying text, and the transfers to other clients still running, are for the
    // test interface.
    virtual std::string clipboard_text() = 0;
    virtual bool copy_as_other_client(const std::string& utf8) = 0;
    virtual size_t clipboard_transfers() = 0;

    // Drops the window system has begun to report and not yet completed (for the test interface).
    virtual size_t drops_in_progress() = 0;

    // A layered window's image, shown through the window's current OpenGL context; false when it cannot be
    // shown.
    virtual bool present_layered(window_object& window, const layered_image& image) = 0;

    // Devices.
    virtual bool key_down(int virtual_key) = 0;
    virtual bool cursor_position(POINT* point) = 0;
    virtual void set_cursor_shape(int cursor_id) = 0;
    virtual void capture_mouse(bool captured) = 0;
    // Where the input method shows its windows: the caret's rectangle in client coordinates.
    virtual void place_text_input(window_object& window, RECT caret) = 0;
    // Confines the pointer to a rectangle of the window's client area, at least one pixel across from its
    // top-left corner; a null window frees it.
    virtual void confine_cursor(window_object* window, RECT client_area) = 0;
    // Device motion without a moving cursor, for a locked pointer.
    virtual void set_relative_mouse(bool relative) = 0;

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

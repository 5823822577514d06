#pragma once

// The SDL2 backend: real windows on X11 or Wayland, or SDL's offscreen driver with llvmpipe OpenGL
// through EGL for tests. Internal to platform/.

#include "platform/detail/backend.h"
#include "platform/detail/x11_keys.h"
#include "platform/detail/x11_resources.h"
#include "platform/detail/x11_selection.h"

#include <SDL2/SDL.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vuro::platform::detail {

class sdl_backend final : public backend {
  public:
    explicit sdl_backend(std::string driver);
    ~sdl_backend() override;

    std::string name() const override { return driver_; }

    bool create_window(window_object& window, const pixel_format& format) override;
    void destroy_window(window_object& window) override;
    bool recreate_window(window_object& window, const pixel_format& format) override;
    void show_window(window_object& window, bool visible) override;
    void minimize_window(window_object& window) override;
    void maximize_window(window_object& window) override;
    void restore_window(window_object& window) override;
    void place_window(window_object& window) override;
    void set_title(window_object& window) override;
    SIZE real_client_size(const window_object& window) override;
    SIZE max_window_size() override;

    void pump_events() override;

    void* create_context(window_object& window, const pixel_format& format) override;
    void delete_context(void* context) override;
    bool make_current(window_object* window, void* context) override;
    bool swap_buffers(window_object& window) override;
    void* gl_proc_address(const char* name) override;

    void offer_clipboard(const clipboard_offer& offer) override;
    void clipboard_offer_rendered(const std::string& utf8) override;
    std::optional<std::string> clipboard_changed_elsewhere() override;
    std::string clipboard_text() override;
    bool copy_as_other_client(const std::string& utf8) override;
    size_t clipboard_transfers() override;
    bool present_layered(window_object& window, const layered_image& image) override;
    size_t drops_in_progress() override { return drops_.size(); }

    bool key_down(int virtual_key) override;
    bool cursor_position(POINT* point) override;
    void set_cursor_shape(int cursor_id) override;
    void capture_mouse(bool captured) override;
    void place_text_input(window_object& window, RECT caret) override;
    void confine_cursor(window_object* window, RECT client_area) override;
    void set_relative_mouse(bool relative) override;

    UINT window_dpi(const window_object& window) override;
    int window_display(const window_object& window) override;

    void request_close(window_object& window) override;
    void move_by_user(window_object& window, int x, int y) override;
    void resize_by_user(window_object& window, int width, int height) override;

    // The hit-test hook let the window manager move or resize the window for the left press SDL is handling.
    void window_manager_took_press(SDL_Window* sdl_window) { window_manager_press_ = sdl_window; }

  private:
    // The offscreen driver's surface keeps the size it was made with, so a resize makes a new one.
    bool surface_follows_size() const { return driver_ != "offscreen"; }
    SDL_Window* make_sdl_window(const window_object& window, const pixel_format& format, SIZE size);
    bool replace_sdl_window(window_object& window, const pixel_format& format, SIZE size);
    // Destroys an SDL window, or, inside SDL_PumpEvents, once the pump has returned.
    void discard_sdl_window(SDL_Window* sdl_window);
    window_object* window_for(Uint32 sdl_window_id);
    // Turns one event into messages; true when it made a mouse button message.
    bool translate(const SDL_Event& event);
    bool translate_button_event(const SDL_MouseButtonEvent& event);
    void translate_window_event(const SDL_WindowEvent& event);
    // The process window whose focus gain waits in SDL's queue, if any.
    HWND queued_focus_gain();
    void translate_finger_event(const SDL_TouchFingerEvent& event);
    void note_event_cursor(const window_object& window, int x, int y);
    // Where the window's client area stood when the window system made the events being translated now.
    POINT event_origin(const window_object& window) const;
    // A mouse event's point, given relative to the window where it stood when the event was made: on the
    // screen, and in the client area the window has now.
    POINT event_screen_point(const window_object& window, int x, int y) const;
    POINT event_client_point(const window_object& window, int x, int y) const;
    // Marks in SDL's queue, behind the events the window system made before it, that the process moved the
    // window to its client origin.
    void mark_placed(const window_object& window);
    // Takes the window system's events into SDL's queue, unless this is already inside SDL's pump.
    void pump_sdl_events();
    // The pointer as the window system has it now, while a window of the process holds the capture with a
    // mouse button down; nothing otherwise.
    std::optional<x11_pointer> captured_pointer() const;
    // Makes the release of a button held in the capture that the window system has let go of, read before
    // the pump that made no button message: one release, as a pump makes one button message at most.
    void end_unheard_release(const x11_pointer& pointer);
    // Tells the window manager to stop a move or resize it started for a left press whose release it missed.
    void end_window_manager_press();
    void translate_drop_event(const SDL_DropEvent& event);
    // On X11 the layer owns the clipboard selection itself and reads other clients' text on its connection.
    x11_selection* own_selection();
    void serve_clipboard_requests();
    // Another client's text on the window system's clipboard (empty for none).
    std::string other_client_text();

    std::string driver_;
    std::map<Uint32, HWND> windows_; // by SDL window id
    std::map<int, SDL_Cursor*> cursors_;
    HWND confined_window_ = nullptr; // the window whose SDL mouse rectangle is set
    // Where the last mouse event that became a message put the cursor, in screen coordinates.
    std::optional<POINT> event_cursor_;
    // Where each window's client area stood when the window system made the events being translated now:
    // a move the process makes reaches them only at its mark, behind the events made before it.
    std::map<HWND, POINT> event_origins_;
    Uint32 placed_event_ = 0;  // the SDL event type of those marks; 0 before the first, -1 when SDL has none
    bool sdl_pumping_ = false; // inside SDL_PumpEvents, whose hit-test hook may call back into the layer
    // SDL windows of windows destroyed inside SDL_PumpEvents, destroyed once it returns.
    std::vector<SDL_Window*> doomed_windows_;
    // The window whose last left press the window manager took to move or resize it, until the next press.
    SDL_Window* window_manager_press_ = nullptr;
    std::map<Uint32, std::vector<std::u16string>> drops_; // files of drops in progress, by SDL window id
    std::unique_ptr<x11_selection> selection_;
    bool selection_failed_ = false;
    // The X window SDL took the selection with for the test interface's copy (0 before any).
    unsigned long sdl_selection_window_ = 0;
    // The clipboard text the process last offered through SDL or saw there.
    std::optional<std::string> known_clipboard_text_;
    // What x11_key_event read from the event translated last, when that was an X key event.
    std::optional<x11_key> x11_key_;
    // The key event translated last was typed with Alt: the text SDL makes of it follows at once.
    bool alt_text_next_ = false;
    // The virtual key the down message of each held key carried, by scancode (0 for none).
    std::array<int, SDL_NUM_SCANCODES> held_key_virtual_keys_{};
    // A window of the process has the keyboard focus, as far as the events translated so far tell.
    bool keyboard_focused_ = false;
    // The virtual key of each key that the X server reported down when the focus came, by X key code (0 for
    // none): SDL's key state has no such key until its own events arrive.
    std::array<int, 256> held_before_focus_{};
    // Takes the X server's report of the keys held down at the focus (a KeymapNotify event).
    void note_keys_held_at_focus(const SDL_SysWMmsg& message);
};

// Win32 virtual keys for SDL keys.
int virtual_key_for(const SDL_Keysym& key);
int virtual_key_for_scancode(SDL_Scancode scancode);
// The virtual key of the key messages a key makes under the keyboard layout in use now.
int virtual_key_in_layout(SDL_Scancode scancode);
bool is_extended_key(SDL_Scancode scancode);

// Applies a pixel format's sizes to SDL's GL attributes for the next window or context.
void apply_gl_attributes(const pixel_format& format);

} // namespace vuro::platform::detail

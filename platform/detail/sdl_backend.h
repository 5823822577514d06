#pragma once

// The SDL2 backend: real windows on X11 or Wayland, or SDL's offscreen driver with llvmpipe OpenGL
// through EGL for tests. Internal to platform/.

#include "platform/detail/backend.h"

#include <SDL2/SDL.h>

#include <map>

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

    bool key_down(int virtual_key) override;
    bool cursor_position(POINT* point) override;
    void set_cursor_shape(int cursor_id) override;
    void capture_mouse(bool captured) override;
    void place_text_input(window_object& window, RECT caret) override;

    UINT window_dpi(const window_object& window) override;
    int window_display(const window_object& window) override;

    void request_close(window_object& window) override;
    void move_by_user(window_object& window, int x, int y) override;
    void resize_by_user(window_object& window, int width, int height) override;

  private:
    // The offscreen driver's surface keeps the size it was made with, so a resize makes a new one.
    bool surface_follows_size() const { return driver_ != "offscreen"; }
    SDL_Window* make_sdl_window(const window_object& window, const pixel_format& format, SIZE size);
    bool replace_sdl_window(window_object& window, const pixel_format& format, SIZE size);
    window_object* window_for(Uint32 sdl_window_id);
    void translate(const SDL_Event& event);
    void translate_window_event(const SDL_WindowEvent& event);
    void translate_finger_event(const SDL_TouchFingerEvent& event);

    std::string driver_;
    std::map<Uint32, HWND> windows_; // by SDL window id
    std::map<int, SDL_Cursor*> cursors_;
};

// Win32 virtual keys for SDL keys.
int virtual_key_for(const SDL_Keysym& key);
int virtual_key_for_scancode(SDL_Scancode scancode);
bool is_extended_key(SDL_Scancode scancode);

// Applies a pixel format's sizes to SDL's GL attributes for the next window or context.
void apply_gl_attributes(const pixel_format& format);

} // namespace vuro::platform::detail

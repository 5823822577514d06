#pragma once

// What happens in the common code when the window system or a simulated device reports something: the
// window object is brought up to date and the messages the real platform would produce are posted or
// sent. Backends and the test interface call these; internal to platform/.

#include "platform/detail/state.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vuro::platform::detail {

// Answers the entry queued, for a caller that attaches more to it. While a window-system event is being
// turned into messages, the entry goes ahead of those made of later events.
queued_message& post_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LPARAM extra_info = 0);
LRESULT send_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Held by a backend while it turns one window-system event into messages. A procedure told of the event
// synchronously (WM_SETCURSOR, WM_ACTIVATE, ...) may pump, which turns later events into messages first:
// the messages of this event still come out ahead of theirs.
class window_system_event {
  public:
    window_system_event();
    ~window_system_event();
    window_system_event(const window_system_event&) = delete;
    window_system_event& operator=(const window_system_event&) = delete;

  private:
    std::optional<uint64_t> outer_;
};

// The window system moved or resized a window (client origin in screen coordinates, client size). A
// reported origin is held where the window's rectangle fits the coordinate range.
void system_moved(window_object& window, POINT origin);
void system_resized(window_object& window, SIZE size);
void system_minimized(window_object& window);
void system_maximized(window_object& window);
void system_restored(window_object& window);
void system_close_request(window_object& window);
// The window system stopped showing a window (unmapped or minimised it). A window that is not viewable
// loses the window system's pointer grab, and the release of a button pressed in it goes to no window of
// the process: the capture it holds ends here, as no release will end it.
void system_hidden(window_object& window);
// The window system gave a window of the process the keyboard focus, or took it from one. `successor` is
// the window of the process whose gain of the focus the window system has already reported behind the
// loss, if any: the focus then moves inside the process, and only another application takes it otherwise.
void system_focus_gained(HWND window);
void system_focus_lost(HWND window, HWND successor);

// Activation as the real platform does it: messages to the windows losing and gaining the foreground.
// A null window, or one that is not the process's, gives the foreground to another application.
void activate(HWND window);

// The message extra info of mouse messages that the window system made from touch input.
constexpr LPARAM touch_mouse_signature = 0xFF515780;

// Devices. Points are client coordinates of the window.
// `was_down`: the key was already down, though the process had no message of it (held since before the
// window got the focus).
void key_event(HWND window, int virtual_key, bool down, bool extended, bool was_down = false);
void text_event(HWND window, std::u16string_view units);
// Characters typed with Alt (and without Control): WM_SYSCHAR, as the real platform translates system keys.
void system_text_event(HWND window, std::u16string_view units);
void mouse_move_event(HWND window, POINT client, LPARAM extra_info = 0);
void mouse_button_event(HWND window, int button_virtual_key, bool down, POINT client, LPARAM extra_info = 0);
void mouse_wheel_event(HWND window, int delta, bool horizontal, POINT client);

// The MK_ flags of the buttons and modifier keys held now.
WPARAM mouse_key_flags();

} // namespace vuro::platform::detail

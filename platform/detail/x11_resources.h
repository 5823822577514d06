#pragma once

// The user's scale setting on X11: the "Xft.dpi" resource that desktops publish in the root window's
// RESOURCE_MANAGER property when the user picks a scale, and that toolkits read. Internal to platform/.

#include <cstdint>
#include <optional>

struct SDL_Window;

namespace vuro::platform::detail {

// The Xft.dpi resource of the X display the window is on, rounded to a whole number; 0 when the window is
// not on X11, the display's resources hold no Xft.dpi, or its value is not a number from 1 to 9600.
// The resources are read from the X server at each call, so a change of scale is seen at the next one.
uint32_t xft_dpi(SDL_Window* window);

// Whether the window manager keeps the window maximised (both _NET_WM_STATE_MAXIMIZED_VERT and
// _NET_WM_STATE_MAXIMIZED_HORZ in its _NET_WM_STATE), read from the X server now; nothing when the window is
// not on X11 or the property cannot be read.
std::optional<bool> x11_maximized(SDL_Window* window);

// The pointer as the X server has it now: its place on the screen and which of the first three buttons it
// holds down.
struct x11_pointer {
    int x = 0;
    int y = 0;
    bool left = false;
    bool middle = false;
    bool right = false;
};

// The pointer read from the X server now (a round trip, so every event the server made before the answer
// is in the process's queue once the answer is in); nothing when the window is not on X11 or the pointer
// is on another screen.
std::optional<x11_pointer> x11_pointer_state(SDL_Window* window);

// Tells the window manager to stop moving or resizing the window for a press of the left button
// (_NET_WM_MOVERESIZE_CANCEL), as a client does when the press's release reached it instead; nothing when the
// window is not on X11.
void x11_cancel_window_manager_drag(SDL_Window* window);

} // namespace vuro::platform::detail

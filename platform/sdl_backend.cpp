#include "platform/detail/sdl_backend.h"

#include "platform/user32.h"

namespace vuro::platform::detail {

namespace {

SDL_SystemCursor system_cursor(int cursor_id) {
    switch (cursor_id) {
    case IDC_IBEAM_ID:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case IDC_WAIT_ID:
        return SDL_SYSTEM_CURSOR_WAIT;
    case IDC_CROSS_ID:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case IDC_SIZENWSE_ID:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case IDC_SIZENESW_ID:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case IDC_SIZEWE_ID:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case IDC_SIZENS_ID:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case IDC_SIZEALL_ID:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case IDC_NO_ID:
        return SDL_SYSTEM_CURSOR_NO;
    case IDC_HAND_ID:
        return SDL_SYSTEM_CURSOR_HAND;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

// VK_LSHIFT, VK_RCONTROL, ... for the modifier keys; 0 for every other key.
int side_virtual_key(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
        return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
        return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL:
        return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL:
        return VK_RCONTROL;
    case SDL_SCANCODE_LALT:
        return VK_LMENU;
    case SDL_SCANCODE_RALT:
        return VK_RMENU;
    default:
        return 0;
    }
}

bool mouse_button_down(Uint32 buttons, int virtual_key) {
    switch (virtual_key) {
    case VK_LBUTTON:
        return (buttons & SDL_BUTTON_LMASK) != 0;
    case VK_RBUTTON:
        return (buttons & SDL_BUTTON_RMASK) != 0;
    case VK_MBUTTON:
        return (buttons & SDL_BUTTON_MMASK) != 0;
    case VK_XBUTTON1:
        return (buttons & SDL_BUTTON_X1MASK) != 0;
    case VK_XBUTTON2:
        return (buttons & SDL_BUTTON_X2MASK) != 0;
    default:
        return false;
    }
}

// The environment names a display: a video driver asked for, or an X or Wayland display.
bool display_named() {
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = SDL_getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

// Without a display SDL falls back to a driver that shows nothing (offscreen), where a program's windows
// would run unseen for ever. Such a driver serves only a process that asked for it by name in
// SDL_VIDEODRIVER, as the tests do; otherwise window creation fails as it does without a desktop.
bool display_driver_chosen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return false;
    }
    const bool shows_nothing = SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    return !shows_nothing || (requested != nullptr && SDL_strstr(requested, driver) != nullptr);
}

} // namespace

std::unique_ptr<backend> start_sdl_backend() {
    // Ctrl+C must end the program, not become a quit event that no window procedure handles.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Compositions of any length arrive whole (SDL_TEXTEDITING_EXT) instead of cut to 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // With no display named at all there is nothing to probe (probing would only print the window
    // systems' own complaints).
    if (!display_named() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    if (!display_driver_chosen()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The OpenGL library stays loaded for the life of the process, whatever windows come and go.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return std::make_unique<sdl_backend>(SDL_GetCurrentVideoDriver());
}

sdl_backend::sdl_backend(std::string driver) : driver_(std::move(driver)) {
    // The X key events, for the letters of the keyboard group in use (x11_key_event).
    if (driver_ == "x11") {
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
}

sdl_backend::~sdl_backend() {
    for (auto& [id, cursor] : cursors_) {
        SDL_FreeCursor(cursor);
    }
}

// A key is down under the virtual key its messages carry, so that the key state agrees with WM_KEYDOWN on
// every layout (letters follow the layout, other keys their position), or under its left or right code.
bool sdl_backend::key_down(int virtual_key) {
    if (virtual_key >= VK_LBUTTON && virtual_key <= VK_XBUTTON2 && virtual_key != VK_CANCEL) {
        return mouse_button_down(SDL_GetGlobalMouseState(nullptr, nullptr), virtual_key);
    }
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode) {
        const auto code = SDL_Scancode(scancode);
        if (keys[scancode] == 0) {
            continue;
        }
        // A key held since before the process heard of it has no message: its virtual key in the key map.
        const int held_as =
            size_t(scancode) < held_key_virtual_keys_.size() && held_key_virtual_keys_[size_t(scancode)] != 0
                ? held_key_virtual_keys_[size_t(scancode)]
                : virtual_key_in_layout(code);
        if (held_as == virtual_key || side_virtual_key(code) == virtual_key) {
            return true;
        }
    }
    for (const int held_before : held_before_focus_) {
        if (held_before == virtual_key) {
            return true;
        }
    }
    return false;
}

// Screen coordinates from the window system itself, so that a pointer warped without motion events is
// still where it is reported.
bool sdl_backend::cursor_position(POINT* point) {
    int x = 0, y = 0;
    // Over a window of the process, the cursor is where the last mouse event that became a message put
    // it: events not yet handed out as messages have not happened for the program yet.
    if (SDL_GetMouseFocus() != nullptr && event_cursor_) {
        *point = *event_cursor_;
        return true;
    }
    // On X11, SDL refreshes the global position only after raw device motion, which pointer warps and
    // synthetic input do not produce; the window under the pointer hears of every move, so its own
    // position of the pointer comes first.
    if (SDL_Window* under_pointer = SDL_GetMouseFocus()) {
        int window_x = 0, window_y = 0;
        SDL_GetWindowPosition(under_pointer, &window_x, &window_y);
        SDL_GetMouseState(&x, &y);
        *point = POINT{window_x + x, window_y + y};
        return true;
    }
    SDL_GetGlobalMouseState(&x, &y);
    *point = POINT{x, y};
    return true;
}

void sdl_backend::set_cursor_shape(int cursor_id) {
    if (cursor_id == 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    auto found = cursors_.find(cursor_id);
    if (found == cursors_.end()) {
        found = cursors_.emplace(cursor_id, SDL_CreateSystemCursor(system_cursor(cursor_id))).first;
    }
    if (found->second != nullptr) {
        SDL_SetCursor(found->second);
    }
    SDL_ShowCursor(SDL_ENABLE);
}

void sdl_backend::capture_mouse(bool captured) {
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

} // namespace vuro::platform::detail

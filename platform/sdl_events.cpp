#include "platform/detail/button_latch.h"
#include "platform/detail/coordinates.h"
#include "platform/detail/events.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/pointer_confinement.h"
#include "platform/detail/sdl_backend.h"
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/detail/x11_resources.h"
#include "platform/user32.h"

#include <algorithm>
#include <utility>

namespace vuro::platform::detail {

namespace {

int button_virtual_key(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return VK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return VK_MBUTTON;
    case SDL_BUTTON_X1:
        return VK_XBUTTON1;
    case SDL_BUTTON_X2:
        return VK_XBUTTON2;
    default:
        return 0;
    }
}

int wheel_delta(float notches, Uint32 direction) {
    const float signed_notches = direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
    return int(signed_notches * float(WHEEL_DELTA));
}

// The virtual key of a key message: the letter or the punctuation that the X key event just before it (if
// there was one) types in the keyboard group in use, as virtual_key_for takes them, or else the key's
// position; without an X key event, as SDL's key map and the key's position say.
int key_message_virtual_key(const SDL_Keysym& key, const std::optional<x11_key>& x11) {
    SDL_Keysym in_layout = key;
    if (x11) {
        in_layout.sym = x11->letter != 0        ? SDL_Keycode(SDLK_a + (x11->letter - 'A'))
                        : x11->punctuation != 0 ? SDL_Keycode(x11->punctuation)
                                                : SDLK_UNKNOWN;
    }
    return virtual_key_for(in_layout);
}

// The window system reports the focus leaving after the events that came before it. The messages of those
// still waiting in the queue were meant for the window while it had the focus: the program takes them before
// it hears that the focus went, or it would record them (a key press, say) for a window without the focus.
bool is_focus_loss(const SDL_Event& event) {
    return event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
}

bool messages_waiting_since(uint64_t last_event) {
    const auto& queue = state().queue;
    return std::any_of(queue.begin(), queue.end(),
                       [&](const queued_message& queued) { return queued.event > last_event; });
}

} // namespace

window_object* sdl_backend::window_for(Uint32 sdl_window_id) {
    auto found = windows_.find(sdl_window_id);
    return found == windows_.end() ? nullptr : find_window(found->second);
}

void sdl_backend::translate_window_event(const SDL_WindowEvent& event) {
    window_object* window = window_for(event.windowID);
    if (window == nullptr) {
        return;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
        system_moved(*window, POINT{event.data1, event.data2});
        // The events the window system made after this report are relative to where it puts the window.
        event_origins_[window->handle] = window->client_origin;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        system_resized(*window, SIZE{event.data1, event.data2});
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        system_hidden(*window);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        system_hidden(*window);
        if ((window = window_for(event.windowID)) != nullptr) {
            system_minimized(*window);
        }
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        system_maximized(*window);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        // SDL on X11 reports a window that was minimised while maximised as restored once it is shown again,
        // after (not before) its maximised report, though the window manager brings it back maximised.
        if (x11_maximized(static_cast<SDL_Window*>(window->backend_window)).value_or(false)) {
            system_maximized(*window);
        } else {
            system_restored(*window);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        keyboard_focused_ = true;
        system_focus_gained(window->handle);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // SDL forgets the keys held as the focus goes; those held since it came are forgotten as well.
        keyboard_focused_ = false;
        held_before_focus_.fill(0);
        system_focus_lost(window->handle, queued_focus_gain());
        break;
    case SDL_WINDOWEVENT_CLOSE:
        system_close_request(*window);
        break;
    default:
        break;
    }
}

// On X11 a click from one window to another arrives as the loss of the first, then the gain of the
// second, pumped in one batch: the first gain still queued names the window taking the focus.
HWND sdl_backend::queued_focus_gain() {
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    if (count <= 0) {
        return nullptr;
    }
    std::vector<SDL_Event> queued(static_cast<size_t>(count));
    const int peeked = SDL_PeepEvents(queued.data(), count, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < peeked; ++i) {
        if (queued[size_t(i)].window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            const window_object* gaining = window_for(queued[size_t(i)].window.windowID);
            return gaining != nullptr ? gaining->handle : nullptr;
        }
    }
    return nullptr;
}

bool sdl_backend::translate_button_event(const SDL_MouseButtonEvent& event) {
    window_object* window = window_for(event.windowID);
    const int virtual_key = button_virtual_key(event.button);
    if (window == nullptr || virtual_key == 0) {
        if (event.type == SDL_MOUSEBUTTONUP) {
            note_button_release(virtual_key);
        }
        return false;
    }
    // A window the window system has minimised gets no presses: one pressed on is still on the screen, as
    // a minimise request leaves it where no window manager carries it out, and is restored first.
    if (event.type == SDL_MOUSEBUTTONDOWN && window->minimized) {
        system_restored(*window);
        // Minimising deactivated the window, but with no window manager it kept the keyboard focus, and no
        // focus event will come to activate it again: the press that restores it does, as a click on an
        // inactive window would.
        const HWND handle = window->handle;
        if (SDL_GetKeyboardFocus() == static_cast<SDL_Window*>(window->backend_window) &&
            GetForegroundWindow() != handle) {
            system_focus_gained(handle);
            if ((window = find_window(handle)) == nullptr) {
                return false;
            }
        }
    }
    note_event_cursor(*window, event.x, event.y);
    mouse_button_event(window->handle, virtual_key, event.type == SDL_MOUSEBUTTONDOWN,
                       event_client_point(*window, event.x, event.y),
                       event.which == SDL_TOUCH_MOUSEID ? touch_mouse_signature : 0);
    return true;
}

bool sdl_backend::translate(const SDL_Event& event) {
    const window_system_event translating;
    // SDL hands over an X key event just before the key event it makes of it, and that just before its text.
    const std::optional<x11_key> x11 = std::exchange(x11_key_, std::nullopt);
    const bool alt_text = std::exchange(alt_text_next_, false);
    if (event.type == SDL_SYSWMEVENT) {
        if (event.syswm.msg != nullptr) {
            x11_key_ = x11_key_event(*event.syswm.msg);
            // SDL ignores the release of a key it never saw pressed.
            if (x11_key_ && x11_key_->released && x11_key_->keycode < held_before_focus_.size()) {
                held_before_focus_[x11_key_->keycode] = 0;
            }
            note_keys_held_at_focus(*event.syswm.msg);
        }
        return false;
    }
    if (event.type == placed_event_) {
        if (window_object* window = find_window(static_cast<HWND>(event.user.data1))) {
            event_origins_[window->handle] = POINT{LONG(event.user.code), LONG(intptr_t(event.user.data2))};
        }
        return false;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        translate_window_event(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (const size_t scancode = size_t(event.key.keysym.scancode);
            scancode < held_key_virtual_keys_.size()) {
            // A repeat or a release carries the virtual key of its press, whatever the layout or Num Lock did
            // meanwhile (SDL's own releases when the focus goes come without an X key event).
            const int pressed_as = std::exchange(held_key_virtual_keys_[scancode], 0);
            // The first press SDL reports of a key held since before the focus came is the key repeating:
            // it keeps the virtual key it was read as, and it is no fresh press.
            const int held_before =
                event.type == SDL_KEYDOWN && x11 && x11->keycode < held_before_focus_.size()
                    ? std::exchange(held_before_focus_[x11->keycode], 0)
                    : 0;
            const int virtual_key = (event.type == SDL_KEYUP || event.key.repeat != 0) && pressed_as != 0
                                        ? pressed_as
                                    : held_before != 0 ? held_before
                                                       : key_message_virtual_key(event.key.keysym, x11);
            if (event.type == SDL_KEYDOWN) {
                held_key_virtual_keys_[scancode] = virtual_key;
                alt_text_next_ = x11 && x11->alt;
            }
            if (window_object* window = window_for(event.key.windowID)) {
                key_event(window->handle, virtual_key, event.type == SDL_KEYDOWN,
                          is_extended_key(event.key.keysym.scancode), held_before != 0);
            }
        }
        break;
    case SDL_TEXTINPUT:
        if (window_object* window = window_for(event.text.windowID)) {
            if (alt_text) {
                system_text_event(window->handle, utf8_to_utf16_lenient(event.text.text));
            } else {
                typed_text_event(window->handle, utf8_to_utf16_lenient(event.text.text));
            }
        }
        break;
    case SDL_TEXTEDITING:
        if (window_object* window = window_for(event.edit.windowID)) {
            composition_event(window->handle, utf8_to_utf16_lenient(event.edit.text));
        }
        break;
    case SDL_TEXTEDITING_EXT:
        if (window_object* window = window_for(event.editExt.windowID)) {
            composition_event(window->handle, utf8_to_utf16_lenient(event.editExt.text));
        }
        SDL_free(event.editExt.text); // the event's text belongs to whoever takes the event
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        translate_finger_event(event.tfinger);
        break;
    case SDL_MOUSEMOTION:
        if (window_object* window = window_for(event.motion.windowID)) {
            note_event_cursor(*window, event.motion.x, event.motion.y);
            mouse_move_event(window->handle, event_client_point(*window, event.motion.x, event.motion.y),
                             event.motion.which == SDL_TOUCH_MOUSEID ? touch_mouse_signature : 0);
        }
        // Raw records follow the device, whichever window the pointer is over.
        if (event.motion.which != SDL_TOUCH_MOUSEID && (event.motion.xrel != 0 || event.motion.yrel != 0)) {
            raw_mouse_motion_event(event.motion.xrel, event.motion.yrel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return translate_button_event(event.button);
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        translate_drop_event(event.drop);
        break;
    case SDL_MOUSEWHEEL:
        if (window_object* window = window_for(event.wheel.windowID)) {
            const POINT at = event_client_point(*window, event.wheel.mouseX, event.wheel.mouseY);
            if (event.wheel.preciseY != 0.0f) {
                mouse_wheel_event(window->handle, wheel_delta(event.wheel.preciseY, event.wheel.direction),
                                  false, at);
            }
            if (event.wheel.preciseX != 0.0f) {
                mouse_wheel_event(window->handle, wheel_delta(event.wheel.preciseX, event.wheel.direction),
                                  true, at);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

// The X server reports the keys held down right after the focus comes (and after the pointer enters), in
// order with the key events: a key pressed while another window had the focus is down from here on, under
// the virtual key its messages would carry now, until its release. No message is made for it, as none is
// on the real platform for a key pressed elsewhere.
void sdl_backend::note_keys_held_at_focus(const SDL_SysWMmsg& message) {
    if (!keyboard_focused_) {
        return;
    }
    const std::optional<std::vector<x11_held_key>> held = x11_keymap_event(message);
    if (!held) {
        return;
    }
    held_before_focus_.fill(0);
    const Uint16 modifiers = Uint16(SDL_GetModState());
    for (const x11_held_key& key : *held) {
        SDL_Keysym keysym{};
        keysym.scancode = key.position;
        keysym.mod = modifiers;
        const int virtual_key = key_message_virtual_key(keysym, key.key);
        if (key.key.keycode < held_before_focus_.size() && virtual_key > 0 && virtual_key <= 255) {
            held_before_focus_[key.key.keycode] = virtual_key;
        }
    }
}

void sdl_backend::note_event_cursor(const window_object& window, int x, int y) {
    event_cursor_ = event_screen_point(window, x, y);
}

POINT sdl_backend::event_origin(const window_object& window) const {
    const auto found = event_origins_.find(window.handle);
    return found != event_origins_.end() ? found->second : window.client_origin;
}

POINT sdl_backend::event_screen_point(const window_object& window, int x, int y) const {
    const POINT origin = event_origin(window);
    return POINT{saturated(int64_t(origin.x) + x), saturated(int64_t(origin.y) + y)};
}

// As the real platform does when it hands out a mouse message: the screen point where the event happened, in
// the client area the window has when the message is made.
POINT sdl_backend::event_client_point(const window_object& window, int x, int y) const {
    const POINT origin = event_origin(window);
    return POINT{saturated(int64_t(origin.x) + x - window.client_origin.x),
                 saturated(int64_t(origin.y) + y - window.client_origin.y)};
}

// Inside SDL's own pump (a procedure answering the hit-test hook), pumping again would take the window
// system's later events, the release of the press being asked about among them, ahead of that press.
void sdl_backend::pump_sdl_events() {
    if (sdl_pumping_) {
        return;
    }
    sdl_pumping_ = true;
    SDL_PumpEvents();
    sdl_pumping_ = false;
    for (SDL_Window* doomed : std::exchange(doomed_windows_, {})) {
        if (window_manager_press_ == doomed) {
            window_manager_press_ = nullptr;
        }
        SDL_DestroyWindow(doomed);
    }
}

// The window system makes pointer events relative to the window where it stands at that moment, and those
// made before a move the process asked for may still wait in its queue: they are taken into SDL's queue
// first, and the new place applies from the mark behind them. Without a mark the new place applies at once.
void sdl_backend::mark_placed(const window_object& window) {
    if (placed_event_ == 0) {
        placed_event_ = SDL_RegisterEvents(1);
    }
    if (placed_event_ != Uint32(-1)) {
        pump_sdl_events();
        SDL_Event mark{};
        mark.type = placed_event_;
        mark.user.code = window.client_origin.x;
        mark.user.data1 = window.handle;
        mark.user.data2 = reinterpret_cast<void*>(intptr_t(window.client_origin.y));
        if (SDL_PushEvent(&mark) == 1) {
            return;
        }
    }
    event_origins_[window.handle] = window.client_origin;
}

std::optional<x11_pointer> sdl_backend::captured_pointer() const {
    const platform_state& s = state();
    if (s.capture == nullptr ||
        !(s.keys_down[VK_LBUTTON] || s.keys_down[VK_MBUTTON] || s.keys_down[VK_RBUTTON])) {
        return std::nullopt;
    }
    const window_object* window = find_window(s.capture);
    return window != nullptr ? x11_pointer_state(static_cast<SDL_Window*>(window->backend_window))
                             : std::nullopt;
}

// SDL takes the pointer for the capture only while the window has the keyboard focus. Without it, the
// button's release can reach no window of the process (SDL hands it over without a window once the pointer
// has left the window, or the X server sends it elsewhere): the capture window still gets it, as on the
// real platform, so that a drag ends with its button wherever the pointer and the window have gone.
void sdl_backend::end_unheard_release(const x11_pointer& pointer) {
    const HWND capture = state().capture;
    window_object* window = find_window(capture);
    if (window == nullptr) {
        return;
    }
    const struct {
        int virtual_key;
        bool held;
    } buttons[] = {{VK_LBUTTON, pointer.left}, {VK_RBUTTON, pointer.right}, {VK_MBUTTON, pointer.middle}};
    for (const auto& button : buttons) {
        if (!state().keys_down[size_t(button.virtual_key)] || button.held) {
            continue;
        }
        const POINT screen{pointer.x, pointer.y};
        event_cursor_ = screen;
        mouse_button_event(capture, button.virtual_key, false,
                           POINT{saturated(int64_t(screen.x) - window->client_origin.x),
                                 saturated(int64_t(screen.y) - window->client_origin.y)},
                           0);
        return;
    }
}

// The window manager starts moving or resizing the window for a left press the hit-test hook handed it only
// once it has SDL's message, and then waits for that press's release. A release made before then reaches
// the window instead (SDL drops it, as it never saw the press), and the window would follow the pointer
// after a mere click: once the left button is seen up, the window manager is told to stop. A move it ended
// at the release itself is over by then, and the message changes nothing.
void sdl_backend::end_window_manager_press() {
    if (window_manager_press_ == nullptr) {
        return;
    }
    const std::optional<x11_pointer> pointer = x11_pointer_state(window_manager_press_);
    if (pointer && pointer->left) {
        return;
    }
    if (pointer) {
        x11_cancel_window_manager_drag(window_manager_press_);
    }
    window_manager_press_ = nullptr;
}

// Events become messages no further than a mouse button at a time: the program handles a press or a
// release while the cursor is where it happened, not where later motion in the same batch took it. A loss
// of the focus waits in the same way until the messages of the events before it were taken.
// A procedure answering the hit-test hook runs inside SDL's own pump, which has not yet queued the press it
// is asked about: then only the events queued before that press become messages.
void sdl_backend::pump_events() {
    std::optional<x11_pointer> pointer;
    if (!sdl_pumping_) {
        serve_clipboard_requests();
        // Read before the pump: a release the window system made before this reading is among the events
        // pumped.
        pointer = captured_pointer();
        pump_sdl_events();
        end_window_manager_press();
    }
    const uint64_t last_event_before = state().last_event;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (is_focus_loss(event) && messages_waiting_since(last_event_before)) {
            return;
        }
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (translate(event)) {
            return;
        }
    }
    if (pointer) {
        end_unheard_release(*pointer);
    }
}

} // namespace vuro::platform::detail

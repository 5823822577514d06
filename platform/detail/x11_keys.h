#pragma once

#include <SDL2/SDL.h>

#include <optional>
#include <vector>

namespace vuro::platform::detail {

// What the layer reads from an X key event itself.
struct x11_key {
    // The virtual key of the letter the key types in the keyboard group in use when the event was made
    // ('A'..'Z'), or 0 when it types no Latin letter there. SDL keeps its key map of the group that was in
    // use when it built it, so a switch of layout inside one keyboard map (the usual way desktops switch)
    // passes it by.
    int letter = 0;
    // The ASCII punctuation character the key types in that group when it types no letter there and some
    // other key of the group types a Latin letter (a layout written in other letters keeps the letters'
    // keys at their places), or 0.
    int punctuation = 0;
    // Alt was held, and Control was not (AltGr is another modifier on X11).
    bool alt = false;
    // The X key code.
    unsigned int keycode = 0;
    // The event was the key's release.
    bool released = false;
};

// For an X key event handed over by SDL as a window-manager event, what it says; nothing for any other
// event.
std::optional<x11_key> x11_key_event(const SDL_SysWMmsg& message);

// A key that the X server reports down.
struct x11_held_key {
    // The key's place on the keyboard, as SDL names the keys.
    SDL_Scancode position = SDL_SCANCODE_UNKNOWN;
    // What it types in the keyboard group in use; `alt` and `released` stay false.
    x11_key key;
};

// For the X server's report of the keys held down when a window gets the focus (or the pointer) handed
// over by SDL as a window-manager event, the keys it holds down other than the modifiers, whose state SDL
// takes over itself, and other than keys whose place has no name here; nothing for any other event.
std::optional<std::vector<x11_held_key>> x11_keymap_event(const SDL_SysWMmsg& message);

} // namespace vuro::platform::detail

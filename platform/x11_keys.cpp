#include "platform/detail/x11_keys.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vuro::platform::detail {

namespace {

bool is_latin_letter(KeySym symbol) {
    return (symbol >= XK_a && symbol <= XK_z) || (symbol >= XK_A && symbol <= XK_Z);
}

bool is_ascii_punctuation(KeySym symbol) {
    return symbol > XK_space && symbol < XK_asciitilde + 1 && !is_latin_letter(symbol) &&
           !(symbol >= XK_0 && symbol <= XK_9);
}

// Whether some key types a Latin letter at its first level in the group of the state.
bool group_types_latin_letters(Display* display, unsigned int group_state) {
    int first = 0, last = 0;
    XDisplayKeycodes(display, &first, &last);
    for (int code = first; code <= last; ++code) {
        KeySym symbol = NoSymbol;
        unsigned int modifiers = 0;
        if (XkbLookupKeySym(display, KeyCode(code), group_state, &modifiers, &symbol) &&
            is_latin_letter(symbol)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<x11_key> x11_key_event(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    const XEvent& event = message.msg.x11.event;
    if (event.type != KeyPress && event.type != KeyRelease) {
        return std::nullopt;
    }
    const XKeyEvent& key = event.xkey;
    x11_key read;
    read.alt = (key.state & Mod1Mask) != 0 && (key.state & ControlMask) == 0;
    // Only the group of the event's state: the letter of the key's first level, as the virtual key is
    // whatever Shift, Caps Lock or AltGr select.
    const unsigned int group_only = XkbBuildCoreState(0, XkbGroupForCoreState(key.state));
    KeySym symbol = NoSymbol;
    unsigned int modifiers = 0;
    if (key.display == nullptr ||
        !XkbLookupKeySym(key.display, KeyCode(key.keycode), group_only, &modifiers, &symbol)) {
        return read;
    }
    if (symbol >= XK_a && symbol <= XK_z) {
        read.letter = int('A' + (symbol - XK_a));
    } else if (symbol >= XK_A && symbol <= XK_Z) {
        read.letter = int('A' + (symbol - XK_A));
    } else if (is_ascii_punctuation(symbol) && group_types_latin_letters(key.display, key.state)) {
        read.punctuation = int(symbol);
    }
    return read;
}

} // namespace vuro::platform::detail

#include "platform/detail/x11_keys.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vuro::platform::detail {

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
    }
    return read;
}

} // namespace vuro::platform::detail

#include "platform/detail/x11_keys.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vuro::platform::detail {

std::optional<int> x11_key_letter(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    const XEvent& event = message.msg.x11.event;
    if (event.type != KeyPress && event.type != KeyRelease) {
        return std::nullopt;
    }
    // Only the group of the event's state: the letter of the key's first level, as the virtual key is
    // whatever Shift, Caps Lock or AltGr select.
    XKeyEvent key = event.xkey;
    key.state &= 0x6000u;
    KeySym symbol = NoSymbol;
    unsigned int modifiers = 0;
    if (key.display == nullptr ||
        !XkbLookupKeySym(key.display, KeyCode(key.keycode), key.state, &modifiers, &symbol)) {
        return 0;
    }
    if (symbol >= XK_a && symbol <= XK_z) {
        return int('A' + (symbol - XK_a));
    }
    if (symbol >= XK_A && symbol <= XK_Z) {
        return int('A' + (symbol - XK_A));
    }
    return 0;
}

} // namespace vuro::platform::detail

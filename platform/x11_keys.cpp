#include "platform/detail/x11_keys.h"

#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <string_view>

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

// What the key types at its first level in the group of the state (only the group counts: the virtual key
// is the letter of the key whatever Shift, Caps Lock or AltGr select).
x11_key read_key(Display* display, unsigned int keycode, unsigned int state) {
    x11_key read;
    read.keycode = keycode;
    const unsigned int group_only = XkbBuildCoreState(0, XkbGroupForCoreState(state));
    KeySym symbol = NoSymbol;
    unsigned int modifiers = 0;
    if (display == nullptr || !XkbLookupKeySym(display, KeyCode(keycode), group_only, &modifiers, &symbol)) {
        return read;
    }
    if (symbol >= XK_a && symbol <= XK_z) {
        read.letter = int('A' + (symbol - XK_a));
    } else if (symbol >= XK_A && symbol <= XK_Z) {
        read.letter = int('A' + (symbol - XK_A));
    } else if (is_ascii_punctuation(symbol) && group_types_latin_letters(display, state)) {
        read.punctuation = int(symbol);
    }
    return read;
}

// The keys whose state SDL follows itself when a window gets the focus.
bool is_modifier_symbol(KeySym symbol) {
    switch (symbol) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R:
    case XK_ISO_Level3_Shift:
    case XK_ISO_Level5_Shift:
    case XK_Mode_switch:
        return true;
    default:
        return false;
    }
}

struct named_position {
    std::string_view name;
    SDL_Scancode position;
};

// The places that are not in one of the rows of letters, digits and function keys.
constexpr named_position named_positions[] = {
    {"ESC", SDL_SCANCODE_ESCAPE},        {"AE11", SDL_SCANCODE_MINUS},
    {"AE12", SDL_SCANCODE_EQUALS},       {"BKSP", SDL_SCANCODE_BACKSPACE},
    {"TAB", SDL_SCANCODE_TAB},           {"AD11", SDL_SCANCODE_LEFTBRACKET},
    {"AD12", SDL_SCANCODE_RIGHTBRACKET}, {"RTRN", SDL_SCANCODE_RETURN},
    {"CAPS", SDL_SCANCODE_CAPSLOCK},     {"AC10", SDL_SCANCODE_SEMICOLON},
    {"AC11", SDL_SCANCODE_APOSTROPHE},   {"TLDE", SDL_SCANCODE_GRAVE},
    {"BKSL", SDL_SCANCODE_BACKSLASH},    {"LSGT", SDL_SCANCODE_NONUSBACKSLASH},
    {"AB08", SDL_SCANCODE_COMMA},        {"AB09", SDL_SCANCODE_PERIOD},
    {"AB10", SDL_SCANCODE_SLASH},        {"SPCE", SDL_SCANCODE_SPACE},
    {"LFSH", SDL_SCANCODE_LSHIFT},       {"RTSH", SDL_SCANCODE_RSHIFT},
    {"LCTL", SDL_SCANCODE_LCTRL},        {"RCTL", SDL_SCANCODE_RCTRL},
    {"LALT", SDL_SCANCODE_LALT},         {"RALT", SDL_SCANCODE_RALT},
    {"LWIN", SDL_SCANCODE_LGUI},         {"RWIN", SDL_SCANCODE_RGUI},
    {"MENU", SDL_SCANCODE_APPLICATION},  {"COMP", SDL_SCANCODE_APPLICATION},
    {"PRSC", SDL_SCANCODE_PRINTSCREEN},  {"SCLK", SDL_SCANCODE_SCROLLLOCK},
    {"PAUS", SDL_SCANCODE_PAUSE},        {"INS", SDL_SCANCODE_INSERT},
    {"HOME", SDL_SCANCODE_HOME},         {"PGUP", SDL_SCANCODE_PAGEUP},
    {"DELE", SDL_SCANCODE_DELETE},       {"END", SDL_SCANCODE_END},
    {"PGDN", SDL_SCANCODE_PAGEDOWN},     {"UP", SDL_SCANCODE_UP},
    {"LEFT", SDL_SCANCODE_LEFT},         {"DOWN", SDL_SCANCODE_DOWN},
    {"RGHT", SDL_SCANCODE_RIGHT},        {"NMLK", SDL_SCANCODE_NUMLOCKCLEAR},
    {"KPDV", SDL_SCANCODE_KP_DIVIDE},    {"KPMU", SDL_SCANCODE_KP_MULTIPLY},
    {"KPSU", SDL_SCANCODE_KP_MINUS},     {"KPAD", SDL_SCANCODE_KP_PLUS},
    {"KPEN", SDL_SCANCODE_KP_ENTER},     {"KPDL", SDL_SCANCODE_KP_PERIOD},
    {"KP0", SDL_SCANCODE_KP_0},
};

// The number 1..99 that follows the prefix of the name ("AC" and "AC01" give 1), or 0.
int place_number(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 2 || name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    const char tens = name[prefix.size()];
    const char ones = name[prefix.size() + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') {
        return 0;
    }
    return (tens - '0') * 10 + (ones - '0');
}

// The place of a key by the name the X keyboard map gives it: the same whatever the keyboard map's key
// codes, as SDL's scancodes are.
SDL_Scancode key_position(std::string_view name) {
    constexpr std::string_view letter_rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr std::string_view letter_row_names[] = {"AD", "AC", "AB"};
    for (size_t row = 0; row < 3; ++row) {
        const int number = place_number(name, letter_row_names[row]);
        if (number >= 1 && size_t(number) <= letter_rows[row].size()) {
            return SDL_Scancode(SDL_SCANCODE_A + (letter_rows[row][size_t(number - 1)] - 'A'));
        }
    }
    if (const int digit = place_number(name, "AE"); digit >= 1 && digit <= 10) {
        return SDL_Scancode(SDL_SCANCODE_1 + (digit - 1)); // the tenth key is 0, after 9
    }
    if (const int function = place_number(name, "FK"); function >= 1 && function <= 24) {
        return function <= 12 ? SDL_Scancode(SDL_SCANCODE_F1 + (function - 1))
                              : SDL_Scancode(SDL_SCANCODE_F13 + (function - 13));
    }
    if (name.size() == 3 && name.substr(0, 2) == "KP" && name[2] >= '1' && name[2] <= '9') {
        return SDL_Scancode(SDL_SCANCODE_KP_1 + (name[2] - '1'));
    }
    for (const named_position& entry : named_positions) {
        if (entry.name == name) {
            return entry.position;
        }
    }
    return SDL_SCANCODE_UNKNOWN;
}

// The keys of the key vector (a bit per key code, as XQueryKeymap gives it) that are down, with their
// places from the keyboard map's key names and what they type in the group in use now.
std::vector<x11_held_key> held_keys(Display* display, const char* key_vector) {
    std::vector<x11_held_key> held;
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (keyboard == nullptr) {
        return held;
    }
    XkbStateRec state{};
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) != Success || keyboard->names == nullptr ||
        keyboard->names->keys == nullptr || XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        XkbFreeKeyboard(keyboard, 0, True);
        return held;
    }
    const unsigned int group_state = XkbBuildCoreState(0, state.group);
    // Key codes below 8 do not exist; the vector's first byte is not theirs to read.
    for (unsigned int code = 8; code < 256; ++code) {
        if ((key_vector[code / 8] & (1 << (code % 8))) == 0 || code < keyboard->min_key_code ||
            code > keyboard->max_key_code) {
            continue;
        }
        KeySym symbol = NoSymbol;
        unsigned int modifiers = 0;
        XkbLookupKeySym(display, KeyCode(code), group_state, &modifiers, &symbol);
        if (is_modifier_symbol(symbol)) {
            continue;
        }
        const char* name = keyboard->names->keys[code].name;
        const SDL_Scancode position = key_position(std::string_view(name, strnlen(name, XkbKeyNameLength)));
        if (position != SDL_SCANCODE_UNKNOWN) {
            held.push_back(x11_held_key{position, read_key(display, code, group_state)});
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return held;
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
    x11_key read = read_key(key.display, key.keycode, key.state);
    read.alt = (key.state & Mod1Mask) != 0 && (key.state & ControlMask) == 0;
    read.released = event.type == KeyRelease;
    return read;
}

std::optional<std::vector<x11_held_key>> x11_keymap_event(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != KeymapNotify) {
        return std::nullopt;
    }
    const XKeymapEvent& keymap = message.msg.x11.event.xkeymap;
    for (unsigned int code = 8; code < 256; ++code) {
        if ((keymap.key_vector[code / 8] & (1 << (code % 8))) != 0) {
            return keymap.display != nullptr ? held_keys(keymap.display, keymap.key_vector)
                                             : std::vector<x11_held_key>{};
        }
    }
    return std::vector<x11_held_key>{};
}

} // namespace vuro::platform::detail

#include "platform/detail/sdl_backend.h"

#include "platform/user32.h"

namespace vuro::platform::detail {

namespace {

struct key_entry {
    SDL_Scancode scancode;
    int virtual_key;
};

// Keys whose virtual key does not depend on the keyboard layout. The modifiers map to their generic
// codes, as key messages report them.
constexpr key_entry key_table[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_APPLICATION, VK_APPS},
    {SDL_SCANCODE_LCTRL, VK_CONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_LALT, VK_MENU},
    {SDL_SCANCODE_RALT, VK_MENU},
    {SDL_SCANCODE_LGUI, VK_LWIN},
    {SDL_SCANCODE_RGUI, VK_RWIN},
};

} // namespace

int virtual_key_for_scancode(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return 'A' + (scancode - SDL_SCANCODE_A);
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return '1' + (scancode - SDL_SCANCODE_1);
    }
    if (scancode == SDL_SCANCODE_0) {
        return '0';
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return VK_F1 + (scancode - SDL_SCANCODE_F1);
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        return VK_F1 + 12 + (scancode - SDL_SCANCODE_F13);
    }
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1);
    }
    if (scancode == SDL_SCANCODE_KP_0) {
        return VK_NUMPAD0;
    }
    for (const key_entry& entry : key_table) {
        if (entry.scancode == scancode) {
            return entry.virtual_key;
        }
    }
    return 0;
}

// With Num Lock off the keypad's digits and its decimal point are the editing and cursor keys printed
// on them, as their virtual keys are on the real platform; 0 for any other key.
int keypad_navigation_key(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_KP_0:
        return VK_INSERT;
    case SDL_SCANCODE_KP_1:
        return VK_END;
    case SDL_SCANCODE_KP_2:
        return VK_DOWN;
    case SDL_SCANCODE_KP_3:
        return VK_NEXT;
    case SDL_SCANCODE_KP_4:
        return VK_LEFT;
    case SDL_SCANCODE_KP_5:
        return VK_CLEAR;
    case SDL_SCANCODE_KP_6:
        return VK_RIGHT;
    case SDL_SCANCODE_KP_7:
        return VK_HOME;
    case SDL_SCANCODE_KP_8:
        return VK_UP;
    case SDL_SCANCODE_KP_9:
        return VK_PRIOR;
    case SDL_SCANCODE_KP_PERIOD:
        return VK_DELETE;
    default:
        return 0;
    }
}

namespace {

// The key that types the character unshifted on a US keyboard, for the punctuation keys; 0 otherwise.
int punctuation_virtual_key(SDL_Keycode character) {
    switch (character) {
    case ';':
        return VK_OEM_1;
    case '=':
        return VK_OEM_PLUS;
    case ',':
        return VK_OEM_COMMA;
    case '-':
        return VK_OEM_MINUS;
    case '.':
        return VK_OEM_PERIOD;
    case '/':
        return VK_OEM_2;
    case '`':
        return VK_OEM_3;
    case '[':
        return VK_OEM_4;
    case '\\':
        return VK_OEM_5;
    case ']':
        return VK_OEM_6;
    case '\'':
        return VK_OEM_7;
    default:
        return 0;
    }
}

bool is_letter_position(SDL_Scancode scancode) {
    return scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
}

// Whether some key of SDL's key map types a Latin letter.
bool key_map_types_latin_letters() {
    for (int scancode = SDL_SCANCODE_A; scancode <= SDL_SCANCODE_Z; ++scancode) {
        const SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
        if (key >= SDLK_a && key <= SDLK_z) {
            return true;
        }
    }
    return false;
}

} // namespace

// Letters follow the keyboard layout, as their virtual keys do on the real platform, and so does a key at a
// letter's place that types punctuation instead (the comma of a French layout, the semicolon of Dvorak):
// it is that punctuation's key, not a second key of the letter printed there on a US keyboard. The keypad
// follows Num Lock and Shift.
int virtual_key_for(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) {
        return 'A' + (key.sym - SDLK_a);
    }
    if (is_letter_position(key.scancode)) {
        if (const int punctuation = punctuation_virtual_key(key.sym); punctuation != 0) {
            return punctuation;
        }
    }
    // Shift held with Num Lock on makes them those keys for the press too (and they type nothing then).
    if ((key.mod & KMOD_NUM) == 0 || (key.mod & KMOD_SHIFT) != 0) {
        if (const int navigation = keypad_navigation_key(key.scancode); navigation != 0) {
            return navigation;
        }
    }
    return virtual_key_for_scancode(key.scancode);
}

int virtual_key_in_layout(SDL_Scancode scancode) {
    SDL_Keysym key{};
    key.scancode = scancode;
    key.sym = SDL_GetKeyFromScancode(scancode);
    // A layout without Latin letters keeps the letters' keys at their places, whatever they type.
    if (is_letter_position(scancode) && punctuation_virtual_key(key.sym) != 0 &&
        !key_map_types_latin_letters()) {
        key.sym = SDLK_UNKNOWN;
    }
    key.mod = Uint16(SDL_GetModState());
    return virtual_key_for(key);
}

bool is_extended_key(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_APPLICATION:
        return true;
    default:
        return false;
    }
}

} // namespace vuro::platform::detail

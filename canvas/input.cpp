/*
 * Turns key and button names into virtual-key codes and answers the canvas input queries from
 * them. A name is lowered to ASCII lower case, then tried in order as a single letter or digit, as
 * a function key and against the named table. KeyPressed consumes the per-window press counts that
 * the message handling fills. KeyDown and MouseDown poll the live key state. The cursor queries
 * read the system cursor and map it into the client area of the current window.
 */
#include "canvas/input.h"

#include "canvas/drawing.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "platform/user32.h"

#include <array>
#include <utility>

namespace vuro {

using namespace platform;

namespace {

// Only ASCII A..Z are lowered; every other byte passes unchanged.
std::string lower_case(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return lowered;
}

// "enter"/"return" and "escape"/"esc" share a code; single characters and function keys are
// resolved before this table is searched.
constexpr std::array<std::pair<std::string_view, int32_t>, 15> named_keys = {{
    {"left", 0x25},
    {"right", 0x27},
    {"up", 0x26},
    {"down", 0x28},
    {"space", 0x20},
    {"enter", 0x0D},
    {"return", 0x0D},
    {"tab", 0x09},
    {"home", 0x24},
    {"end", 0x23},
    {"pageup", 0x21},
    {"pagedown", 0x22},
    {"escape", 0x1B},
    {"esc", 0x1B},
    {"shift", 0x10},
}};

// Letters map onto the upper-case codes, e.g. 'c' gives 0x41 + 2 = 0x43, and digits onto
// 0x30..0x39; any other character, such as '+', gives 0.
int32_t single_character_key(char c) {
    if (c >= 'a' && c <= 'z') {
        return 0x41 + (c - 'a');
    }
    if (c >= '0' && c <= '9') {
        return 0x30 + (c - '0');
    }
    return 0;
}

// "f1".."f12".
int32_t function_key(std::string_view name) {
    // "f1".."f9" give 0x70..0x78, e.g. "f9" is 0x70 + 8; "f10".."f12" go on from 0x79 by their
    // last digit, so "f12" is 0x7B; "f0" and "f13" give 0.
    if (name.size() == 2 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
        return 0x70 + (name[1] - '1');
    }
    if (name == "f10" || name == "f11" || name == "f12") {
        return 0x79 + (name[2] - '0');
    }
    return 0;
}

bool held(int32_t virtual_key) {
    // The top bit of GetAsyncKeyState is set while the key is down; the lower bits are ignored.
    return (uint16_t(GetAsyncKeyState(virtual_key)) & 0x8000) != 0;
}

int32_t cursor_coordinate(std::string_view api_name, bool want_x) {
    // This runs before the foreground check, so with no open window the call throws rather than
    // returning -1.
    const window_record& record = require_open_window(api_name);
    if (!is_own_window_foreground()) {
        return -1;
    }
    POINT point{};
    if (!GetCursorPos(&point) || !ScreenToClient(record.window, &point)) {
        return -1;
    }
    return want_x ? point.x : point.y;
}

} // namespace

int32_t key_name_to_virtual_key(std::string_view name) {
    const std::string lowered = lower_case(name);
    // A one-character name stops here, so "f" alone is the F key, never a function key.
    if (lowered.size() == 1) {
        return single_character_key(lowered[0]);
    }
    if (const int32_t code = function_key(lowered); code != 0) {
        return code;
    }
    for (const auto& [key_name, code] : named_keys) {
        if (lowered == key_name) {
            return code;
        }
    }
    return 0;
}

int32_t mouse_button_to_virtual_key(std::string_view name) {
    const std::string lowered = lower_case(name);
    if (lowered == "left" || lowered == "primary" || lowered == "l") {
        return VK_LBUTTON;
    }
    if (lowered == "right" || lowered == "secondary" || lowered == "r") {
        return VK_RBUTTON;
    }
    if (lowered == "middle" || lowered == "m") {
        return VK_MBUTTON;
    }
    return 0;
}

bool KeyPressed(const std::string& key_name) {
    PumpMessages();
    window_record* record = find_current_window();
    const int32_t code = key_name_to_virtual_key(key_name);
    // The code must be 1..255 to index key_press_counts; an unknown name (0) fails here, and every
    // failing condition returns false without touching a count.
    if (record == nullptr || !record->alive || !record->focused || record->window == nullptr ||
        GetForegroundWindow() != record->window || code < 1 || code > 255) {
        return false;
    }
    uint8_t& count = record->key_press_counts[size_t(code)];
    // Each true result uses up one recorded press, so two presses between calls make two
    // consecutive calls true.
    if (count == 0) {
        return false;
    }
    --count;
    return true;
}

bool KeyDown(const std::string& key_name) {
    // Only the foreground check applies: unlike KeyPressed, no current window is needed and no
    // messages are pumped.
    if (!is_own_window_foreground()) {
        return false;
    }
    const int32_t code = key_name_to_virtual_key(key_name);
    return code != 0 && held(code);
}

bool MouseDown(const std::string& button_name) {
    if (!is_own_window_foreground()) {
        return false;
    }
    const int32_t code = mouse_button_to_virtual_key(button_name);
    return code != 0 && held(code);
}

int32_t MouseX() {
    return cursor_coordinate("MouseX", true);
}

int32_t MouseY() {
    return cursor_coordinate("MouseY", false);
}

// The rectangle is half open: x 10 with width 5 accepts 10..14, and a width or height of 0 or
// below accepts nothing.
bool MouseInRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The far edges are worked out in 64 bits: a 32-bit sum could overflow.
    if (MouseX() < x || int64_t(MouseX()) >= int64_t(x) + width) {
        return false;
    }
    if (MouseY() < y || int64_t(MouseY()) >= int64_t(y) + height) {
        return false;
    }
    return true;
}

} // namespace vuro

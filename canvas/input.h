#pragma once

// Input queries of the canvas. Keys and mouse buttons are named by short case-insensitive strings
// ("space", "F12", "esc", "a", "left", ...). The polled queries answer only while a window of the
// runtime is the foreground window.

#include <cstdint>
#include <string>
#include <string_view>

namespace vuro {

// Consumes one queued fresh press of the key on the current window (open, focused and in the
// foreground); pumps messages first.
bool KeyPressed(const std::string& key_name);
// The key is held now.
bool KeyDown(const std::string& key_name);
// The mouse button ("left"/"primary"/"l", "right"/"secondary"/"r", "middle"/"m") is held now.
bool MouseDown(const std::string& button_name);
// The cursor in client coordinates of the current window, or -1 outside the foreground or when the
// position cannot be read. Throws when no window is open.
int32_t MouseX();
int32_t MouseY();
// The cursor lies in [x, x + width) x [y, y + height).
bool MouseInRect(int32_t x, int32_t y, int32_t width, int32_t height);

// The virtual-key code of a key name, 0 for a name that is not one.
int32_t key_name_to_virtual_key(std::string_view name);
// The virtual-key code of a mouse button name, 0 for a name that is not one.
int32_t mouse_button_to_virtual_key(std::string_view name);

} // namespace vuro

#pragma once

// Mouse presses shorter than the time between two polls of the button state. Automation tools, remote
// desktops and fast taps deliver a press and its release together, and the live state never shows the
// button down; the layer keeps such a press for the next GetAsyncKeyState call of that button. Keys have
// no latch: their presses are counted from the key messages. Internal to platform/.

#include <cstdint>

namespace vuro::platform::detail {

// How long after its press a press that no call saw still reads as down, in milliseconds.
constexpr int64_t button_latch_milliseconds = 250;

// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1 and VK_XBUTTON2.
bool is_mouse_button(int virtual_key);

// A press or release of the button has become a message.
void note_button_event(int button_virtual_key, bool down);

// The device released the button, whether or not the release became a message: a call that saw the
// button down before has not seen the next press.
void note_button_release(int button_virtual_key);

// What GetAsyncKeyState reports for the button, given whether the device holds it down now: down while
// held, or once for a press that was released before any call saw it. The call counts as having seen
// the button.
bool poll_button(int button_virtual_key, bool held_now);

// Every press is forgotten, as when all buttons are up and were seen up.
void forget_button_presses();

} // namespace vuro::platform::detail

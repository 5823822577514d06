#include "platform/detail/button_latch.h"

#include "platform/detail/clock.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <utility>

namespace vuro::platform::detail {

namespace {

button_press_state& presses_of(int button_virtual_key) {
    return state().button_presses[size_t(button_virtual_key)];
}

// A clock that stands before the press (only a test can set one) counts as expired. The unsigned
// difference cannot overflow once now >= pressed_at.
bool within_latch(int64_t pressed_at, int64_t now) {
    return now >= pressed_at && uint64_t(now) - uint64_t(pressed_at) < uint64_t(button_latch_milliseconds);
}

} // namespace

bool is_mouse_button(int virtual_key) {
    switch (virtual_key) {
    case VK_LBUTTON:
    case VK_RBUTTON:
    case VK_MBUTTON:
    case VK_XBUTTON1:
    case VK_XBUTTON2:
        return true;
    default:
        return false;
    }
}

void note_button_event(int button_virtual_key, bool down) {
    if (!is_mouse_button(button_virtual_key)) {
        return;
    }
    if (!down) {
        note_button_release(button_virtual_key);
        return;
    }
    // The device's state can run ahead of its events: a call that saw the button down, with no release
    // since, saw this press before it became a message.
    button_press_state& button = presses_of(button_virtual_key);
    button.unseen_press = !button.seen_down;
    button.pressed_at = clock_milliseconds();
}

void note_button_release(int button_virtual_key) {
    if (is_mouse_button(button_virtual_key)) {
        presses_of(button_virtual_key).seen_down = false;
    }
}

bool poll_button(int button_virtual_key, bool held_now) {
    button_press_state& button = presses_of(button_virtual_key);
    const bool unseen = std::exchange(button.unseen_press, false);
    button.seen_down = held_now;
    return held_now || (unseen && within_latch(button.pressed_at, clock_milliseconds()));
}

void forget_button_presses() {
    state().button_presses.fill(button_press_state{});
}

} // namespace vuro::platform::detail

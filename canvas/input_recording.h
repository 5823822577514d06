#pragma once

// Recording of keyboard, mouse, pointer, touch and text input into a window's record, called by the
// window procedure.

#include "canvas/window_registry.h"
#include "platform/win32_types.h"

#include <cstdint>
#include <string>

namespace vuro {

// Pointer event kinds of event_kind.
constexpr int64_t pointer_moved_event = 200;
constexpr int64_t pointer_pressed_event = 201;
constexpr int64_t pointer_released_event = 202;
constexpr int64_t mouse_wheel_event = 203;
constexpr int64_t capture_lost_event = 204;
constexpr int64_t pointer_cancelled_event = 205;

// Pointer types.
constexpr int64_t mouse_pointer = 1;
constexpr int64_t touch_pointer = 2;
constexpr int64_t pen_pointer = 3;

void record_key_event(window_record& record, platform::WPARAM virtual_key, platform::LPARAM lparam,
                      bool down);
// pressure is -1 when the message carries none.
void record_pointer_event(window_record& record, int64_t event_kind, int64_t pointer_id, int64_t pointer_type,
                          platform::WPARAM wparam, platform::LPARAM lparam, int64_t pressure,
                          bool from_pointer_message);
void append_utf16_input(window_record& record, uint16_t unit);
void append_text_input(window_record& record, uint32_t code_point);
void append_utf8_code_point(std::string& text, uint32_t code_point);
void place_ime_windows(window_record& record);
// WM_TOUCH, WM_POINTER* and the composition part of WM_IME_COMPOSITION.
void record_touch_input(window_record& record, platform::WPARAM wparam, platform::LPARAM lparam);
void record_pointer_message(window_record& record, platform::UINT message, platform::WPARAM wparam,
                            platform::LPARAM lparam);
void record_composition(window_record& record, platform::LPARAM lparam);

} // namespace vuro

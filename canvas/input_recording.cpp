#include "canvas/input_recording.h"

namespace vuro {

using namespace platform;

// The window procedure already routes every input message here; the recording itself is not written
// yet, so input leaves the records unchanged.

void record_key_event(window_record&, WPARAM, LPARAM, bool) {}

void record_pointer_event(window_record&, int64_t, int64_t, int64_t, WPARAM, LPARAM, int64_t, bool) {}

void append_utf16_input(window_record&, uint16_t) {}

void append_text_input(window_record&, uint32_t) {}

void append_utf8_code_point(std::string&, uint32_t) {}

void place_ime_windows(window_record&) {}

void record_touch_input(window_record&, WPARAM, LPARAM) {}

void record_pointer_message(window_record&, UINT, WPARAM, LPARAM) {}

void record_composition(window_record&, LPARAM) {}

} // namespace vuro

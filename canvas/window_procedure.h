#pragma once

// The message pump and the one window procedure of both window classes.

#include "platform/win32_types.h"

#include <cstdint>

namespace vuro {

// The latest host lifecycle event (activation, power, session, end of session).
struct host_lifecycle_block {
    int64_t lifecycle_sequence = 0;
    int64_t lifecycle_kind = 0;
    int64_t lifecycle_value = 0;
    int64_t lifecycle_window_id = 0; // 0 when the message's window has no record
    int64_t lifecycle_flag = 0;
};

constexpr int64_t lifecycle_activate_app = 1;
constexpr int64_t lifecycle_power = 2;
constexpr int64_t lifecycle_session_change = 3;
constexpr int64_t lifecycle_query_end_session = 4;
constexpr int64_t lifecycle_end_session = 5;

host_lifecycle_block& host_lifecycle_events();

// The most messages one PumpMessages call dispatches.
constexpr int pump_message_limit = 32;

// Dispatches queued messages of the thread until the queue is empty or 32 were dispatched.
void PumpMessages();

platform::LRESULT handle_window_message(platform::HWND window, platform::UINT message,
                                        platform::WPARAM wparam, platform::LPARAM lparam);

} // namespace vuro

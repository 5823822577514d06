#pragma once

// Session lock/unlock and suspend/resume from the system's login manager, turned into WM_WTSSESSION_CHANGE
// and WM_POWERBROADCAST for the windows registered for session notification. Internal to platform/.

namespace vuro::platform::detail {

// Connects to the system bus and starts listening, the first time only; without a bus nothing happens, now
// or later. A login manager that takes its name on the bus later is asked for the session then.
void start_session_events();
// Handles what the bus delivered since the last call (never waits) and posts the messages it means.
void pump_session_events();

} // namespace vuro::platform::detail

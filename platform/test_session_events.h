#pragma once

// The test interface's view of the session and power events the layer takes from the system's login
// manager, for tests only: whether it reached a bus and found the login manager and the process's session.

#include <string>

namespace vuro::platform::test {

struct session_bus_status {
    bool started = false;     // a window registered for session notification, so the layer tried a bus
    bool connected = false;   // it holds a connection to the system bus (false once the bus went away)
    std::string login_owner;  // unique bus name of the login manager; empty while none owns its name
    std::string session_path; // the process's session object; empty until found
    std::string session_id;
    bool locked = false; // the session's lock state as last reported
};

session_bus_status session_bus();

} // namespace vuro::platform::test

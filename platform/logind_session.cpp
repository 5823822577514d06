#include "platform/detail/events.h"
#include "platform/detail/session_events.h"
#include "platform/detail/state.h"
#include "platform/test_session_events.h"
#include "platform/win32_constants.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vuro::platform::detail {

namespace {

constexpr const char* bus_service = "org.freedesktop.DBus";
constexpr const char* bus_path = "/org/freedesktop/DBus";
constexpr const char* login_service = "org.freedesktop.login1";
constexpr const char* manager_path = "/org/freedesktop/login1";
constexpr const char* manager_interface = "org.freedesktop.login1.Manager";
constexpr const char* session_interface = "org.freedesktop.login1.Session";
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
constexpr const char* session_prefix = "/org/freedesktop/login1/session";
constexpr const char* automatic_session_path = "/org/freedesktop/login1/session/auto";
// Where the system bus listens when DBUS_SYSTEM_BUS_ADDRESS does not say.
constexpr const char* default_system_bus_address = "unix:path=/run/dbus/system_bus_socket";

// Every call is asynchronous and waits for its answer as long as it takes: nothing blocks on it, and an
// answer that arrives while the process is busy elsewhere must still be read at the next pump, not be
// replaced by a timeout of the client's own making.
constexpr uint64_t call_timeout_us = UINT64_MAX;
// A flood of bus traffic waits for the next pump instead of holding this one.
constexpr int messages_per_pump = 256;

struct login_client {
    sd_bus* bus = nullptr;
    bool started = false;
    std::string owner;
    std::string session_path;
    std::string session_id;
    bool locked = false;
    // The session object being asked for its properties; automatic when it is the "auto" alias.
    std::string candidate_path;
    bool candidate_automatic = false;
    // Whether a lookup of the session is under way, and whether the login manager's name got an owner
    // meanwhile, so that the steps already answered for lack of one are asked again when it ends.
    bool looking_up = false;
    bool look_up_again = false;
};

login_client& client() {
    // Kept until exit like the layer's state: static destructors of other objects may still pump.
    static login_client* const instance = new login_client();
    return *instance;
}

void drop_connection(login_client& c) {
    sd_bus_close_unref(c.bus);
    c.bus = nullptr;
    c.owner.clear();
    c.looking_up = false;
    c.look_up_again = false;
}

void deliver(UINT message, WPARAM wparam, LPARAM lparam) {
    for (const auto& [handle, window] : state().windows) {
        if (window->session_registered && !window->destroying) {
            post_message(handle, message, wparam, lparam);
        }
    }
}

// Session ids that are not a 32-bit number ("c1" for a greeter, say) have no number to report.
LPARAM session_number(std::string_view id) {
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    return error == std::errc() && end == id.data() + id.size() && !id.empty() ? LPARAM(number) : 0;
}

// The Lock signal and the LockedHint property both report the lock, often one after the other, so a
// message goes out only when the state changes.
void set_locked(login_client& c, bool locked) {
    if (locked == c.locked) {
        return;
    }
    c.locked = locked;
    deliver(WM_WTSSESSION_CHANGE, locked ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK,
            session_number(c.session_id));
}

bool from_login_manager(sd_bus_message* message, const login_client& c) {
    const char* sender = sd_bus_message_get_sender(message);
    return sender != nullptr && !c.owner.empty() && c.owner == sender;
}

bool about_own_session(sd_bus_message* message, const login_client& c) {
    const char* path = sd_bus_message_get_path(message);
    return path != nullptr && !c.session_path.empty() && c.session_path == path;
}

struct session_properties {
    std::optional<std::string> id;
    std::optional<bool> locked;
};

// Reads an a{sv} of session properties; false when it is malformed or a property it knows has another
// type.
bool read_session_properties(sd_bus_message* message, session_properties& properties) {
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") < 0) {
        return false;
    }
    for (;;) {
        const int entered = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv");
        if (entered <= 0) {
            if (entered < 0) {
                return false;
            }
            break;
        }
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) < 0) {
            return false;
        }
        const std::string_view key(name);
        int read = 0;
        if (key == "LockedHint") {
            int locked = 0;
            read = sd_bus_message_read(message, "v", "b", &locked);
            properties.locked = locked != 0;
        } else if (key == "Id") {
            const char* id = nullptr;
            read = sd_bus_message_read(message, "v", "s", &id);
            properties.id = read >= 0 ? std::string(id) : std::string();
        } else {
            read = sd_bus_message_skip(message, "v");
        }
        if (read < 0 || sd_bus_message_exit_container(message) < 0) {
            return false;
        }
    }
    return sd_bus_message_exit_container(message) >= 0;
}

void look_up_session(login_client& c);
void end_lookup(login_client& c);

// ---- Signals ---------------------------------------------------------------------------------------

int on_name_owner_changed(sd_bus_message* message, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    const char* sender = sd_bus_message_get_sender(message);
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sender == nullptr || std::string_view(sender) != bus_service ||
        sd_bus_message_has_signature(message, "sss") <= 0 ||
        sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 ||
        std::string_view(name) != login_service) {
        return 0;
    }
    c.owner = new_owner;
    // A login manager that starts after the lookups found nobody to ask is asked now, or once the lookup
    // under way ends without a session.
    if (!c.owner.empty() && c.session_path.empty()) {
        if (c.looking_up) {
            c.look_up_again = true;
        } else {
            look_up_session(c);
        }
    }
    return 0;
}

int on_prepare_for_sleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    int sleeping = 0;
    if (!from_login_manager(message, c) || sd_bus_message_has_signature(message, "b") <= 0 ||
        sd_bus_message_read(message, "b", &sleeping) < 0) {
        return 0;
    }
    // The real platform reports every resume as automatic, and as resumed-by-user only after input.
    deliver(WM_POWERBROADCAST, sleeping != 0 ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
    return 0;
}

int on_session_lock_signal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    if (!from_login_manager(message, c) || !about_own_session(message, c) ||
        sd_bus_message_has_signature(message, "") <= 0) {
        return 0;
    }
    set_locked(c, std::string_view(sd_bus_message_get_member(message)) == "Lock");
    return 0;
}

int on_properties_changed(sd_bus_message* message, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    const char* interface = nullptr;
    session_properties properties;
    if (!from_login_manager(message, c) || !about_own_session(message, c) ||
        sd_bus_message_has_signature(message, "sa{sv}as") <= 0 ||
        sd_bus_message_read(message, "s", &interface) < 0 ||
        std::string_view(interface) != session_interface || !read_session_properties(message, properties)) {
        return 0;
    }
    if (properties.locked) {
        set_locked(c, *properties.locked);
    }
    return 0;
}

// ---- Finding the process's session -------------------------------------------------------------------

void look_up_by_environment(login_client& c);
void look_up_automatic(login_client& c);

bool failed(sd_bus_message* reply) {
    return sd_bus_message_is_method_error(reply, nullptr) != 0;
}

int on_session_properties(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    session_properties properties;
    if (failed(reply) || !read_session_properties(reply, properties)) {
        // A session found by process or id can end before its properties are read; the login manager's
        // own choice is then the session to follow, as when the lookups find none.
        if (c.candidate_automatic) {
            end_lookup(c);
        } else {
            look_up_automatic(c);
        }
        return 0;
    }
    std::string path = c.candidate_path;
    if (c.candidate_automatic) {
        // Signals name the session by its own object, never by the alias.
        char* encoded = nullptr;
        if (!properties.id || properties.id->empty() ||
            sd_bus_path_encode(session_prefix, properties.id->c_str(), &encoded) < 0) {
            end_lookup(c);
            return 0;
        }
        path = encoded;
        std::free(encoded);
    }
    c.session_path = path;
    c.session_id = properties.id.value_or(std::string());
    c.locked = properties.locked.value_or(false);
    end_lookup(c);
    return 0;
}

// Each step of the lookup that cannot even be asked (sd-bus refuses a path or an id that is not valid,
// say) goes on to the next, as one whose answer failed.
void read_session(login_client& c, const char* path, bool automatic) {
    c.candidate_path = path;
    c.candidate_automatic = automatic;
    if (sd_bus_call_method_async(c.bus, nullptr, login_service, path, properties_interface, "GetAll",
                                 on_session_properties, &c, "s", session_interface) >= 0) {
        return;
    }
    if (automatic) {
        end_lookup(c);
    } else {
        look_up_automatic(c);
    }
}

int on_session_found(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    const char* path = nullptr;
    if (failed(reply) || sd_bus_message_read(reply, "o", &path) <= 0) {
        look_up_automatic(c);
        return 0;
    }
    read_session(c, path, false);
    return 0;
}

int on_session_of_process(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    const char* path = nullptr;
    if (failed(reply) || sd_bus_message_read(reply, "o", &path) <= 0) {
        look_up_by_environment(c);
        return 0;
    }
    read_session(c, path, false);
    return 0;
}

// The process may run outside any session (started by a service manager, say); the session its user's
// login gave it is then the one it belongs to.
void look_up_by_environment(login_client& c) {
    const char* id = std::getenv("XDG_SESSION_ID");
    if (id == nullptr || *id == '\0') {
        look_up_automatic(c);
        return;
    }
    if (sd_bus_call_method_async(c.bus, nullptr, login_service, manager_path, manager_interface, "GetSession",
                                 on_session_found, &c, "s", id) < 0) {
        look_up_automatic(c);
    }
}

// A lookup that ended without a session while the login manager's name got an owner starts again.
void end_lookup(login_client& c) {
    c.looking_up = false;
    if (std::exchange(c.look_up_again, false) && c.session_path.empty() && !c.owner.empty()) {
        look_up_session(c);
    }
}

// The login manager's own choice for the caller: its session, or its user's display session.
void look_up_automatic(login_client& c) {
    read_session(c, automatic_session_path, true);
}

// The session is looked up by the process, then by the id its login gave it, then as the login
// manager's own choice.
void look_up_session(login_client& c) {
    c.looking_up = true;
    c.look_up_again = false;
    if (sd_bus_call_method_async(c.bus, nullptr, login_service, manager_path, manager_interface,
                                 "GetSessionByPID", on_session_of_process, &c, "u", uint32_t(getpid())) < 0) {
        look_up_by_environment(c);
    }
}

int on_name_owner(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    login_client& c = *static_cast<login_client*>(userdata);
    const char* owner = nullptr;
    if (!failed(reply) && sd_bus_message_read(reply, "s", &owner) >= 0) {
        c.owner = owner;
    }
    return 0;
}

struct match {
    const char* rule;
    sd_bus_message_handler_t handler;
};

// The rules name no sender: the handlers check it against the name's current owner themselves.
const match matches[] = {
    {"type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
     "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.login1'",
     on_name_owner_changed},
    {"type='signal',path='/org/freedesktop/login1',interface='org.freedesktop.login1.Manager',"
     "member='PrepareForSleep'",
     on_prepare_for_sleep},
    {"type='signal',path_namespace='/org/freedesktop/login1/session',"
     "interface='org.freedesktop.login1.Session',member='Lock'",
     on_session_lock_signal},
    {"type='signal',path_namespace='/org/freedesktop/login1/session',"
     "interface='org.freedesktop.login1.Session',member='Unlock'",
     on_session_lock_signal},
    {"type='signal',path_namespace='/org/freedesktop/login1/session',"
     "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
     "arg0='org.freedesktop.login1.Session'",
     on_properties_changed},
};

// Subscribes before asking who owns the name, so that no change of owner falls between the two.
bool subscribe(login_client& c) {
    for (const match& m : matches) {
        if (sd_bus_add_match_async(c.bus, nullptr, m.rule, m.handler, nullptr, &c) < 0) {
            return false;
        }
    }
    if (sd_bus_call_method_async(c.bus, nullptr, bus_service, bus_path, bus_service, "GetNameOwner",
                                 on_name_owner, &c, "s", login_service) < 0) {
        return false;
    }
    look_up_session(c);
    return true;
}

// The system bus, with the time limit set before the connection starts: the bus's own Hello call is made
// as it starts, and an answer to it read late must not close the connection either.
sd_bus* open_system_bus() {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        return nullptr;
    }
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (sd_bus_set_address(bus, address != nullptr ? address : default_system_bus_address) < 0 ||
        sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_set_method_call_timeout(bus, call_timeout_us) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_close_unref(bus);
        return nullptr;
    }
    return bus;
}

} // namespace

void start_session_events() {
    login_client& c = client();
    if (c.started) {
        return;
    }
    c.started = true;
    // Connecting writes and reads nothing yet: every answer comes in later pumps.
    c.bus = open_system_bus();
    if (c.bus == nullptr) {
        return;
    }
    if (!subscribe(c)) {
        drop_connection(c);
    }
}

void pump_session_events() {
    login_client& c = client();
    if (c.bus == nullptr) {
        return;
    }
    for (int handled = 0; handled < messages_per_pump; ++handled) {
        const int result = sd_bus_process(c.bus, nullptr);
        if (result < 0) {
            drop_connection(c);
            return;
        }
        if (result == 0) {
            break;
        }
    }
    if (sd_bus_is_open(c.bus) <= 0) {
        drop_connection(c);
    }
}

} // namespace vuro::platform::detail

namespace vuro::platform::test {

session_bus_status session_bus() {
    const detail::login_client& c = detail::client();
    session_bus_status status;
    status.started = c.started;
    status.connected = c.bus != nullptr;
    status.login_owner = c.owner;
    status.session_path = c.session_path;
    status.session_id = c.session_id;
    status.locked = c.locked;
    return status;
}

} // namespace vuro::platform::test

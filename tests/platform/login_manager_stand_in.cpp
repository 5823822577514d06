// A stand-in for the system's login manager on a private bus (found through DBUS_SYSTEM_BUS_ADDRESS), for
// the tests of the layer's session and power events. It owns org.freedesktop.login1, answers the session
// lookups and the session's properties, and emits the login manager's signals on command.
//
// Usage: login_manager_stand_in <session id> <lookup>
//   lookup "pid":  GetSessionByPID answers with the session (GetSession too)
//          "id":   only GetSession answers (the caller must know the id from XDG_SESSION_ID)
//          "auto": only the session alias /org/freedesktop/login1/session/auto answers
//          "gone": GetSessionByPID answers with a session that no longer exists, and only the alias
//                  answers for the session
//          "slow": as "pid", but GetSessionByPID answers 300 ms late
//          "none": the process has no session at all
// It prints "ready" once it owns the name, then reads one command per line on standard input and prints
// "done <command>" once the bus has passed on what the command sent:
//   sleep, wake            PrepareForSleep(true), PrepareForSleep(false)
//   lock, unlock           the session's Lock and Unlock signals
//   hint 1, hint 0         LockedHint changes: PropertiesChanged with its new value
//   active                 PropertiesChanged of the session's Active property alone
//   lock elsewhere         Lock for another session
//   hint elsewhere         PropertiesChanged with LockedHint true for another session
//   sleep as text          PrepareForSleep with a string argument
//   lock with argument     Lock with a boolean argument
//   hint as text           PropertiesChanged with LockedHint as a string
//   impostor <command>     the command, sent from a second connection that does not own the name
//   swap                   the name passes to the second connection, which sends from then on
// It exits at the end of its input, with status 1 when the bus fails.

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* login_service = "org.freedesktop.login1";
constexpr const char* manager_path = "/org/freedesktop/login1";
constexpr const char* manager_interface = "org.freedesktop.login1.Manager";
constexpr const char* session_interface = "org.freedesktop.login1.Session";
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
constexpr const char* elsewhere_path = "/org/freedesktop/login1/session/_3999";
constexpr const char* gone_path = "/org/freedesktop/login1/session/_3998";

struct service {
    std::string session_id;
    std::string session_path;
    std::string lookup;
    int locked_hint = 0;
    sd_bus* owner = nullptr;
    sd_bus* other = nullptr;
};

int fail_lookup(sd_bus_error* error) {
    return sd_bus_error_set(error, "org.freedesktop.login1.NoSessionForPID", "no session");
}

int get_session_by_pid(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const service& s = *static_cast<service*>(userdata);
    uint32_t pid = 0;
    if (sd_bus_message_read(call, "u", &pid) < 0 ||
        (s.lookup != "pid" && s.lookup != "gone" && s.lookup != "slow")) {
        return fail_lookup(error);
    }
    if (s.lookup == "slow") {
        usleep(300'000);
    }
    return sd_bus_reply_method_return(call, "o", s.lookup == "gone" ? gone_path : s.session_path.c_str());
}

int get_session(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const service& s = *static_cast<service*>(userdata);
    const char* id = nullptr;
    if (sd_bus_message_read(call, "s", &id) < 0 || (s.lookup != "pid" && s.lookup != "id") ||
        s.session_id != id) {
        return sd_bus_error_set(error, "org.freedesktop.login1.NoSuchSession", "no such session");
    }
    return sd_bus_reply_method_return(call, "o", s.session_path.c_str());
}

int property_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                sd_bus_error*) {
    return sd_bus_message_append(reply, "s", static_cast<service*>(userdata)->session_id.c_str());
}

int property_locked_hint(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                         void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", static_cast<service*>(userdata)->locked_hint);
}

const sd_bus_vtable manager_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetSessionByPID", "u", "o", get_session_by_pid, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetSession", "s", "o", get_session, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable session_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Id", "s", property_id, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("LockedHint", "b", property_locked_hint, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_SIGNAL("Lock", "", 0),
    SD_BUS_SIGNAL("Unlock", "", 0),
    SD_BUS_VTABLE_END,
};

bool serve_objects(sd_bus* bus, service& s) {
    if (sd_bus_add_object_vtable(bus, nullptr, manager_path, manager_interface, manager_vtable, &s) < 0) {
        return false;
    }
    if (s.lookup == "none") {
        return true;
    }
    const bool alias_only = s.lookup == "auto" || s.lookup == "gone";
    const std::string path = alias_only ? "/org/freedesktop/login1/session/auto" : s.session_path;
    return sd_bus_add_object_vtable(bus, nullptr, path.c_str(), session_interface, session_vtable, &s) >= 0;
}

// PropertiesChanged for LockedHint with a value of the variant type given ("b" with an int, "s" with text).
template <class Value> int emit_hint(sd_bus* bus, const char* path, const char* type, Value value) {
    return sd_bus_emit_signal(bus, path, properties_interface, "PropertiesChanged", "sa{sv}as",
                              session_interface, 1, "LockedHint", type, value, 0);
}

// Sends what the command asks for on the bus; false for an unknown command.
bool emit(sd_bus* bus, service& s, const std::string& command) {
    const char* session = s.session_path.c_str();
    int result = 0;
    if (command == "sleep" || command == "wake") {
        result = sd_bus_emit_signal(bus, manager_path, manager_interface, "PrepareForSleep", "b",
                                    command == "sleep");
    } else if (command == "lock" || command == "unlock") {
        result =
            sd_bus_emit_signal(bus, session, session_interface, command == "lock" ? "Lock" : "Unlock", "");
    } else if (command == "hint 1" || command == "hint 0") {
        s.locked_hint = command == "hint 1";
        result = emit_hint(bus, session, "b", s.locked_hint);
    } else if (command == "active") {
        result = sd_bus_emit_signal(bus, session, properties_interface, "PropertiesChanged", "sa{sv}as",
                                    session_interface, 1, "Active", "b", 1, 0);
    } else if (command == "lock elsewhere") {
        result = sd_bus_emit_signal(bus, elsewhere_path, session_interface, "Lock", "");
    } else if (command == "hint elsewhere") {
        result = emit_hint(bus, elsewhere_path, "b", 1);
    } else if (command == "sleep as text") {
        result = sd_bus_emit_signal(bus, manager_path, manager_interface, "PrepareForSleep", "s", "true");
    } else if (command == "lock with argument") {
        result = sd_bus_emit_signal(bus, session, session_interface, "Lock", "b", 1);
    } else if (command == "hint as text") {
        result = emit_hint(bus, session, "s", "true");
    } else {
        return false;
    }
    return result >= 0;
}

// Returns once the bus has routed everything this connection sent before.
bool round_trip(sd_bus* bus) {
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetId", nullptr, &reply, "");
    sd_bus_message_unref(reply);
    return result >= 0;
}

bool swap_owner(service& s) {
    if (sd_bus_release_name(s.owner, login_service) < 0 ||
        sd_bus_request_name(s.other, login_service, 0) < 0) {
        return false;
    }
    std::swap(s.owner, s.other);
    return true;
}

bool run(service& s, const std::string& command) {
    if (command == "swap") {
        return swap_owner(s) && round_trip(s.owner) && round_trip(s.other);
    }
    const std::string impostor = "impostor ";
    const bool from_other = command.rfind(impostor, 0) == 0;
    sd_bus* bus = from_other ? s.other : s.owner;
    return emit(bus, s, from_other ? command.substr(impostor.size()) : command) && round_trip(bus);
}

bool process(sd_bus* bus) {
    int result = 0;
    while ((result = sd_bus_process(bus, nullptr)) > 0) {
    }
    return result >= 0;
}

// Serves until the end of standard input: 0, or 1 when the bus fails.
int serve(service& s) {
    if (!serve_objects(s.owner, s) || !serve_objects(s.other, s) ||
        sd_bus_request_name(s.owner, login_service, 0) < 0) {
        std::fprintf(stderr, "login_manager_stand_in: cannot serve on the bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string pending;
    for (;;) {
        if (!process(s.owner) || !process(s.other)) {
            return 1;
        }
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                         {sd_bus_get_fd(s.owner), short(sd_bus_get_events(s.owner)), 0},
                         {sd_bus_get_fd(s.other), short(sd_bus_get_events(s.other)), 0}};
        if (poll(fds, 3, 100) < 0) {
            return 1;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got <= 0) {
            return 0;
        }
        pending.append(buffer, size_t(got));
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!run(s, command)) {
                std::fprintf(stderr, "login_manager_stand_in: '%s' failed\n", command.c_str());
                return 1;
            }
            std::printf("done %s\n", command.c_str());
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: login_manager_stand_in <session id> <pid|id|auto|gone|slow|none>\n");
        return 2;
    }
    service s;
    s.session_id = argv[1];
    s.lookup = argv[2];
    char* path = nullptr;
    if (sd_bus_path_encode("/org/freedesktop/login1/session", s.session_id.c_str(), &path) < 0) {
        return 1;
    }
    s.session_path = path;
    std::free(path);
    int status = 1;
    if (sd_bus_open_system(&s.owner) >= 0 && sd_bus_open_system(&s.other) >= 0) {
        status = serve(s);
    } else {
        std::fprintf(stderr, "login_manager_stand_in: no bus\n");
    }
    sd_bus_close_unref(s.owner);
    sd_bus_close_unref(s.other);
    return status;
}

// Session and power messages made from the login manager's signals on a private system bus (a dbus-daemon
// of the test's own with a stand-in login manager). CTest runs each case in a process of its own, so the
// layer's bus client starts afresh in each.

#include "platform/test_session_events.h"
#include "tests/platform/login_bus.h"
#include "tests/platform/platform_fixture.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vuro::platform;
using namespace vuro::testing;

struct session_message {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;

    bool operator==(const session_message&) const = default;
};

void PrintTo(const session_message& m, std::ostream* out) {
    *out << "{window " << m.window << ", message " << m.message << ", wParam " << m.wparam << ", lParam "
         << m.lparam << "}";
}

class session_events_test : public platform_test {
  protected:
    void SetUp() override {
        platform_test::SetUp();
        unsetenv("XDG_SESSION_ID");
    }

    // The session and power messages logged since the last call.
    static std::vector<session_message> take_session_messages() {
        std::vector<session_message> taken;
        for (const logged_message& entry : log()) {
            if (entry.message == WM_POWERBROADCAST || entry.message == WM_WTSSESSION_CHANGE) {
                taken.push_back({entry.window, entry.message, entry.wparam, entry.lparam});
            }
        }
        log().clear();
        return taken;
    }

    // Pumps until the messages logged since the last take are as many as expected, then takes them.
    static std::vector<session_message> messages_after(size_t count) {
        pump_until(pump, [count] {
            size_t logged = 0;
            for (const logged_message& entry : log()) {
                logged += entry.message == WM_POWERBROADCAST || entry.message == WM_WTSSESSION_CHANGE;
            }
            return logged >= count;
        });
        return take_session_messages();
    }

    // A registered window, once the layer found the login manager and the session.
    HWND registered_window(const std::string& session_path = "/org/freedesktop/login1/session/_37") {
        const HWND window = make_window();
        EXPECT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
        EXPECT_TRUE(pump_until(pump,
                               [&] {
                                   const test::session_bus_status status = test::session_bus();
                                   return !status.login_owner.empty() && status.session_path == session_path;
                               }))
            << "the layer did not find the session " << session_path;
        take_session_messages();
        return window;
    }
};

constexpr LPARAM session_seven = 7;

TEST_F(session_events_test, SleepWakeLockAndUnlockReachOnlyTheRegisteredWindows) {
    login_bus bus;
    const HWND registered = registered_window();
    const HWND other = make_window();
    bus.command("sleep");
    bus.command("wake");
    bus.command("lock");
    bus.command("unlock");
    EXPECT_EQ(messages_after(4), (std::vector<session_message>{
                                     {registered, WM_POWERBROADCAST, PBT_APMSUSPEND, 0},
                                     {registered, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0},
                                     {registered, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, session_seven},
                                     {registered, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, session_seven},
                                 }));

    // Registration moves to the other window.
    EXPECT_TRUE(WTSUnRegisterSessionNotification(registered));
    EXPECT_TRUE(WTSRegisterSessionNotification(other, NOTIFY_FOR_THIS_SESSION));
    bus.command("sleep");
    EXPECT_EQ(messages_after(1),
              (std::vector<session_message>{{other, WM_POWERBROADCAST, PBT_APMSUSPEND, 0}}));
}

TEST_F(session_events_test, LockSignalsAndLockedHintMakeOneMessagePerChangeOfTheLock) {
    login_bus bus;
    const HWND window = registered_window();
    // A change of another property of the session leaves the lock as it is.
    for (const char* command :
         {"lock", "active", "hint 1", "unlock", "active", "hint 0", "hint 1", "lock", "hint 0", "active"}) {
        bus.command(command);
    }
    EXPECT_EQ(messages_after(4), (std::vector<session_message>{
                                     {window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, session_seven},
                                     {window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, session_seven},
                                     {window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, session_seven},
                                     {window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, session_seven},
                                 }));
    EXPECT_FALSE(test::session_bus().locked);
}

TEST_F(session_events_test, ASessionLockedBeforeTheStartReportsItsUnlock) {
    login_bus bus;
    bus.command("hint 1");
    const HWND window = registered_window();
    EXPECT_TRUE(test::session_bus().locked);
    bus.command("lock");
    bus.command("unlock");
    EXPECT_EQ(messages_after(1), (std::vector<session_message>{
                                     {window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, session_seven}}));
}

// Each bad signal is followed by a good one; only the good one may become a message.
TEST_F(session_events_test, SignalsFromOthersForOtherSessionsOrWithWrongArgumentsAreIgnored) {
    struct bad_case {
        const char* bad;
        const char* good;
        WPARAM good_event;
    };
    const bad_case cases[] = {
        {"impostor sleep", "wake", PBT_APMRESUMEAUTOMATIC},
        {"impostor lock", "sleep", PBT_APMSUSPEND},
        {"impostor hint 1", "wake", PBT_APMRESUMEAUTOMATIC},
        {"lock elsewhere", "sleep", PBT_APMSUSPEND},
        {"hint elsewhere", "wake", PBT_APMRESUMEAUTOMATIC},
        {"sleep as text", "wake", PBT_APMRESUMEAUTOMATIC},
        {"lock with argument", "sleep", PBT_APMSUSPEND},
        {"hint as text", "wake", PBT_APMRESUMEAUTOMATIC},
    };
    login_bus bus;
    const HWND window = registered_window();
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.bad);
        bus.command(c.bad);
        bus.command(c.good);
        EXPECT_EQ(messages_after(1),
                  (std::vector<session_message>{{window, WM_POWERBROADCAST, c.good_event, 0}}));
    }
    EXPECT_FALSE(test::session_bus().locked);
}

TEST_F(session_events_test, OnlyTheCurrentOwnerOfTheLoginManagerNameIsHeard) {
    login_bus bus;
    const HWND window = registered_window();
    const std::string first_owner = test::session_bus().login_owner;
    bus.command("swap");
    ASSERT_TRUE(pump_until(pump, [&] {
        const std::string owner = test::session_bus().login_owner;
        return !owner.empty() && owner != first_owner;
    }));
    bus.command("impostor lock"); // the former owner
    bus.command("sleep");         // the new owner
    EXPECT_EQ(messages_after(1),
              (std::vector<session_message>{{window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0}}));
}

struct lookup_case {
    const char* name;
    const char* lookup;
    const char* session_id;
    const char* environment;
    const char* path;
    LPARAM number;
};

void PrintTo(const lookup_case& c, std::ostream* out) {
    *out << c.name;
}

class session_lookup_test : public session_events_test, public ::testing::WithParamInterface<lookup_case> {};

// How the session is found when the login manager does not know the process, and the session number a
// message carries.
TEST_P(session_lookup_test, TheSessionIsFoundAndNamedInTheMessages) {
    const lookup_case& c = GetParam();
    if (*c.environment != '\0') {
        setenv("XDG_SESSION_ID", c.environment, 1);
    }
    login_bus bus(c.session_id, c.lookup);
    const HWND window = registered_window(c.path);
    EXPECT_EQ(test::session_bus().session_id, c.session_id);
    bus.command("lock");
    EXPECT_EQ(messages_after(1),
              (std::vector<session_message>{{window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, c.number}}));
}

INSTANTIATE_TEST_SUITE_P(
    session_lookups, session_lookup_test,
    ::testing::Values(
        lookup_case{"ByProcess", "pid", "7", "", "/org/freedesktop/login1/session/_37", 7},
        lookup_case{"ByEnvironment", "id", "12", "12", "/org/freedesktop/login1/session/_312", 12},
        lookup_case{"ByTheLoginManagersChoice", "auto", "c2", "", "/org/freedesktop/login1/session/c2", 0},
        lookup_case{"ByTheLoginManagersChoiceWhenTheFoundSessionIsGone", "gone", "c2", "",
                    "/org/freedesktop/login1/session/c2", 0},
        lookup_case{"ByTheLoginManagersChoiceWhenTheIdIsUnknown", "auto", "c2", "99",
                    "/org/freedesktop/login1/session/c2", 0},
        // The bus refuses to carry an id that is not UTF-8; the lookup goes on without it.
        lookup_case{"ByTheLoginManagersChoiceWhenTheIdCannotBeSent", "auto", "c2", "\xFF",
                    "/org/freedesktop/login1/session/c2", 0},
        lookup_case{"NumberBeyond32Bits", "pid", "4294967296", "",
                    "/org/freedesktop/login1/session/_34294967296", 0},
        lookup_case{"DigitsFollowedByALetter", "pid", "7a", "", "/org/freedesktop/login1/session/_37a", 0}),
    [](const ::testing::TestParamInfo<lookup_case>& info) { return std::string(info.param.name); });

TEST_F(session_events_test, WithoutASessionOnlyPowerMessagesCome) {
    login_bus bus("7", "none");
    const HWND window = make_window();
    EXPECT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    ASSERT_TRUE(pump_until(pump, [] { return !test::session_bus().login_owner.empty(); }));
    bus.command("lock");
    bus.command("sleep");
    EXPECT_EQ(messages_after(1),
              (std::vector<session_message>{{window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0}}));
    EXPECT_EQ(test::session_bus().session_path, "");
}

// A login manager that takes its name only after the lookups found nobody to ask is asked then.
TEST_F(session_events_test, ALoginManagerThatStartsLaterIsAskedForTheSession) {
    login_bus bus("7", "");
    const HWND window = make_window();
    EXPECT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    pump_until(
        pump, [] { return false; }, 300);
    ASSERT_EQ(test::session_bus().session_path, "");
    bus.start_login_manager("7", "pid");
    ASSERT_TRUE(pump_until(pump, [] {
        const test::session_bus_status status = test::session_bus();
        return !status.login_owner.empty() && status.session_path == "/org/freedesktop/login1/session/_37";
    }));
    bus.command("lock");
    bus.command("sleep");
    EXPECT_EQ(messages_after(2),
              (std::vector<session_message>{{window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, session_seven},
                                            {window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0}}));
}

// A login manager that takes its name while the lookup is still asking nobody is asked once that lookup
// ends. The first question goes out at a pump once the bus answered the connection; the bus answers it at
// once for lack of an owner, and the login manager takes its name before that answer is read.
TEST_F(session_events_test, ALoginManagerThatStartsDuringTheLookupIsAskedWhenItEnds) {
    login_bus bus("7", "");
    const HWND window = make_window();
    EXPECT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bus.start_login_manager("7", "pid");
    ASSERT_TRUE(pump_until(pump, [] {
        const test::session_bus_status status = test::session_bus();
        return !status.login_owner.empty() && status.session_path == "/org/freedesktop/login1/session/_37";
    }));
    bus.command("lock");
    EXPECT_EQ(messages_after(1), (std::vector<session_message>{
                                     {window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, session_seven}}));
}

// Answers that arrive while the process does not pump for a while are read at its next pump. The session's
// answer comes 300 ms late, and sd-bus's default time limit is cut to a second, which the connection's own
// Hello call would otherwise have.
TEST_F(session_events_test, AnswersThatWaitForAPumpAreStillRead) {
    setenv("SYSTEMD_BUS_TIMEOUT", "1", 1);
    login_bus bus("7", "slow");
    const HWND window = make_window();
    EXPECT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    // One pump once the bus answered the connection sends the questions; then the process is busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(pump_until(pump, [] {
        const test::session_bus_status status = test::session_bus();
        return status.connected && !status.login_owner.empty() &&
               status.session_path == "/org/freedesktop/login1/session/_37";
    }));
    bus.command("lock");
    EXPECT_EQ(messages_after(1), (std::vector<session_message>{
                                     {window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, session_seven}}));
}

class session_bus_absent_test : public session_events_test, public ::testing::WithParamInterface<bool> {};

// Parameter: whether a bus runs (without a login manager on it).
TEST_P(session_bus_absent_test, NothingComesAndNothingIsSaid) {
    const bool with_bus = GetParam();
    std::optional<login_bus> bus;
    if (with_bus) {
        bus.emplace("7", "");
    } else {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vuro/system_bus_socket", 1);
    }
    ::testing::internal::CaptureStderr();
    const HWND window = make_window();
    EXPECT_TRUE(WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION));
    pump_until(
        pump, [] { return false; }, 300);
    EXPECT_TRUE(PostMessageW(window, WM_USER, 1, 2));
    pump();
    const std::string said = ::testing::internal::GetCapturedStderr();

    const test::session_bus_status status = test::session_bus();
    EXPECT_TRUE(status.started);
    EXPECT_EQ(status.connected, with_bus);
    EXPECT_EQ(status.login_owner, "");
    EXPECT_EQ(status.session_path, "");
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back().message, WM_USER);
    EXPECT_EQ(take_session_messages(), std::vector<session_message>{});
    EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(session_buses, session_bus_absent_test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BusWithoutLoginManager" : "NoBus");
                         });

TEST_F(session_events_test, ABusThatGoesAwayLeavesThePumpRunning) {
    login_bus bus;
    const HWND window = registered_window();
    ::testing::internal::CaptureStderr();
    bus.kill_daemon();
    EXPECT_TRUE(pump_until(pump, [] { return !test::session_bus().connected; }));
    EXPECT_TRUE(PostMessageW(window, WM_USER, 3, 4));
    pump();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back().message, WM_USER);
    EXPECT_EQ(take_session_messages(), std::vector<session_message>{});
    EXPECT_EQ(said, "");
}

} // namespace

// The login manager's sleep and lock signals, from a stand-in on a private system bus, reach the runtime's
// host lifecycle block through the window's session registration and the runtime's own pumps.

#include "canvas/window_procedure.h"
#include "platform/test_session_events.h"
#include "platform/win32.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/platform/login_bus.h"

#include <cstdlib>

namespace vuro::testing {
namespace {

struct lifecycle_event {
    const char* command;
    int64_t kind;
    int64_t value;
    int64_t flag;
};

TEST_F(canvas_test, SleepWakeLockAndUnlockReachTheLifecycleBlock) {
    unsetenv("XDG_SESSION_ID");
    login_bus bus;
    window_record& record = open_window();
    ASSERT_TRUE(pump_until(PumpMessages, [] {
        return !platform::test::session_bus().session_path.empty() &&
               !platform::test::session_bus().login_owner.empty();
    }));
    drain();

    const lifecycle_event events[] = {
        {"sleep", lifecycle_power, 4, 0},
        {"wake", lifecycle_power, 18, 1},
        {"lock", lifecycle_session_change, 7, 0},
        {"unlock", lifecycle_session_change, 8, 1},
    };
    const host_lifecycle_block& block = host_lifecycle_events();
    for (const lifecycle_event& event : events) {
        SCOPED_TRACE(event.command);
        const int64_t sequence = block.lifecycle_sequence;
        bus.command(event.command);
        ASSERT_TRUE(pump_until(PumpMessages, [&] { return block.lifecycle_sequence != sequence; }));
        EXPECT_EQ(block.lifecycle_sequence, sequence + 1);
        EXPECT_EQ(block.lifecycle_kind, event.kind);
        EXPECT_EQ(block.lifecycle_value, event.value);
        EXPECT_EQ(block.lifecycle_window_id, record.id);
        EXPECT_EQ(block.lifecycle_flag, event.flag);
    }
}

} // namespace
} // namespace vuro::testing

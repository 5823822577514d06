// A real window for the end-to-end test under a virtual X server. It opens a window, pumps its messages
// and answers commands read from standard input, one per line:
//   status  prints "status alive=<0|1> foreground=<0|1> width=<w> height=<h>"
//   close   closes the window, prints "closed windows=<n> device_contexts=<n> gl_contexts=<n> fonts=<n>"
//           with the layer's live objects afterwards, and exits with status 0.
// Exit status 1 when the runtime throws, 2 when no command comes for 30 seconds.

#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "foundation/runtime_exception.h"
#include "platform/test_interface.h"
#include "platform/user32.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int idle_limit_ms = 30000;
constexpr int pump_interval_ms = 10;

void print_status(const vuro::window_record& record) {
    std::printf("status alive=%d foreground=%d width=%d height=%d\n", record.alive ? 1 : 0,
                vuro::is_own_window_foreground() ? 1 : 0, record.client_width, record.client_height);
    std::fflush(stdout);
}

void print_closed() {
    const vuro::platform::test::resource_counts left = vuro::platform::test::live_resources();
    std::printf("closed windows=%d device_contexts=%d gl_contexts=%d fonts=%d\n", left.windows,
                left.device_contexts, left.gl_contexts, left.fonts);
    std::fflush(stdout);
}

// The next command line, or an empty string when none arrived within the pump interval.
std::string next_command(std::string& pending) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, pump_interval_ms) > 0) {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got > 0) {
            pending.append(buffer, size_t(got));
        }
    }
    const size_t end = pending.find('\n');
    if (end == std::string::npos) {
        return std::string();
    }
    std::string command = pending.substr(0, end);
    pending.erase(0, end + 1);
    return command;
}

} // namespace

int main() {
    try {
        vuro::OpenWindow("vuro end-to-end window", 480, 320);
        vuro::window_record* record = vuro::find_current_window();
        if (record == nullptr) {
            std::fprintf(stderr, "no window\n");
            return 1;
        }
        std::printf("open %d\n", record->id);
        std::fflush(stdout);
        std::string pending;
        for (int idle_ms = 0; idle_ms < idle_limit_ms; idle_ms += pump_interval_ms) {
            vuro::PumpMessages();
            const std::string command = next_command(pending);
            if (command == "status") {
                print_status(*record);
                idle_ms = 0;
            } else if (command == "close") {
                vuro::CloseWindow(record->id);
                print_closed();
                return 0;
            }
        }
        std::fprintf(stderr, "no command for %d ms\n", idle_limit_ms);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

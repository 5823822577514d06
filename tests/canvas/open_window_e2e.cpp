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
#include "tests/canvas/e2e_commands.h"

#include <cstdio>
#include <string>

namespace {

using namespace vuro::testing;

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
        for (int idle_ms = 0; idle_ms < idle_limit_ms; idle_ms += turn_ms) {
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

// A real canvas window for the end-to-end custom-frame test under a virtual X server. It opens a 480 x 320
// window, draws a frame per turn of its loop and answers commands read from standard input, one per line:
//   presses   prints "presses <n> x=<x> y=<y>": pointer presses the window procedure recorded so far, and
//             where the last one was in client coordinates
//   size      prints "size <client width> <client height>"
//   state     prints "state <client width>x<client height> minimized=<0|1> zoomed=<0|1>": the record's size
//             and minimised flag, and whether the platform reports the window maximised
//   lock      takes the pointer lock for the window (as an application's own operation would: the lock
//             state, the raw mouse registered for the window, the confinement) and prints "lock <0|1>"
//             with whether the cursor is confined
//   delta     prints "delta <x> <y>": the summed raw mouse motion
//   unlock    releases the pointer lock and prints "unlock <0|1>" with whether the cursor is still confined
// When the window is closed through its frame it prints "closed" and exits with status 0, as an
// application's loop ends when its window is no longer open. Exit status 1 when the runtime throws, 2 when
// no command comes for 30 seconds.

#include "canvas/drawing.h"
#include "canvas/pointer_lock.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "platform/raw_input.h"
#include "platform/user32.h"
#include "tests/canvas/e2e_commands.h"

#include <cstdio>
#include <string>

namespace {

using namespace vuro::testing;

bool take_pointer_lock(const vuro::window_record& record) {
    using namespace vuro::platform;
    vuro::window_runtime_state& state = vuro::get_window_runtime_state();
    state.pointer_lock_window = record.window;
    state.pointer_lock_requested = 1;
    state.cursor_visible = 0;
    const RAWINPUTDEVICE mouse{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, 0, record.window};
    state.raw_mouse_registered = RegisterRawInputDevices(&mouse, 1, sizeof(mouse)) ? 1 : 0;
    vuro::reapply_pointer_lock(record.window);
    return state.cursor_clipped != 0;
}

void answer(const std::string& command, const vuro::window_record& record, const press_counter& presses) {
    if (command == "presses") {
        reply("presses " + std::to_string(presses.count) + " x=" + std::to_string(record.press_client_x) +
              " y=" + std::to_string(record.press_client_y));
    } else if (command == "lock") {
        reply(std::string("lock ") + (take_pointer_lock(record) ? "1" : "0"));
    } else if (command == "unlock") {
        vuro::release_pointer_lock(record.window);
        reply(std::string("unlock ") + (vuro::get_window_runtime_state().cursor_clipped != 0 ? "1" : "0"));
    } else if (command == "delta") {
        const uint64_t word = vuro::get_window_runtime_state().raw_mouse_delta.load();
        reply("delta " + std::to_string(vuro::raw_mouse_delta_x(word)) + " " +
              std::to_string(vuro::raw_mouse_delta_y(word)));
    } else if (command == "size") {
        reply("size " + std::to_string(record.client_width) + " " + std::to_string(record.client_height));
    } else if (command == "state") {
        reply("state " + std::to_string(record.client_width) + "x" + std::to_string(record.client_height) +
              " minimized=" + std::to_string(int(record.minimized)) +
              " zoomed=" + std::to_string(int(vuro::platform::IsZoomed(record.window))));
    }
}

// Draws one frame; false when the window was closed meanwhile (a close handled by the pump inside a
// drawing call ends the frame with the "not open" failure).
bool draw_frame(const vuro::window_record& record) {
    try {
        vuro::BeginFrame("Frame", "borders and buttons");
        vuro::EndFrame();
        return true;
    } catch (const std::exception&) {
        if (record.alive) {
            throw;
        }
        return false;
    }
}

} // namespace

int main() {
    try {
        vuro::OpenWindow("vuro frame window", 480, 320);
        const vuro::window_record* record = vuro::find_current_window();
        if (record == nullptr) {
            std::fprintf(stderr, "no window\n");
            return 1;
        }
        reply("open " + std::to_string(record->id));
        std::string pending;
        press_counter presses;
        for (int idle_ms = 0; idle_ms < idle_limit_ms; idle_ms += turn_ms) {
            vuro::PumpMessages();
            if (!record->alive || !draw_frame(*record)) {
                reply("closed");
                vuro::CloseWindow(record->id);
                return 0;
            }
            presses.update(*record);
            const std::string command = next_command(pending);
            if (!command.empty()) {
                idle_ms = 0;
                answer(command, *record, presses);
            }
        }
        std::fprintf(stderr, "no command for %d ms\n", idle_limit_ms);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

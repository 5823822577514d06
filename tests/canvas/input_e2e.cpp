// A real canvas window for the end-to-end input test under a virtual X server. It opens a window, draws
// a frame per turn of its loop and answers commands read from standard input, one per line:
//   keypressed <name>   prints "keypressed <name> <0|1>" (KeyPressed consumes one press)
//   keydown <name>      prints "keydown <name> <0|1>"
//   asynckey <code>     prints "asynckey <code> <0|1>": GetAsyncKeyState's down bit for a decimal virtual
//                       key, for keys that have no canvas name
//   mousedown <name>    prints "mousedown <name> <0|1>"
//   mouse               prints "mouse <x> <y>" (MouseX, MouseY)
//   presses             prints "presses <n> x=<x> y=<y>": pointer presses recorded so far, and where the
//                       last one was in client coordinates
//   text                prints "text <typed text>"
//   wheel               prints "wheel <delta> x=<x> y=<y>": the wheel delta of the last pointer event (0 when
//                       it was no wheel event) and where it was in client coordinates
//   close               closes the window and exits with status 0
// Exit status 1 when the runtime throws, 2 when no command comes for 30 seconds.

#include "canvas/drawing.h"
#include "canvas/input.h"
#include "canvas/window_creation.h"
#include "canvas/window_registry.h"
#include "platform/user32.h"
#include "tests/canvas/e2e_commands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

using namespace vuro::testing;

// Answers one command; false for "close".
bool answer(const std::string& command, const vuro::window_record& record, const press_counter& presses) {
    std::istringstream words(command);
    std::string verb;
    std::string name;
    words >> verb >> name;
    if (verb == "keypressed") {
        reply("keypressed " + name + " " + (vuro::KeyPressed(name) ? "1" : "0"));
    } else if (verb == "keydown") {
        reply("keydown " + name + " " + (vuro::KeyDown(name) ? "1" : "0"));
    } else if (verb == "asynckey") {
        const bool down = (uint16_t(vuro::platform::GetAsyncKeyState(std::atoi(name.c_str()))) & 0x8000) != 0;
        reply("asynckey " + name + " " + (down ? "1" : "0"));
    } else if (verb == "mousedown") {
        reply("mousedown " + name + " " + (vuro::MouseDown(name) ? "1" : "0"));
    } else if (verb == "mouse") {
        reply("mouse " + std::to_string(vuro::MouseX()) + " " + std::to_string(vuro::MouseY()));
    } else if (verb == "presses") {
        reply("presses " + std::to_string(presses.count) + " x=" + std::to_string(record.press_client_x) +
              " y=" + std::to_string(record.press_client_y));
    } else if (verb == "wheel") {
        reply("wheel " + std::to_string(record.pointer_wheel) + " x=" +
              std::to_string(record.pointer_client_x) + " y=" + std::to_string(record.pointer_client_y));
    } else if (verb == "text") {
        reply("text " + record.text_input);
    } else if (verb == "close") {
        return false;
    }
    return true;
}

void draw_frame() {
    vuro::BeginFrame("Input", "keys and clicks");
    vuro::DrawRectRgba(100, 150, 120, 60, 200, 100, 50);
    vuro::EndFrame();
}

} // namespace

int main() {
    try {
        vuro::OpenWindow("vuro input window", 480, 320);
        const vuro::window_record* record = vuro::find_current_window();
        if (record == nullptr) {
            std::fprintf(stderr, "no window\n");
            return 1;
        }
        reply("open " + std::to_string(record->id));
        std::string pending;
        press_counter presses;
        for (int idle_ms = 0; idle_ms < idle_limit_ms; idle_ms += turn_ms) {
            draw_frame();
            presses.update(*record);
            const std::string command = next_command(pending);
            if (command.empty()) {
                continue;
            }
            idle_ms = 0;
            if (!answer(command, *record, presses)) {
                vuro::CloseWindow(record->id);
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

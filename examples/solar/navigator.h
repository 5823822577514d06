#pragma once

// The solar navigator: its window, its frame loop and its shutdown.

#include "examples/solar/navigator_state.h"

#include <cstdint>
#include <vector>

namespace vuro {

inline constexpr const char* NAVIGATOR_WINDOW_TITLE = "Vandrel / Solar navigator";
inline constexpr int64_t NAVIGATOR_WIDTH = 1000;
inline constexpr int64_t NAVIGATOR_HEIGHT = 700;
inline constexpr int64_t FRAME_SLEEP_MS = 16;

// Where one frame's work went, for measuring it.
struct frame_profile {
    int64_t sprite_nanoseconds = 0;
};

// How a frame ended. When `leave` is false the loop sleeps and then calls finish_frame with the rest.
struct frame_outcome {
    bool leave = false;
    bool mouse_down = false;
    int32_t now_ms = 0;
    frame_decisions decisions;
};

// One frame without the sleep: the leave test, the clock, the input, the simulated clock, the sprites,
// the camera, the drawing and presenting, and the ESCAPE test. Throws what the canvas calls throw.
frame_outcome run_navigator_frame(navigator_state& state, frame_profile* profile = nullptr);

// Draws and presents the frame: the header, the clipped scene (stars, orbits, the Sun, the planets with
// Saturn's ring and their captions), the information panel, the time-scale and help lines and the
// planet buttons. A click on a planet's disk selects it.
void draw_navigator_frame(navigator_state& state, bool orbit_mode, bool click);

// Runs frames, each followed by its 16 ms sleep, until the primary window is no longer open at the top of
// a frame or ESCAPE was pressed. A close request handled by a pump in the middle of a frame makes that
// frame's next canvas call throw its "not open" failure, which propagates like every other exception.
void run_navigator_loop(navigator_state& state);

// Closes every registered window in ascending id order and clears the primary and active ids.
void close_all_windows();

// Opens the window, runs the loop, closes every window and returns 0. Exceptions propagate.
int run_navigator(std::vector<planet_record> planets);

} // namespace vuro

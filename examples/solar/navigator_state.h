#pragma once

// The solar navigator's state and the steps of one frame that need no window: the frame clock, the
// input step fed with the answers of the input queries, the simulated clock, the sprites and the
// camera. The canvas calls that produce those answers live in navigator.cpp.

#include "canvas/pixel_buffer.h"
#include "examples/solar/planet_model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vuro {

inline constexpr int32_t PLANET_COUNT = 8;
inline constexpr float HOME_ZOOM = 0.8f;
inline constexpr float SELECTED_ZOOM = 1.6f;
inline constexpr float MIN_ZOOM_TARGET = 0.4f;
inline constexpr float MAX_ZOOM_TARGET = 3.0f;
inline constexpr float MAX_FRAME_SECONDS = 0.05f;
inline constexpr float ROTATION_STUDY_DAYS_PER_SECOND = 0.1f;
inline constexpr float ORBIT_MODE_DAYS_PER_SECOND = 10.0f;
inline constexpr float DAYS_PER_YEAR = 365.25f;

struct navigator_state {
    std::vector<planet_record> planets;
    std::vector<pixel_buffer> planet_sprites;
    planet_record sun;
    pixel_buffer sun_sprite;
    int32_t selected_index = -1;
    float zoom = HOME_ZOOM;
    float zoom_target = HOME_ZOOM;
    float camera_x = 0.0f;
    float camera_y = 0.0f;
    float sim_days = 0.0f;
    // What the single-precision sums into `sim_days` have rounded away and not yet given back.
    float sim_days_carry = 0.0f;
    float sim_years = 0.0f;
    bool paused = false;
    bool orbit_mode = false;
    bool mouse_was_down = false;
    int32_t last_frame_ms = 0;
};

// The low 32 bits of the monotonic clock in whole milliseconds (nanoseconds / 1,000,000, truncated).
int32_t monotonic_milliseconds();

// Everything the navigator sets up before its window opens, in this order: the planets' phases
// (index x 0.8), their sprites and the Sun's at day 0, then `last_frame_ms` from read_clock; every other
// field at its start value. Throws std::invalid_argument unless there are exactly eight planets.
navigator_state start_navigator_state(std::vector<planet_record> planets,
                                      int32_t (*read_clock)() = monotonic_milliseconds);

// Seconds between two low-32-bit millisecond stamps, taken with wrap-around, clamped to 0..0.05.
float frame_seconds(int32_t now_ms, int32_t last_frame_ms);

// A click is the frame in which the left button goes down.
bool is_click(bool mouse_down, bool mouse_was_down);

// The answers of this frame's input queries, made in this order: MouseDown("LEFT"), KeyPressed("SPACE"),
// KeyPressed("R"), KeyDown("UP"), KeyDown("DOWN"), for each button MouseInRect of its rectangle (asked
// only in a click frame; false otherwise), KeyPressed("T").
struct frame_input {
    bool mouse_down = false;
    bool space_pressed = false;
    bool home_pressed = false;
    bool up_held = false;
    bool down_held = false;
    std::array<bool, PLANET_COUNT> over_button{};
    bool time_scale_pressed = false;
};

// What the input step decides for this frame besides the changes it makes to the state.
struct frame_decisions {
    bool click = false;
    bool paused_next = false;
    bool orbit_next = false;
};

// The input step: pause toggle, home, zoom keys, zoom clamp, button selection, time-scale toggle, in
// that order. Changes `selected_index` and `zoom_target`.
frame_decisions apply_frame_input(navigator_state& state, const frame_input& input, float dt);

// Advances `sim_days` (and recomputes `sim_years`) unless paused, without losing time to rounding in
// long runs.
void advance_simulated_clock(navigator_state& state, const frame_decisions& decisions, float dt);

// Renders the eight planets' sprites at `sim_days`; the Sun's sprite stays as it is.
void render_planet_sprites(navigator_state& state);

// Moves the camera and zoom a share min(5 dt, 1) of the way to the focus (the selected planet at
// `sim_years`, or the Sun) and to `zoom_target`.
void move_camera(navigator_state& state, float dt);

// A click on planet i's disk: selects it and zooms in.
void select_planet_by_disk(navigator_state& state, int32_t index);

// The end of a frame that continues: remembers the button state, the time stamp and the two toggles.
void finish_frame(navigator_state& state, bool mouse_down, int32_t now_ms, const frame_decisions& decisions);

} // namespace vuro

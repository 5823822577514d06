#include "examples/solar/navigator_state.h"

#include "examples/solar/sprite_renderer.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace vuro {
namespace {

constexpr float PHASE_STEP = 0.8f;
constexpr float CAMERA_RATE = 5.0f;

} // namespace

navigator_state start_navigator_state(std::vector<planet_record> planets, int32_t (*read_clock)()) {
    if (planets.size() != static_cast<size_t>(PLANET_COUNT)) {
        throw std::invalid_argument("solar-navigator: the navigator needs exactly 8 planets");
    }
    navigator_state state;
    state.planets = std::move(planets);
    for (size_t i = 0; i < state.planets.size(); ++i) {
        state.planets[i].phase = static_cast<float>(i) * PHASE_STEP;
    }
    for (const planet_record& planet : state.planets) {
        state.planet_sprites.push_back(render_planet_sprite(planet, 0.0f));
    }
    state.sun = make_sun();
    state.sun_sprite = render_planet_sprite(state.sun, 0.0f);
    state.last_frame_ms = read_clock();
    return state;
}

int32_t monotonic_milliseconds() {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    const int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_start).count();
    const int64_t milliseconds = nanoseconds / 1000000;
    return static_cast<int32_t>(static_cast<uint32_t>(milliseconds));
}

float frame_seconds(int32_t now_ms, int32_t last_frame_ms) {
    // Unsigned subtraction gives the elapsed time modulo 2^32, also across a wrap of the low 32 bits.
    const uint32_t difference = static_cast<uint32_t>(now_ms) - static_cast<uint32_t>(last_frame_ms);
    const int32_t elapsed = static_cast<int32_t>(difference);
    float dt = static_cast<float>(elapsed) / 1000.0f;
    if (dt < 0.0f) {
        dt = 0.0f;
    } else if (dt > MAX_FRAME_SECONDS) {
        dt = MAX_FRAME_SECONDS;
    }
    return dt;
}

bool is_click(bool mouse_down, bool mouse_was_down) {
    return mouse_down && !mouse_was_down;
}

frame_decisions apply_frame_input(navigator_state& state, const frame_input& input, float dt) {
    frame_decisions decisions;
    decisions.click = is_click(input.mouse_down, state.mouse_was_down);
    decisions.paused_next = state.paused != input.space_pressed;
    if (input.home_pressed) {
        state.selected_index = -1;
        state.zoom_target = HOME_ZOOM;
    }
    if (input.up_held) {
        state.zoom_target += dt;
    }
    if (input.down_held) {
        state.zoom_target -= dt;
    }
    if (state.zoom_target < MIN_ZOOM_TARGET) {
        state.zoom_target = MIN_ZOOM_TARGET;
    } else if (state.zoom_target > MAX_ZOOM_TARGET) {
        state.zoom_target = MAX_ZOOM_TARGET;
    }
    for (int32_t i = 0; i < PLANET_COUNT; ++i) {
        if (decisions.click && input.over_button[static_cast<size_t>(i)]) {
            state.selected_index = i;
            state.zoom_target = SELECTED_ZOOM;
        }
    }
    decisions.orbit_next = state.orbit_mode != input.time_scale_pressed;
    return decisions;
}

void advance_simulated_clock(navigator_state& state, const frame_decisions& decisions, float dt) {
    if (decisions.paused_next) {
        return;
    }
    const float days_per_second =
        decisions.orbit_next ? ORBIT_MODE_DAYS_PER_SECOND : ROTATION_STUDY_DAYS_PER_SECOND;
    // A plain float sum would round every step to the spacing of the day count and, once a step is below
    // half of it (32768 days in rotation study, after about 84 hours of frames), stop the clock for good.
    // The part of each sum that rounding drops is carried into the next step (compensated summation), so
    // the clock keeps its rate however long it runs; until something is dropped it is the plain sum.
    const float step = days_per_second * dt - state.sim_days_carry;
    const float days = state.sim_days + step;
    state.sim_days_carry = (days - state.sim_days) - step;
    state.sim_days = days;
    state.sim_years = state.sim_days / DAYS_PER_YEAR;
}

void render_planet_sprites(navigator_state& state) {
    for (size_t i = 0; i < state.planet_sprites.size() && i < state.planets.size(); ++i) {
        state.planet_sprites[i] = render_planet_sprite(state.planets[i], state.sim_days);
    }
}

void move_camera(navigator_state& state, float dt) {
    float focus_x = 0.0f;
    float focus_y = 0.0f;
    if (state.selected_index >= 0 && static_cast<size_t>(state.selected_index) < state.planets.size()) {
        const planet_record& planet = state.planets[static_cast<size_t>(state.selected_index)];
        focus_x = compute_planet_x(planet, state.sim_years);
        focus_y = compute_planet_y(planet, state.sim_years);
    }
    float share = CAMERA_RATE * dt;
    if (share > 1.0f) {
        share = 1.0f;
    }
    // All three steps come from the values before this frame's move.
    const float step_x = (focus_x - state.camera_x) * share;
    const float step_zoom = (state.zoom_target - state.zoom) * share;
    const float step_y = (focus_y - state.camera_y) * share;
    state.camera_x += step_x;
    state.zoom += step_zoom;
    state.camera_y += step_y;
}

void select_planet_by_disk(navigator_state& state, int32_t index) {
    state.selected_index = index;
    state.zoom_target = SELECTED_ZOOM;
}

void finish_frame(navigator_state& state, bool mouse_down, int32_t now_ms, const frame_decisions& decisions) {
    state.mouse_was_down = mouse_down;
    state.last_frame_ms = now_ms;
    state.paused = decisions.paused_next;
    state.orbit_mode = decisions.orbit_next;
}

} // namespace vuro

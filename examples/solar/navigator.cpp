/*
 * Drives the solar navigator's window. run_navigator opens the window, loops over frames until the
 * primary window closes or Escape is pressed, then closes every registered window. Each frame
 * pumps messages first, then reads input, applies it, advances the simulated clock, renders the
 * sprites, moves the camera and draws, in that order. The loop sleeps and calls finish_frame only
 * for a frame that did not leave, so a leaving frame is never finished.
 */
#include "examples/solar/navigator.h"

#include "canvas/input.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "examples/solar/scene_layout.h"
#include "foundation/runtime_exception.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vuro {
namespace {

// The leave test at the top of a frame: after pumping, the primary window must still be registered,
// open and hold a window handle.
bool primary_window_is_open() {
    window_runtime_state& runtime = get_window_runtime_state();
    // Pumping comes first, so a close handled in this pump ends the loop on this very frame.
    PumpMessages();
    const window_record* record = find_window_record(runtime.primary_window_id);
    return record != nullptr && record->alive && record->window != nullptr;
}

// The input queries in the order the frame makes them. The buttons' rectangles are asked about only in
// a click frame.
frame_input read_frame_input(bool mouse_was_down) {
    frame_input input;
    // Whether this frame is a click depends on the left button state here and on the previous
    // frame's state kept in navigator_state.
    input.mouse_down = MouseDown("LEFT");
    const bool click = is_click(input.mouse_down, mouse_was_down);
    input.space_pressed = KeyPressed("SPACE");
    input.home_pressed = KeyPressed("R");
    input.up_held = KeyDown("UP");
    input.down_held = KeyDown("DOWN");
    if (click) {
        for (int32_t i = 0; i < BUTTON_COUNT; ++i) {
            const screen_rect rect = button_rect(i);
            input.over_button[static_cast<size_t>(i)] =
                MouseInRect(static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                            static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height));
        }
    }
    input.time_scale_pressed = KeyPressed("T");
    return input;
}

void render_sprites_measured(navigator_state& state, frame_profile* profile) {
    if (profile == nullptr) {
        render_planet_sprites(state);
        return;
    }
    // steady_clock is monotonic, so changes to the wall clock cannot distort the measured
    // duration.
    const auto start = std::chrono::steady_clock::now();
    render_planet_sprites(state);
    const auto end = std::chrono::steady_clock::now();
    profile->sprite_nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

} // namespace

frame_outcome run_navigator_frame(navigator_state& state, frame_profile* profile) {
    frame_outcome outcome;
    if (!primary_window_is_open()) {
        outcome.leave = true;
        return outcome;
    }
    // The time is read after pumping, so the time spent handling messages counts toward this
    // frame's dt.
    outcome.now_ms = monotonic_milliseconds();
    const float dt = frame_seconds(outcome.now_ms, state.last_frame_ms);
    const frame_input input = read_frame_input(state.mouse_was_down);
    outcome.mouse_down = input.mouse_down;
    outcome.decisions = apply_frame_input(state, input, dt);
    advance_simulated_clock(state, outcome.decisions, dt);
    render_sprites_measured(state, profile);
    move_camera(state, dt);
    draw_navigator_frame(state, outcome.decisions.orbit_next, outcome.decisions.click);
    // Escape is checked after drawing, so the frame that sees it is still drawn in full.
    outcome.leave = KeyPressed("ESCAPE");
    return outcome;
}

void close_all_windows() {
    window_runtime_state& runtime = get_window_runtime_state();
    // The ids are collected before closing, so the map is not iterated while CloseWindow works on
    // it, and they are sorted so the windows close lowest id first.
    std::vector<int32_t> ids;
    ids.reserve(runtime.registry.size());
    for (const auto& entry : runtime.registry) {
        ids.push_back(entry.first);
    }
    std::sort(ids.begin(), ids.end());
    for (const int32_t id : ids) {
        CloseWindow(id);
    }
    // Both ids are reset only after every window has been closed.
    runtime.primary_window_id = 0;
    runtime.active_window_id = 0;
}

void run_navigator_loop(navigator_state& state) {
    for (;;) {
        const frame_outcome outcome = run_navigator_frame(state);
        if (outcome.leave) {
            return;
        }
        // The sleep comes between drawing and finish_frame, so finish_frame runs with the now_ms
        // taken before the sleep.
        sleep_cancellable(FRAME_SLEEP_MS);
        finish_frame(state, outcome.mouse_down, outcome.now_ms, outcome.decisions);
    }
}

int run_navigator(std::vector<planet_record> planets) {
    navigator_state state = start_navigator_state(std::move(planets));
    // If OpenWindow throws, neither the loop nor close_all_windows runs, and the exception leaves
    // run_navigator.
    OpenWindow(NAVIGATOR_WINDOW_TITLE, NAVIGATOR_WIDTH, NAVIGATOR_HEIGHT);
    run_navigator_loop(state);
    close_all_windows();
    return 0;
}

} // namespace vuro

/*
 * Tests the navigator's per-frame state functions, which each take the shared `navigator_state`.
 * `start_navigator_state` builds that state from exactly eight planets and renders their sprites
 * at day 0. Each frame, `frame_seconds` turns two 32-bit millisecond readings into a clamped step.
 * `apply_frame_input` then changes selection and zoom target at once, but only returns the pause
 * and orbit toggles in `frame_decisions`. `advance_simulated_clock` and `move_camera` use the step
 * and those decisions. `finish_frame` commits the toggles, the mouse state and the time, so the
 * next frame's click and toggle logic compares against it.
 */
#include "examples/solar/navigator_state.h"

#include "examples/solar/sprite_renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace vuro {
namespace {

// Compares pixel contents through the `pixels` pointer, so two separately rendered buffers with
// equal pixels match; where identity matters, the pointers themselves are compared instead.
bool same_pixels(const pixel_buffer& a, const pixel_buffer& b) {
    return *a.pixels == *b.pixels;
}

// A state as it stands after the navigator's start, without rendering sprites for every test.
navigator_state fresh_state() {
    navigator_state state;
    state.planets = make_solar_planets();
    // Gives each planet the same phase the start test expects, i * 0.8: 0, 0.8, 1.6 and so on. The
    // sprites are left empty, since only the sprite test needs them.
    for (size_t i = 0; i < state.planets.size(); ++i) {
        state.planets[i].phase = static_cast<float>(i) * 0.8f;
    }
    return state;
}

// Mouse down over one button; with a fresh state `mouse_was_down` is false, so this frame reads as
// a click. The index is cast to size_t, so it must be a valid button index and not negative.
frame_input click_on_button(int32_t index) {
    frame_input input;
    input.mouse_down = true;
    input.over_button[static_cast<size_t>(index)] = true;
    return input;
}

TEST(NavigatorStart, PreparesPlanetsSpritesAndStartValues) {
    // The lambda stands in for the millisecond clock; -123 shows that `last_frame_ms` is stored as
    // read, with no adjustment.
    const navigator_state state = start_navigator_state(make_solar_planets(), [] { return int32_t{-123}; });
    ASSERT_EQ(state.planets.size(), 8u);
    ASSERT_EQ(state.planet_sprites.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(state.planets[i].phase, static_cast<float>(i) * 0.8f) << i;
        EXPECT_TRUE(same_pixels(state.planet_sprites[i], render_planet_sprite(state.planets[i], 0.0f))) << i;
    }
    EXPECT_EQ(state.sun.name, "Sun");
    EXPECT_EQ(state.sun.size, 45);
    EXPECT_TRUE(same_pixels(state.sun_sprite, render_planet_sprite(make_sun(), 0.0f)));
    EXPECT_EQ(state.selected_index, -1);
    EXPECT_EQ(state.zoom, 0.8f);
    EXPECT_EQ(state.zoom_target, 0.8f);
    EXPECT_EQ(state.camera_x, 0.0f);
    EXPECT_EQ(state.camera_y, 0.0f);
    EXPECT_EQ(state.sim_days, 0.0f);
    EXPECT_EQ(state.sim_years, 0.0f);
    EXPECT_FALSE(state.paused);
    EXPECT_FALSE(state.orbit_mode);
    EXPECT_FALSE(state.mouse_was_down);
    EXPECT_EQ(state.last_frame_ms, -123);
}

// Seven planets throw, and so do nine (seven plus two suns), so the check is for exactly eight and
// not for a minimum.
TEST(NavigatorStart, RefusesAnythingButEightPlanets) {
    std::vector<planet_record> planets = make_solar_planets();
    planets.pop_back();
    EXPECT_THROW(start_navigator_state(planets), std::invalid_argument);
    planets.push_back(make_sun());
    planets.push_back(make_sun());
    EXPECT_THROW(start_navigator_state(planets), std::invalid_argument);
}

// Differences are taken modulo 2^32 and then read as signed. For example, (min + 5) - (max - 4)
// wraps to 10 ms, giving 0.01 s. A gap of exactly 2^31 reads as negative and gives 0, while max -
// 0 is clamped to 0.05.
TEST(NavigatorClock, TakesElapsedTimeAcrossTheWrapAndClampsIt) {
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    const struct {
        int32_t now, last;
        float dt;
    } rows[] = {
        {1016, 1000, 0.016f},
        {1000, 1000, 0.0f},
        {1050, 1000, 0.05f},
        {1200, 1000, 0.05f},       // a slow frame advances at most 0.05 s
        {990, 1000, 0.0f},         // a clock that ran backwards gives 0
        {min + 5, max - 4, 0.01f}, // the signed low word wraps from 2^31 - 1 to -2^31
        {3, -7, 0.01f},            // the unsigned low word wraps from 2^32 - 1 to 0
        {min, 0, 0.0f},            // 2^31 ms apart reads as negative
        {max, 0, 0.05f},
    };
    // Exact equality means that 16 ms must give the same float as the literal 0.016f.
    for (const auto& row : rows) {
        EXPECT_EQ(frame_seconds(row.now, row.last), row.dt) << row.now << " - " << row.last;
    }
}

// The low 32 bits of the steady clock's nanoseconds / 1,000,000, truncated.
uint32_t steady_milliseconds_low_word(std::chrono::steady_clock::time_point at) {
    // The division truncates toward zero, and the cast keeps only the low 32 bits, matching a
    // 32-bit millisecond counter.
    const int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return static_cast<uint32_t>(nanoseconds / 1000000);
}

// Passes only if `monotonic_milliseconds` reads the same steady clock, with the same truncation,
// between the two bracketing reads.
TEST(NavigatorClock, ReadsTheMonotonicClockInMilliseconds) {
    const uint32_t before = steady_milliseconds_low_word(std::chrono::steady_clock::now());
    const uint32_t read = static_cast<uint32_t>(monotonic_milliseconds());
    const uint32_t after = steady_milliseconds_low_word(std::chrono::steady_clock::now());
    // Differences taken modulo 2^32 keep the bracket valid across a wrap of the low word.
    EXPECT_LE(read - before, after - before) << before << " <= " << read << " <= " << after;
}

// The first argument is the button now and the second is the previous frame; only the change from
// up to down is a click.
TEST(NavigatorInput, AClickIsTheFrameTheButtonGoesDown) {
    EXPECT_TRUE(is_click(true, false));
    EXPECT_FALSE(is_click(true, true));
    EXPECT_FALSE(is_click(false, false));
    EXPECT_FALSE(is_click(false, true));
}

// Selecting a planet sets the zoom target to 1.6. `finish_frame` with the button still down
// records `mouse_was_down`, so the next held frame is no click. The state is reset by hand to show
// that nothing changes on that frame.
TEST(NavigatorInput, HoldingTheButtonOverAPlanetButtonSelectsOnce) {
    navigator_state state = fresh_state();
    frame_decisions decisions = apply_frame_input(state, click_on_button(3), 0.016f);
    EXPECT_TRUE(decisions.click);
    EXPECT_EQ(state.selected_index, 3);
    EXPECT_EQ(state.zoom_target, 1.6f);
    finish_frame(state, true, 16, decisions);

    state.zoom_target = 2.0f;
    state.selected_index = -1;
    decisions = apply_frame_input(state, click_on_button(3), 0.016f);
    EXPECT_FALSE(decisions.click);
    EXPECT_EQ(state.selected_index, -1);
    EXPECT_EQ(state.zoom_target, 2.0f);
}

// Home clears the selection and sets the zoom target back to the start value of 0.8. A button
// clicked in the same frame still selects, so the button is handled after home.
TEST(NavigatorInput, HomeSelectsNothingUnlessAButtonIsClickedInTheSameFrame) {
    navigator_state state = fresh_state();
    state.selected_index = 4;
    state.zoom_target = 2.5f;
    frame_input home;
    home.home_pressed = true;
    apply_frame_input(state, home, 0.016f);
    EXPECT_EQ(state.selected_index, -1);
    EXPECT_EQ(state.zoom_target, 0.8f);

    state.selected_index = 4;
    frame_input home_and_button = click_on_button(6);
    home_and_button.home_pressed = true;
    apply_frame_input(state, home_and_button, 0.016f);
    EXPECT_EQ(state.selected_index, 6);
    EXPECT_EQ(state.zoom_target, 1.6f);
}

// `select_planet_by_disk` runs after `apply_frame_input` and simply overrides the button's choice,
// with the same 1.6 zoom target.
TEST(NavigatorInput, ADiskClickLaterInTheFrameWinsOverTheButton) {
    navigator_state state = fresh_state();
    apply_frame_input(state, click_on_button(1), 0.016f);
    EXPECT_EQ(state.selected_index, 1);
    select_planet_by_disk(state, 5);
    EXPECT_EQ(state.selected_index, 5);
    EXPECT_EQ(state.zoom_target, 1.6f);
}

// One unit per second: 100 frames of 0.05 s is 5 s, which from 0.8 overshoots, so the target stops
// at 3.0; going down from 3.0 it stops at 0.4. Exact equalities show the step is target + dt, and
// with both keys the step is added first and then subtracted.
TEST(NavigatorInput, ZoomKeysMoveTheTargetByDtWithinItsLimits) {
    navigator_state state = fresh_state();
    frame_input up;
    up.up_held = true;
    for (int frame = 0; frame < 100; ++frame) { // 5 seconds at 0.05 s
        apply_frame_input(state, up, 0.05f);
    }
    EXPECT_EQ(state.zoom_target, 3.0f);

    frame_input down;
    down.down_held = true;
    for (int frame = 0; frame < 100; ++frame) {
        apply_frame_input(state, down, 0.05f);
    }
    EXPECT_EQ(state.zoom_target, 0.4f);

    state.zoom_target = 1.0f;
    apply_frame_input(state, up, 0.03f);
    EXPECT_EQ(state.zoom_target, 1.0f + 0.03f);
    frame_input both;
    both.up_held = true;
    both.down_held = true;
    state.zoom_target = 1.0f;
    apply_frame_input(state, both, 0.03f);
    EXPECT_EQ(state.zoom_target, (1.0f + 0.03f) - 0.03f);
}

// Starting from 3.0 with up held, the result is exactly 1.6, so no zoom-key step lands after the
// button's target.
TEST(NavigatorInput, ZoomKeysCannotUndoAButtonsZoomInTheSameFrame) {
    navigator_state state = fresh_state();
    state.zoom_target = 3.0f;
    frame_input input = click_on_button(0);
    input.up_held = true;
    apply_frame_input(state, input, 0.05f);
    EXPECT_EQ(state.zoom_target, 1.6f);
}

// Each toggle is the old value XOR the key: paused with no space stays paused, and paused with
// space unpauses. The same holds for T and orbit mode.
TEST(NavigatorInput, SpaceAndTToggleAgainstThePreviousFrame) {
    const struct {
        bool paused, space, orbit_mode, t;
        bool paused_next, orbit_next;
    } rows[] = {
        {false, false, false, false, false, false}, {false, true, false, false, true, false},
        {true, true, false, false, false, false},   {true, false, false, false, true, false},
        {false, false, false, true, false, true},   {false, false, true, true, false, false},
        {true, true, true, true, false, false},
    };
    for (const auto& row : rows) {
        navigator_state state = fresh_state();
        state.paused = row.paused;
        state.orbit_mode = row.orbit_mode;
        frame_input input;
        input.space_pressed = row.space;
        input.time_scale_pressed = row.t;
        const frame_decisions decisions = apply_frame_input(state, input, 0.016f);
        EXPECT_EQ(decisions.paused_next, row.paused_next);
        EXPECT_EQ(decisions.orbit_next, row.orbit_next);
        EXPECT_EQ(state.paused, row.paused); // the state keeps the old values until the frame ends
        EXPECT_EQ(state.orbit_mode, row.orbit_mode);
    }
}

// Decisions are {click, paused_next, orbit_next}. The clock uses this frame's next values, not
// `state.paused`. The rate is 0.1 days per second, or 10 in orbit mode, and years are days /
// 365.25.
TEST(NavigatorSimulatedClock, AdvancesByTheTimeScaleOfThisFrameUnlessPaused) {
    navigator_state state = fresh_state();
    advance_simulated_clock(state, {false, false, false}, 0.05f);
    EXPECT_EQ(state.sim_days, 0.1f * 0.05f);
    EXPECT_EQ(state.sim_years, (0.1f * 0.05f) / 365.25f);

    state.sim_days = 100.0f;
    state.sim_years = 7.0f; // only recomputed when the clock advances
    // `paused_next` is true, so neither day nor year moves, even though the orbit mode is set.
    advance_simulated_clock(state, {false, true, true}, 0.05f);
    EXPECT_EQ(state.sim_days, 100.0f);
    EXPECT_EQ(state.sim_years, 7.0f);

    // Orbit mode at 0.05 s adds 10 * 0.05 = 0.5 days.
    advance_simulated_clock(state, {false, false, true}, 0.05f);
    EXPECT_EQ(state.sim_days, 100.0f + 10.0f * 0.05f);
    EXPECT_EQ(state.sim_years, (100.0f + 10.0f * 0.05f) / 365.25f);
}

TEST(NavigatorSimulatedClock, ASlowFrameAdvancesAtMostFiftyMilliseconds) {
    navigator_state state = fresh_state();
    // 200 ms clamps to 0.05 s, so the clock adds 0.1 * 0.05 = 0.005 days here and 0.5 days in
    // orbit mode below.
    advance_simulated_clock(state, {false, false, false}, frame_seconds(200, 0));
    EXPECT_EQ(state.sim_days, 0.1f * 0.05f);
    EXPECT_FLOAT_EQ(state.sim_days, 0.005f);
    state.sim_days = 0.0f;
    advance_simulated_clock(state, {false, false, true}, frame_seconds(200, 0));
    EXPECT_EQ(state.sim_days, 0.5f);
}

// A long run: at these day counts one frame's step is below half the float spacing (the plain sum
// stops) or near it (the plain sum rounds every step to a whole spacing). The clock must still advance
// by the sum of its steps, to within one spacing of the day count.
TEST(NavigatorSimulatedClock, KeepsItsRateInLongRuns) {
    struct row {
        float start_days;
        bool orbit_mode;
        float dt;
        int frames;
    };
    const row rows[] = {
        {32768.0f, false, 0.017f, 20000},   // rotation study after about 84 hours of 17 ms frames
        {16384.0f, false, 0.017f, 20000},   // each step of 0.0017 days would be rounded up to 0.00195
        {4194304.0f, true, 0.017f, 20000},  // orbit mode after about 108 hours
        {0.0f, false, 0.016f, 200000},      // from the start, close to an hour of frames
    };
    // At 32768 days the float spacing is 2^-8, about 0.0039, and a step of 0.0017 is below half of
    // it. At 16384 the spacing is about 0.00195, so the step rounds to a whole spacing. At 2^22
    // the spacing is 0.5, and the orbit-mode step of 0.17 is below 0.25. The expected value is
    // summed in double and allowed one spacing at the final day count.
    for (const row& r : rows) {
        navigator_state state = fresh_state();
        state.sim_days = r.start_days;
        const frame_decisions running{false, false, r.orbit_mode};
        for (int frame = 0; frame < r.frames; ++frame) {
            advance_simulated_clock(state, running, r.dt);
        }
        const float step = (r.orbit_mode ? 10.0f : 0.1f) * r.dt;
        const double expected = double(r.start_days) + double(r.frames) * double(step);
        const double spacing =
            double(std::nextafter(state.sim_days, std::numeric_limits<float>::infinity())) - double(state.sim_days);
        EXPECT_LE(std::fabs(double(state.sim_days) - expected), spacing)
            << "from " << r.start_days << " days: " << state.sim_days << " instead of " << expected;
        // Years must equal the float division of the final days exactly.
        EXPECT_EQ(state.sim_years, state.sim_days / 365.25f) << r.start_days;
    }
}

TEST(NavigatorSprites, FollowTheSimulatedDayAndLeaveTheSunAlone) {
    // Uses the full start so that sprites exist. `render_planet_sprites` redraws each planet at
    // `sim_days`, and the sun's pixel pointer stays the same object.
    navigator_state state = start_navigator_state(make_solar_planets());
    const pixel_buffer sun = state.sun_sprite;
    const pixel_buffer earth_before = state.planet_sprites[2];
    state.sim_days = 0.25f;
    render_planet_sprites(state);
    EXPECT_TRUE(same_pixels(state.planet_sprites[2], render_planet_sprite(state.planets[2], 0.25f)));
    EXPECT_FALSE(same_pixels(state.planet_sprites[2], earth_before));
    EXPECT_EQ(state.sun_sprite.pixels, sun.pixels);
}

// Each move closes 5 * dt of the gap: at dt 0.05 the share is 0.25. The focus comes from the
// selected planet at `sim_years`, and zoom goes from 0.8 toward 1.6, reaching exactly 0.8 + 0.8 *
// 0.25 = 1.0.
TEST(NavigatorCamera, ClosesAShareOfFiveDtFromTheValuesBeforeTheMove) {
    navigator_state state = fresh_state();
    state.selected_index = 2;
    state.zoom_target = 1.6f;
    state.sim_years = 0.1f;
    state.camera_x = 10.0f;
    state.camera_y = -4.0f;
    const float fx = compute_planet_x(state.planets[2], 0.1f);
    const float fy = compute_planet_y(state.planets[2], 0.1f);
    move_camera(state, 0.05f);
    EXPECT_EQ(state.camera_x, 10.0f + (fx - 10.0f) * (5.0f * 0.05f));
    EXPECT_EQ(state.camera_y, -4.0f + (fy - -4.0f) * (5.0f * 0.05f));
    EXPECT_EQ(state.zoom, 0.8f + (1.6f - 0.8f) * (5.0f * 0.05f));
}

// With no selection the targets are (0, 0) and zoom 0.8. At dt 0 nothing moves. At dt 0.04 the
// share is 0.2, so x goes from 40 to 32. With steps from `frame_seconds`, the share is at most
// 0.25 and so never overshoots.
TEST(NavigatorCamera, ReturnsHomeWithoutASelectionAndStandsStillAtZeroDt) {
    navigator_state state = fresh_state();
    state.camera_x = 40.0f;
    state.camera_y = 20.0f;
    state.zoom = 2.0f;
    move_camera(state, 0.0f);
    EXPECT_EQ(state.camera_x, 40.0f);
    EXPECT_EQ(state.zoom, 2.0f);
    move_camera(state, 0.04f);
    const float share = 5.0f * 0.04f;
    EXPECT_EQ(state.camera_x, 40.0f + (0.0f - 40.0f) * share);
    EXPECT_EQ(state.camera_y, 20.0f + (0.0f - 20.0f) * share);
    EXPECT_EQ(state.zoom, 2.0f + (0.8f - 2.0f) * share);
    for (int frame = 0; frame < 200; ++frame) {
        move_camera(state, 0.05f);
    }
    EXPECT_NEAR(state.camera_x, 0.0f, 1e-3f);
    EXPECT_NEAR(state.camera_y, 0.0f, 1e-3f);
    EXPECT_NEAR(state.zoom, 0.8f, 1e-5f);
}

// The planet moves 0.001 years each frame, so the camera never quite reaches it and only a bound
// on the lag is checked.
TEST(NavigatorCamera, FollowsTheSelectedPlanetAsItMoves) {
    navigator_state state = fresh_state();
    state.selected_index = 3;
    for (int frame = 0; frame < 200; ++frame) {
        state.sim_years += 0.001f;
        move_camera(state, 0.05f);
    }
    // The focus keeps moving, so the camera trails it by a few pixels at most.
    EXPECT_NEAR(state.camera_x, compute_planet_x(state.planets[3], state.sim_years), 5.0f);
    EXPECT_NEAR(state.camera_y, compute_planet_y(state.planets[3], state.sim_years), 5.0f);
}

// Index 0 (Mercury) is a selection like any other: the first step heads for it.
TEST(NavigatorCamera, HeadsForMercuryWhenItIsSelected) {
    // From a camera at the origin, one step gives exactly the focus times 0.25; a non-zero result
    // shows that index 0 is not treated as "no selection".
    navigator_state state = fresh_state();
    state.selected_index = 0;
    state.sim_years = 0.1f;
    move_camera(state, 0.05f);
    const float share = 5.0f * 0.05f;
    EXPECT_EQ(state.camera_x, compute_planet_x(state.planets[0], 0.1f) * share);
    EXPECT_EQ(state.camera_y, compute_planet_y(state.planets[0], 0.1f) * share);
    EXPECT_NE(state.camera_x, 0.0f);
}

// `finish_frame(state, mouse_down, now_ms, decisions)` stores the button, stores the time and
// copies both toggles into the state.
TEST(NavigatorFrame, FinishingAFrameRemembersButtonTimeAndToggles) {
    navigator_state state = fresh_state();
    finish_frame(state, true, 4242, {true, true, true});
    EXPECT_TRUE(state.mouse_was_down);
    EXPECT_EQ(state.last_frame_ms, 4242);
    EXPECT_TRUE(state.paused);
    EXPECT_TRUE(state.orbit_mode);
}

} // namespace
} // namespace vuro

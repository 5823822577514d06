// The navigator's frame and loop on SDL's offscreen driver, with input from the platform's test
// interface and pixels read back from the window's framebuffer. CTest runs every case in a process of
// its own.

#include "examples/solar/navigator.h"

#include "canvas/drawing.h"
#include "canvas/text.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "examples/solar/scene_layout.h"
#include "foundation/runtime_exception.h"
#include "platform/test_interface.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vuro {
namespace {

namespace test = platform::test;

struct rgb {
    int red, green, blue;
};

rgb colour_of(uint32_t pixel) {
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

// Colours go through the sRGB decoding and the framebuffer's encoding; allow one step of rounding.
void expect_colour(uint32_t pixel, const rgb_colour& expected, const std::string& where) {
    const rgb got = colour_of(pixel);
    EXPECT_NEAR(got.red, expected.red, 1) << where;
    EXPECT_NEAR(got.green, expected.green, 1) << where;
    EXPECT_NEAR(got.blue, expected.blue, 1) << where;
}

class navigator_loop_test : public ::testing::Test {
  protected:
    void SetUp() override {
        test::clear_faults();
        state_ = start_navigator_state(make_solar_planets());
        OpenWindow(NAVIGATOR_WINDOW_TITLE, NAVIGATOR_WIDTH, NAVIGATOR_HEIGHT);
        record_ = find_window_record(get_window_runtime_state().primary_window_id);
        ASSERT_NE(record_, nullptr);
        test::activate_window(record_->window);
        drain();
    }

    void TearDown() override {
        test::clear_faults();
        close_all_windows();
    }

    static void drain() {
        do {
            PumpMessages();
        } while (test::queued_message_count() > 0);
    }

    static int64_t presented_frames() { return frame_statistics_words().presented_frame_count.load(); }

    // The camera rests on the Sun at this zoom, and the frame clock starts now, so that the next frame's
    // dt is about 0: the camera stays put and the planets stay where they are at day 0.
    void hold_view(float zoom) {
        state_.zoom = zoom;
        state_.zoom_target = zoom;
        state_.camera_x = 0.0f;
        state_.camera_y = 0.0f;
        // A frame clock a minute ahead gives the next frame no time at all, however late it runs.
        state_.last_frame_ms = int32_t(uint32_t(monotonic_milliseconds()) + 60000u);
    }

    screen_rect planet_square(int32_t index, float zoom) const {
        return disk_square(
            planet_disk(state_.planets[static_cast<size_t>(index)], state_.sim_years, {0.0f, 0.0f, zoom}));
    }

    void press_left_button_at(int x, int y) const {
        test::mouse_move(window(), x, y);
        test::mouse_button(window(), platform::VK_LBUTTON, true, x, y);
    }

    // Which pixels of the information panel's heading line are in the heading colour. Headings are drawn
    // from one-bit glyphs, so a glyph's pixels are exactly that colour whatever lies behind them.
    std::vector<bool> panel_heading_pixels() const {
        std::vector<bool> inked;
        for (uint32_t p : test::read_pixels(window(), 34, 166, 200, 36)) {
            const rgb c = colour_of(p);
            inked.push_back(std::abs(c.red - 221) <= 1 && std::abs(c.green - 233) <= 1 &&
                            std::abs(c.blue - 230) <= 1);
        }
        return inked;
    }

    platform::HWND window() const { return record_->window; }

    uint32_t pixel(int x, int y) const { return test::read_pixel(record_->window, x, y); }

    navigator_state state_;
    window_record* record_ = nullptr;
};

TEST_F(navigator_loop_test, LeavesBeforeDrawingWhenTheWindowWasClosed) {
    const int64_t before = presented_frames();
    test::request_close(window());
    run_navigator_loop(state_);
    EXPECT_EQ(presented_frames(), before);
    EXPECT_FALSE(record_->alive);
}

TEST_F(navigator_loop_test, EscapeEndsTheLoopAfterItsFrameWasPresented) {
    const int64_t before = presented_frames();
    test::key_down(window(), platform::VK_ESCAPE);
    test::key_up(window(), platform::VK_ESCAPE);
    run_navigator_loop(state_);
    EXPECT_EQ(presented_frames(), before + 1);
    EXPECT_TRUE(record_->alive);
}

// The pump at the top of the frame takes 32 messages; the close request behind them is handled by the
// pump inside KeyPressed("SPACE"), so the frame's BeginFrame finds the window closed and throws. Nothing
// is presented and the failure leaves the loop.
TEST_F(navigator_loop_test, ACloseHandledInTheMiddleOfAFrameThrowsFromTheNextCanvasCall) {
    for (int i = 0; i < 40; ++i) {
        test::post(window(), platform::WM_NULL, 0, 0);
    }
    test::post(window(), platform::WM_CLOSE, 0, 0);
    const int64_t before = presented_frames();
    try {
        run_navigator_loop(state_);
        ADD_FAILURE() << "the loop ended without the frame's failure";
    } catch (const qorn_runtime_exception& failure) {
        EXPECT_STREQ(failure.what(), "window.canvas: window/canvas runtime window is not open for BeginFrame");
    }
    EXPECT_EQ(presented_frames(), before);
    EXPECT_FALSE(record_->alive);
}

TEST_F(navigator_loop_test, AFailureWithTheWindowStillOpenPropagates) {
    const platform::HGLRC context = record_->gl_context;
    record_->gl_context = nullptr; // the window is alive but cannot be drawn to
    try {
        run_navigator_loop(state_);
        ADD_FAILURE() << "the loop ended without the failure";
    } catch (const qorn_runtime_exception& failure) {
        EXPECT_STREQ(failure.what(),
                     "window.canvas: window/canvas runtime window is not open for BeginFrame");
    }
    record_->gl_context = context;
}

TEST_F(navigator_loop_test, FirstFrameShowsTheBackgroundStarsAndButtons) {
    const frame_outcome outcome = run_navigator_frame(state_);
    EXPECT_FALSE(outcome.leave);
    expect_colour(pixel(5, 5), {17, 27, 34}, "background");
    const screen_rect star = star_rect(0);
    expect_colour(pixel(static_cast<int>(star.x), static_cast<int>(star.y)), STAR_COLOUR, "star 0");
    for (int32_t i = 0; i < BUTTON_COUNT; ++i) {
        const screen_rect button = button_rect(i);
        expect_colour(pixel(static_cast<int>(button.x + 5), static_cast<int>(button.y + 22)), BUTTON_COLOUR,
                      "button " + std::to_string(i));
    }
    // The Sun sits at the scene centre, opaque.
    EXPECT_NE(colour_of(pixel(500, 378)).red, 17);
}

// The header and the help line carry their own words: with the scene moved far out of the window, the
// pixels in the text colours of each line are those of the text drawn by hand.
TEST_F(navigator_loop_test, TheHeaderAndHelpLinesShowTheirOwnWords) {
    struct text_line {
        const char* name;
        int top;
        int height;
        rgb colour;
    };
    const rgb caption{139, 169, 169};
    const rgb heading{221, 233, 230};
    const text_line lines[] = {{"header caption", 20, 28, caption},
                               {"title", 52, 52, heading},
                               {"subtitle", 106, 28, caption},
                               {"help line", 584, 22, caption}};
    const auto inked = [this](const text_line& line) {
        std::vector<bool> mask;
        for (uint32_t p : test::read_pixels(window(), 0, line.top, 1000, line.height)) {
            const rgb c = colour_of(p);
            mask.push_back(std::abs(c.red - line.colour.red) <= 1 &&
                           std::abs(c.green - line.colour.green) <= 1 &&
                           std::abs(c.blue - line.colour.blue) <= 1);
        }
        return mask;
    };
    hold_view(0.8f);
    state_.camera_x = 100000.0f;
    run_navigator_frame(state_);
    std::vector<std::vector<bool>> shown;
    for (const text_line& line : lines) {
        shown.push_back(inked(line));
    }

    BeginFrame("", "");
    DrawRectRgba(0, 0, 1000, 150, 17, 27, 34);
    DrawCaption("VURO / OPEN SOURCE PLAYGROUND", 34, 25);
    DrawHeading("Vandrel", 34, 57, 210);
    DrawCaption("A hand-shaped feeling, a smooth camera, and eight places to wander.", 36, 111);
    DrawCaption(
        "Up + Down zoom / Space pause / R home / T time scale / view from north / distances compressed", 32,
        589);
    for (size_t i = 0; i < std::size(lines); ++i) {
        const std::vector<bool> expected = inked(lines[i]);
        EXPECT_GT(std::count(expected.begin(), expected.end(), true), 100) << lines[i].name;
        EXPECT_TRUE(shown[i] == expected) << lines[i].name;
    }
    EndFrame();
}

TEST_F(navigator_loop_test, AClickOnAButtonSelectsItsPlanetInTheSameFrame) {
    const screen_rect earth = button_rect(2);
    const int x = static_cast<int>(earth.x + 5);
    const int y = static_cast<int>(earth.y + 22);
    test::mouse_move(window(), x, y);
    test::mouse_button(window(), platform::VK_LBUTTON, true, x, y);
    const frame_outcome outcome = run_navigator_frame(state_);
    EXPECT_TRUE(outcome.decisions.click);
    EXPECT_TRUE(outcome.mouse_down);
    EXPECT_EQ(state_.selected_index, 2);
    EXPECT_EQ(state_.zoom_target, 1.6f);
    expect_colour(pixel(x, y), {60, 128, 108}, "the selected button under the pointer");
    finish_frame(state_, outcome.mouse_down, outcome.now_ms, outcome.decisions);

    // Held down, the button selects nothing more.
    state_.selected_index = -1;
    const frame_outcome held = run_navigator_frame(state_);
    EXPECT_FALSE(held.decisions.click);
    EXPECT_EQ(state_.selected_index, -1);
}

// Automation tools and remote desktops deliver a press and its release together, between two frames.
TEST_F(navigator_loop_test, AClickShorterThanAFrameSelectsItsPlanetOnce) {
    const screen_rect mars = button_rect(3);
    const int x = static_cast<int>(mars.x + 5);
    const int y = static_cast<int>(mars.y + 22);
    test::set_clock(0); // however slow the frame, the press is polled within its 250 ms
    test::mouse_move(window(), x, y);
    test::mouse_button(window(), platform::VK_LBUTTON, true, x, y);
    test::mouse_button(window(), platform::VK_LBUTTON, false, x, y);
    const frame_outcome outcome = run_navigator_frame(state_);
    EXPECT_TRUE(outcome.decisions.click);
    EXPECT_EQ(state_.selected_index, 3);
    finish_frame(state_, outcome.mouse_down, outcome.now_ms, outcome.decisions);

    state_.selected_index = -1;
    const frame_outcome next = run_navigator_frame(state_);
    EXPECT_FALSE(next.mouse_down);
    EXPECT_EQ(state_.selected_index, -1);
    test::set_clock(std::nullopt);
}

// The disks are tested while they are drawn, before the buttons and the panel, so those already show the
// new selection in the same frame.
TEST_F(navigator_loop_test, AClickOnADiskSelectsItsPlanetBeforeTheButtonsAreDrawn) {
    const screen_disk jupiter = planet_disk(state_.planets[4], state_.sim_years, {0.0f, 0.0f, 0.8f});
    const int x = static_cast<int>(jupiter.centre.x);
    const int y = static_cast<int>(jupiter.centre.y);
    test::mouse_move(window(), x, y);
    test::mouse_button(window(), platform::VK_LBUTTON, true, x, y);
    run_navigator_frame(state_);
    EXPECT_EQ(state_.selected_index, 4);
    EXPECT_EQ(state_.zoom_target, 1.6f);
    const screen_rect button = button_rect(4);
    expect_colour(pixel(static_cast<int>(button.x + 5), static_cast<int>(button.y + 22)),
                  SELECTED_BUTTON_COLOUR, "Jupiter's button");
    // The panel's heading, Jupiter's name, is drawn in the heading colour at (34, 166).
    int heading_pixels = 0;
    for (uint32_t p : test::read_pixels(window(), 34, 166, 200, 36)) {
        const rgb c = colour_of(p);
        heading_pixels +=
            std::abs(c.red - 221) <= 1 && std::abs(c.green - 233) <= 1 && std::abs(c.blue - 230) <= 1;
    }
    EXPECT_GT(heading_pixels, 100);
}

bool contains(const screen_rect& rect, int64_t x, int64_t y, int64_t margin) {
    return x >= rect.x + margin && x < rect.x + rect.width - margin && y >= rect.y + margin &&
           y < rect.y + rect.height - margin;
}

// Disks are clipped to the scene band but their click squares are not: at zoom 1.4 Uranus's square
// reaches below the band, over the help line, where nothing of the disk is drawn.
TEST_F(navigator_loop_test, AClickOnTheClippedPartOfADiskSelectsItsPlanet) {
    constexpr int32_t uranus = 6;
    hold_view(1.4f);
    const screen_rect square = planet_square(uranus, 1.4f);
    const int64_t x = square.x + square.width / 2;
    const int64_t y = SCENE_BAND.y + SCENE_BAND.height + 9;
    ASSERT_TRUE(contains(square, x, y, 5)) << square.x << "," << square.y << " " << square.width;
    ASSERT_LT(y, button_rect(0).y) << "above the buttons";
    press_left_button_at(static_cast<int>(x), static_cast<int>(y));
    run_navigator_frame(state_);
    EXPECT_EQ(state_.selected_index, uranus);
    EXPECT_EQ(state_.zoom_target, 1.6f);
    expect_colour(pixel(static_cast<int>(x), static_cast<int>(y)), {17, 27, 34},
                  "background, the disk clipped");
}

// The buttons are tested in the input step and the disks later while they are drawn, so a click on both
// selects the disk's planet, and the buttons and the panel drawn after the disks show it.
TEST_F(navigator_loop_test, AClickOnADiskAndAButtonSelectsTheDisksPlanet) {
    constexpr int32_t uranus = 6;
    constexpr int32_t jupiter = 4;
    hold_view(1.4f);
    const screen_rect square = planet_square(uranus, 1.4f);
    const screen_rect button = button_rect(jupiter);
    const int64_t x =
        (std::max(square.x, button.x) + std::min(square.x + square.width, button.x + button.width)) / 2;
    const int64_t y =
        (std::max(square.y, button.y) + std::min(square.y + square.height, button.y + button.height)) / 2;
    ASSERT_TRUE(contains(square, x, y, 5));
    ASSERT_TRUE(contains(button, x, y, 5));
    press_left_button_at(static_cast<int>(x), static_cast<int>(y));
    const frame_outcome outcome = run_navigator_frame(state_);
    EXPECT_TRUE(outcome.decisions.click);
    EXPECT_EQ(state_.selected_index, uranus);
    EXPECT_EQ(state_.zoom_target, 1.6f);

    const screen_rect uranus_button = button_rect(uranus);
    expect_colour(pixel(static_cast<int>(uranus_button.x + 5), static_cast<int>(uranus_button.y + 22)),
                  SELECTED_BUTTON_COLOUR, "Uranus's button");
    expect_colour(pixel(static_cast<int>(button.x + 5), static_cast<int>(button.y + 22)),
                  {BUTTON_COLOUR.red + 12, BUTTON_COLOUR.green + 12, BUTTON_COLOUR.blue + 12},
                  "Jupiter's button, under the pointer but not selected");
    const std::vector<bool> shown = panel_heading_pixels();

    BeginFrame(FRAME_TITLE, FRAME_SUBTITLE);
    DrawHeading("Uranus", 34, 166, 145);
    EndFrame();
    const std::vector<bool> uranus_heading = panel_heading_pixels();
    ASSERT_NE(std::count(uranus_heading.begin(), uranus_heading.end(), true), 0);
    ASSERT_EQ(shown.size(), uranus_heading.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        differing += shown[i] != uranus_heading[i];
    }
    EXPECT_EQ(differing, 0u) << "pixels where the panel's heading differs from Uranus's name";
}

// Only the frame in which the button goes down selects a disk: a pointer merely over it, or a button
// already held in the previous frame, selects nothing.
TEST_F(navigator_loop_test, APointerOverADiskSelectsOnlyWhenTheButtonGoesDown) {
    hold_view(0.8f);
    const screen_disk jupiter = planet_disk(state_.planets[4], state_.sim_years, {0.0f, 0.0f, 0.8f});
    const int x = static_cast<int>(jupiter.centre.x);
    const int y = static_cast<int>(jupiter.centre.y);
    test::mouse_move(window(), x, y);
    run_navigator_frame(state_);
    EXPECT_EQ(state_.selected_index, -1);
    EXPECT_EQ(state_.zoom_target, 0.8f);

    state_.mouse_was_down = true;
    test::mouse_button(window(), platform::VK_LBUTTON, true, x, y);
    const frame_outcome held = run_navigator_frame(state_);
    EXPECT_TRUE(held.mouse_down);
    EXPECT_FALSE(held.decisions.click);
    EXPECT_EQ(state_.selected_index, -1);
    EXPECT_EQ(state_.zoom_target, 0.8f);
}

// Venus moved onto Mercury's orbit and phase: the click on their shared centre lies in both squares and
// selects the later planet.
TEST_F(navigator_loop_test, WhereTwoDiskSquaresOverlapTheLaterPlanetIsSelected) {
    hold_view(0.8f);
    state_.planets[1].orbit_distance = state_.planets[0].orbit_distance;
    state_.planets[1].orbital_period = state_.planets[0].orbital_period;
    state_.planets[1].phase = state_.planets[0].phase;
    const screen_disk mercury = planet_disk(state_.planets[0], state_.sim_years, {0.0f, 0.0f, 0.8f});
    ASSERT_EQ(planet_disk(state_.planets[1], state_.sim_years, {0.0f, 0.0f, 0.8f}).centre, mercury.centre);
    press_left_button_at(static_cast<int>(mercury.centre.x), static_cast<int>(mercury.centre.y));
    run_navigator_frame(state_);
    EXPECT_EQ(state_.selected_index, 1);
}

// The simulated clock moves before the camera: the camera heads for where the selected planet is at
// this frame's time.
TEST_F(navigator_loop_test, TheCameraHeadsForThePlanetAtThisFramesTime) {
    hold_view(0.8f);
    state_.selected_index = 2;
    state_.orbit_mode = true;
    // A frame a second after the last one counts as the longest frame, 0.05 s.
    state_.last_frame_ms = int32_t(uint32_t(monotonic_milliseconds()) - 1000u);
    run_navigator_frame(state_);
    EXPECT_EQ(state_.sim_days, 0.5f);
    ASSERT_EQ(state_.sim_years, 0.5f / 365.25f);
    const planet_record& earth = state_.planets[2];
    const float share = 5.0f * 0.05f;
    EXPECT_EQ(state_.camera_x, compute_planet_x(earth, state_.sim_years) * share);
    EXPECT_EQ(state_.camera_y, compute_planet_y(earth, state_.sim_years) * share);
    EXPECT_NE(state_.camera_x, compute_planet_x(earth, 0.0f) * share);
}

// Only Saturn wears a ring: its outer tip, right of the disk, is drawn in the ring's colour, while the
// same place beside Uranus stays dark.
TEST_F(navigator_loop_test, OnlySaturnIsDrawnWithARing) {
    hold_view(1.0f);
    run_navigator_frame(state_);
    const auto brightest_red_near_ring_tip = [this](int32_t index) {
        const screen_disk disk = planet_disk(state_.planets[static_cast<size_t>(index)], state_.sim_years,
                                             {0.0f, 0.0f, 1.0f});
        const int tip_x = static_cast<int>(disk.centre.x + std::lroundf(static_cast<float>(disk.radius) * 1.65f));
        const int y = static_cast<int>(disk.centre.y);
        int red = 0;
        for (uint32_t p : test::read_pixels(window(), tip_x - 2, y - 1, 3, 3)) {
            red = std::max(red, colour_of(p).red);
        }
        return red;
    };
    EXPECT_GT(brightest_red_near_ring_tip(5), 120);
    EXPECT_LT(brightest_red_near_ring_tip(6), 100);
}

// With Mercury selected (index 0) and the scene moved out of the window, the pixels in the text colours
// of the information panel and of the button row are those of the texts drawn by hand.
TEST_F(navigator_loop_test, ThePanelAndTheButtonsShowTheirTexts) {
    const rgb caption{139, 169, 169};
    const rgb heading{221, 233, 230};
    const auto inked = [this](int top, int height, const rgb& colour) {
        std::vector<bool> mask;
        for (uint32_t p : test::read_pixels(window(), 0, top, 1000, height)) {
            const rgb c = colour_of(p);
            mask.push_back(std::abs(c.red - colour.red) <= 1 && std::abs(c.green - colour.green) <= 1 &&
                           std::abs(c.blue - colour.blue) <= 1);
        }
        return mask;
    };
    hold_view(0.8f);
    state_.camera_x = 100000.0f;
    state_.selected_index = 0;
    run_navigator_frame(state_);
    const std::vector<bool> panel_heading = inked(160, 44, heading);
    const std::vector<bool> panel_captions = inked(200, 140, caption);
    const std::vector<bool> button_headings = inked(626, 44, heading);

    BeginFrame("", "");
    DrawRectRgba(0, 150, 1000, 456, 17, 27, 34);
    DrawHeading("Mercury", 34, 166, 145);
    DrawCaption("A small, rocky world.", 34, 204);
    DrawCaption("Prograde spin", 34, 244);
    DrawCaption("Spin: 58.6462 Earth days", 34, 274);
    DrawCaption("Axial tilt: 0.034 degrees", 34, 304);
    const char* names[] = {"Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"};
    for (int32_t i = 0; i < BUTTON_COUNT; ++i) {
        const int x = 29 + 120 * i;
        DrawRoundedRectRgba(x, 626, 114, 37, 53, 58);
        DrawHeading(names[i], x + 15, 637, 100);
    }
    const std::vector<bool> expected_heading = inked(160, 44, heading);
    const std::vector<bool> expected_captions = inked(200, 140, caption);
    const std::vector<bool> expected_buttons = inked(626, 44, heading);
    EndFrame();
    EXPECT_GT(std::count(expected_heading.begin(), expected_heading.end(), true), 100);
    EXPECT_GT(std::count(expected_captions.begin(), expected_captions.end(), true), 100);
    EXPECT_GT(std::count(expected_buttons.begin(), expected_buttons.end(), true), 100);
    EXPECT_TRUE(panel_heading == expected_heading) << "the panel's heading";
    EXPECT_TRUE(panel_captions == expected_captions) << "the panel's captions";
    EXPECT_TRUE(button_headings == expected_buttons) << "the buttons' names";
}

TEST_F(navigator_loop_test, SpaceAndTAreTakenOncePerPress) {
    test::key_down(window(), platform::VK_SPACE);
    test::key_up(window(), platform::VK_SPACE);
    test::key_down(window(), 'T');
    test::key_up(window(), 'T');
    const frame_outcome first = run_navigator_frame(state_);
    EXPECT_TRUE(first.decisions.paused_next);
    EXPECT_TRUE(first.decisions.orbit_next);
    finish_frame(state_, first.mouse_down, first.now_ms, first.decisions);
    const float days = state_.sim_days;
    const frame_outcome second = run_navigator_frame(state_);
    EXPECT_TRUE(second.decisions.paused_next);
    EXPECT_TRUE(second.decisions.orbit_next);
    EXPECT_EQ(state_.sim_days, days);
}

TEST_F(navigator_loop_test, ShutdownClosesEveryWindowAndClearsTheIds) {
    CloseWindow(record_->id);
    OpenWindow(NAVIGATOR_WINDOW_TITLE, NAVIGATOR_WIDTH, NAVIGATOR_HEIGHT);
    window_runtime_state& runtime = get_window_runtime_state();
    ASSERT_EQ(runtime.registry.size(), 2u);
    close_all_windows();
    EXPECT_EQ(runtime.primary_window_id, 0);
    EXPECT_EQ(runtime.active_window_id, 0);
    for (const auto& [id, record] : runtime.registry) {
        EXPECT_FALSE(record->alive) << id;
        EXPECT_EQ(record->window, nullptr) << id;
    }
    EXPECT_EQ(test::live_resources().windows, 0);
}

} // namespace
} // namespace vuro

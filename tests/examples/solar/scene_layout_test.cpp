/*
 * Pins the navigator's layout arithmetic to exact values. It covers the panel texts made from each
 * planet record and float formatting that ignores the global locale. It also covers the mapping
 * from scene coordinates to screen pixels, and the geometry of the stars, orbits, the Sun, planet
 * disks, Saturn's ring and the button row. At home view the scene origin lands on pixel (500,
 * 378), and several later tests compare against scene_to_screen rather than fixed numbers. Orbit
 * and ring outlines are chains of segments, so the tests walk every segment index and check that
 * neighbouring ends meet.
 */
#include "examples/solar/scene_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <locale>
#include <vector>

namespace vuro {
namespace {

// Camera at the scene origin with zoom 0.8; the fields are camera x, camera y and zoom, as the Sun
// and mapping rows below show.
const scene_view home_view = {0.0f, 0.0f, 0.8f};

// One planet's four expected panel texts, matched to make_solar_planets by position.
struct panel_row {
    const char* name;
    const char* direction;
    const char* spin;
    const char* tilt;
};

TEST(NavigatorPanel, ShowsEachPlanetsSpinAndTiltTexts) {
    const panel_row rows[] = {
        {"Mercury", "Prograde spin", "Spin: 58.6462 Earth days", "Axial tilt: 0.034 degrees"},
        {"Venus", "Retrograde spin", "Spin: 243.018 Earth days", "Axial tilt: 177.36 degrees"},
        {"Earth", "Prograde spin", "Spin: 0.99727 Earth days", "Axial tilt: 23.44 degrees"},
        {"Mars", "Prograde spin", "Spin: 1.02596 Earth days", "Axial tilt: 25.19 degrees"},
        {"Jupiter", "Prograde spin", "Spin: 0.41354 Earth days", "Axial tilt: 3.13 degrees"},
        {"Saturn", "Prograde spin", "Spin: 0.44401 Earth days", "Axial tilt: 26.73 degrees"},
        {"Uranus", "Retrograde spin", "Spin: 0.71833 Earth days", "Axial tilt: 97.77 degrees"},
        {"Neptune", "Prograde spin", "Spin: 0.67125 Earth days", "Axial tilt: 28.32 degrees"},
    };
    const std::vector<planet_record> planets = make_solar_planets();
    // Asserted rather than expected so that the loop below can never index past the end of rows.
    ASSERT_EQ(planets.size(), std::size(rows));
    for (size_t i = 0; i < planets.size(); ++i) {
        // The list must come out in order from Mercury to Neptune; later tests rely on index 0
        // being Mercury, 2 Earth and 4 Jupiter.
        EXPECT_EQ(planets[i].name, rows[i].name);
        EXPECT_EQ(spin_direction_text(planets[i]), rows[i].direction) << rows[i].name;
        EXPECT_EQ(spin_period_text(planets[i]), rows[i].spin) << rows[i].name;
        EXPECT_EQ(axial_tilt_text(planets[i]), rows[i].tilt) << rows[i].name;
    }
}

// The cosine of a right angle is exactly 0, which is not below 0: a body on its side counts as prograde.
TEST(NavigatorPanel, OnlyATiltWhoseCosineIsNegativeIsRetrograde) {
    // Only the tilt matters here; the other fields just need to form a valid record.
    planet_record planet = make_planet("Clay", 100, 1, 10, 1, 2, 3, "");
    planet.axial_tilt = 90.0f;
    EXPECT_EQ(spin_direction_text(planet), "Prograde spin");
    // The next float above 90 gives a cosine below zero, so the smallest step past a right angle
    // flips the text.
    planet.axial_tilt = 90.00001f;
    EXPECT_EQ(spin_direction_text(planet), "Retrograde spin");
}

// The rows follow general notation with six significant digits. 1234567 rounds to 1.23457e+06.
// 999999.5 rounds up to 1000000, whose exponent of 6 forces exponent form. 0.0001 (exponent -4)
// stays fixed while 0.00001 switches.
TEST(NavigatorPanel, FormatsFloatsInGeneralNotationWithSixDigits) {
    const struct {
        float value;
        const char* text;
    } rows[] = {
        {0.0f, "0"},      {1.0f, "1"},         {-2.5f, "-2.5"},       {1234567.0f, "1.23457e+06"},
        {1e-7f, "1e-07"}, {0.1f, "0.1"},       {100000.0f, "100000"}, {999999.5f, "1e+06"},
        {45.0f, "45"},    {0.0001f, "0.0001"}, {0.00001f, "1e-05"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(format_float(row.value), row.text) << row.value;
    }
}

// A global locale with a comma as decimal point and digit grouping must not reach the panel.
struct comma_punctuation : std::numpunct<char> {
    // The decimal point this facet reports: a comma.
    char do_decimal_point() const override { return ','; }
    // The digit-group separator this facet reports: a dot.
    char do_thousands_sep() const override { return '.'; }
    // "\3" asks for groups of three digits.
    std::string do_grouping() const override { return "\3"; }
};

TEST(NavigatorPanel, FormatsInTheClassicLocaleWhateverTheGlobalLocale) {
    // std::locale::global returns the locale it replaces; the new locale owns the facet allocated
    // here.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new comma_punctuation));
    const std::string spin = format_float(243.018f);
    const std::string large = format_float(123456.0f);
    // The old locale is restored before any expectation runs, so later tests see the locale they
    // started with.
    std::locale::global(previous);
    EXPECT_EQ(spin, "243.018");
    EXPECT_EQ(large, "123456");
}

TEST(NavigatorPanel, NamesTheTimeScaleInUse) {
    // The flag only selects which of two fixed texts is returned.
    EXPECT_EQ(time_scale_text(false), "Rotation study / 0.1 Earth day per second");
    EXPECT_EQ(time_scale_text(true), "Orbit mode / 10 Earth days per second (spins may alias)");
}

// A screen pixel is (500 + round((px - camera x) x zoom), 378 + round((py - camera y) x zoom)).
// Scene y grows down the screen. Rounding applies to the offset alone: -1.25 x 2 = -2.5 rounds to
// -3 and gives 497, where rounding 497.5 would give 498.
TEST(NavigatorScene, MapsScenePointsRoundingHalfAwayFromZero) {
    const struct {
        float px, py;
        scene_view view;
        screen_point expected;
    } rows[] = {
        {0.0f, 0.0f, home_view, {500, 378}},
        {0.5f, -0.5f, {0.0f, 0.0f, 1.0f}, {501, 377}},
        {-0.5f, 0.5f, {0.0f, 0.0f, 1.0f}, {499, 379}},
        {166.0f, 0.0f, home_view, {633, 378}}, // 132.8 rounds to 133
        {10.0f, 20.0f, {10.0f, 20.0f, 3.0f}, {500, 378}},
        {0.0f, 0.0f, {100.0f, -50.0f, 1.6f}, {340, 458}},
        {1.25f, 0.0f, {0.0f, 0.0f, 2.0f}, {503, 378}},  // 2.5 rounds up
        {-1.25f, 0.0f, {0.0f, 0.0f, 2.0f}, {497, 378}}, // -2.5 rounds down
    };
    for (const auto& row : rows) {
        // The streamed point names the failing row.
        EXPECT_EQ(scene_to_screen(row.px, row.py, row.view), row.expected) << row.px << ", " << row.py;
    }
}

// Each star is a 2 by 2 rectangle at a fixed place for its index; the spot checks pin four
// indices, and the loop bounds all STAR_COUNT of them.
TEST(NavigatorScene, PlacesTheStarsOnAFixedPattern) {
    EXPECT_EQ(star_rect(0), (screen_rect{57, 153, 2, 2}));
    EXPECT_EQ(star_rect(1), (screen_rect{248, 220, 2, 2}));
    EXPECT_EQ(star_rect(7), (screen_rect{394, 172, 2, 2}));
    EXPECT_EQ(star_rect(149), (screen_rect{516, 236, 2, 2}));
    // Every star must fall within rows 153 to 602 and left of x 1000.
    for (int32_t k = 0; k < STAR_COUNT; ++k) {
        const screen_rect star = star_rect(k);
        EXPECT_GE(star.y, 153);
        EXPECT_LE(star.y, 602);
        EXPECT_LT(star.x, 1000);
    }
}

// An orbit is an ellipse about the scene centre with a horizontal half axis of distance x zoom and
// a vertical one of distance x 0.45 x zoom. At home view 451 x 0.8 = 360.8 rounds to 361.
TEST(NavigatorScene, NeptunesOrbitSpansItsScaledDistanceAtHome) {
    // Start values outside any reachable pixel; int64_t matches the screen_point coordinates that
    // std::min and std::max compare them with.
    int64_t min_x = 10000, max_x = -10000, min_y = 10000, max_y = -10000;
    for (int32_t s = 0; s < ORBIT_SEGMENTS; ++s) {
        const screen_line line = orbit_segment(451.0f, s, home_view);
        for (const screen_point& p : {line.from, line.to}) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
    }
    EXPECT_EQ(min_x, 500 - 361);
    EXPECT_EQ(max_x, 500 + 361);
    // 451 x 0.45 x 0.8 = 162.36 above and below the centre.
    EXPECT_EQ(min_y, 378 - 162);
    EXPECT_EQ(max_y, 378 + 162);
}

TEST(NavigatorScene, OrbitSegmentsJoinAndStartEastGoingNorth) {
    // A moved camera and a zoom other than home show that segments go through the same mapping as
    // scene_to_screen.
    const scene_view view = {20.0f, -10.0f, 1.5f};
    const screen_line first = orbit_segment(166.0f, 0, view);
    // Segment 0 starts on the positive x axis at (distance, 0).
    EXPECT_EQ(first.from, scene_to_screen(166.0f, 0.0f, view));
    // The second end point lies north (up the screen) of the first: the orbits run anticlockwise.
    EXPECT_LT(first.to.y, first.from.y);
    // Each segment ends where the next one starts, so the outline has no gaps.
    for (int32_t s = 0; s + 1 < ORBIT_SEGMENTS; ++s) {
        EXPECT_EQ(orbit_segment(166.0f, s, view).to, orbit_segment(166.0f, s + 1, view).from) << s;
    }
    // The last segment returns to the first point, closing the orbit.
    EXPECT_EQ(orbit_segment(166.0f, ORBIT_SEGMENTS - 1, view).to, first.from);
}

// End points where another order of the single-precision operations, or another angle step, rounds to a
// different pixel: (-sin a) x d x 0.45 and cos a x R x 1.65 taken left to right, (p - camera) x zoom, and
// a1 = step + a0.
TEST(NavigatorScene, SegmentEndPointsFollowTheWrittenOperations) {
    const struct {
        float distance;
        int32_t s;
        scene_view view;
        screen_line expected;
    } orbits[] = {
        {336.0f, 88, {-123.4f, 37.7f, 2.7f}, {{1494, 556}, {1532, 536}}},
        {125.0f, 72, {20.0f, -10.0f, 1.5f}, {{435, 476}, {447, 477}}},
        {90.0f, 25, {0.0f, 0.0f, 3.0f}, {{500, 256}, {483, 257}}},
        {209.0f, 83, {0.0f, 29.5f, 1.2f}, {{621, 442}, {634, 438}}},
    };
    // The streamed distance and index name the failing row.
    for (const auto& row : orbits) {
        EXPECT_EQ(orbit_segment(row.distance, row.s, row.view), row.expected) << row.distance << " " << row.s;
    }
    // Ring segments are checked around a disk centred at (600, 300) with the given radius.
    const struct {
        int64_t radius;
        int32_t s;
        screen_line expected;
    } rings[] = {
        {20, 15, {{617, 307}, {614, 307}}},
        {20, 74, {{614, 293}, {616, 293}}},
        {356, 66, {{539, 158}, {580, 158}}},
    };
    for (const auto& row : rings) {
        // The disk is built inline from the row's radius.
        EXPECT_EQ(ring_segment(row.s, {{600, 300}, row.radius}), row.expected) << row.radius << " " << row.s;
    }
}

// The Sun's half side is round(45 x zoom), centred on the mapped scene origin. At home it is 36,
// so the square starts at 500 - 36 = 464. At zoom 3 it is 135, giving a side of 270.
TEST(NavigatorScene, DrawsTheSunAroundTheSceneCentreScaledByZoom) {
    EXPECT_EQ(sun_rect(home_view), (screen_rect{464, 342, 72, 72}));
    EXPECT_EQ(sun_rect({0.0f, 0.0f, 3.0f}), (screen_rect{365, 243, 270, 270}));
    // The camera on (100, -20) at zoom 1.6 moves the Sun 160 left and 32 down; R = lroundf(72) = 72.
    EXPECT_EQ(sun_rect({100.0f, -20.0f, 1.6f}), (screen_rect{268, 338, 144, 144}));
    // R = lroundf(67.5) = 68.
    EXPECT_EQ(sun_rect({0.0f, 0.0f, 1.5f}), (screen_rect{432, 310, 136, 136}));
    // The camera offsets are rounded on their own: lroundf(0.5) = 1 and lroundf(-0.5) = -1.
    EXPECT_EQ(sun_rect({0.25f, -0.25f, 2.0f}), (screen_rect{409, 289, 180, 180}));
}

// Index 2 is Earth in the list order pinned by the first test.
TEST(NavigatorScene, PlacesEachPlanetByItsOrbitAndSize) {
    std::vector<planet_record> planets = make_solar_planets();
    planet_record& earth = planets[2];
    // A phase is set so that the centre is away from any trivial position.
    earth.phase = 1.6f;
    const screen_disk disk = planet_disk(earth, 0.3f, home_view);
    EXPECT_EQ(disk.centre,
              scene_to_screen(compute_planet_x(earth, 0.3f), compute_planet_y(earth, 0.3f), home_view));
    EXPECT_EQ(disk.radius, 15); // 19 x 0.8 = 15.2
    // The square around a disk starts one radius up and left and is two radii across.
    EXPECT_EQ(disk_square(disk), (screen_rect{disk.centre.x - 15, disk.centre.y - 15, 30, 30}));
    // For this disk the caption sits one radius left of the centre and 24 pixels below it.
    EXPECT_EQ(caption_point(disk), (screen_point{disk.centre.x - 15, disk.centre.y + 24}));
    // Jupiter at zoom 3: 37 x 3 = 111.
    EXPECT_EQ(planet_disk(planets[4], 0.0f, {0.0f, 0.0f, 3.0f}).radius, 111);
    EXPECT_EQ(planet_disk(planets[4], 0.0f, home_view).radius, 30); // 37 x 0.8 = 29.6
    // Mercury's radius at zoom 0.4 rounds to 4.
    EXPECT_EQ(planet_disk(planets[0], 0.0f, {0.0f, 0.0f, 0.4f}).radius, 4);
}

TEST(NavigatorScene, SaturnsRingIsThreePointThreeRadiiWideAndPointEightHigh) {
    const screen_disk disk = {{600, 300}, 25};
    int64_t min_x = 10000, max_x = -10000, min_y = 10000, max_y = -10000;
    for (int32_t s = 0; s < RING_SEGMENTS; ++s) {
        const screen_line line = ring_segment(s, disk);
        for (const screen_point& p : {line.from, line.to}) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
        // Only neighbouring segments are compared; this test does not check that the last segment
        // closes onto the first.
        if (s + 1 < RING_SEGMENTS) {
            EXPECT_EQ(line.to, ring_segment(s + 1, disk).from) << s;
        }
    }
    // Segment 0 starts due east of the centre.
    EXPECT_EQ(ring_segment(0, disk).from, (screen_point{641, 300})); // 25 x 1.65 = 41.25
    EXPECT_EQ(min_x, 600 - 41);
    EXPECT_EQ(max_x, 600 + 41);
    EXPECT_EQ(min_y, 300 - 10);
    EXPECT_EQ(max_y, 300 + 10);
}

// Button i has its left edge at 29 + 120 x i, so button 7 starts at 869. Every button is 114 by 44
// on row 626, leaving a gap of 6 between neighbours.
TEST(NavigatorButtons, SitInOneRowAtAPitchOf120) {
    EXPECT_EQ(button_rect(0), (screen_rect{29, 626, 114, 44}));
    EXPECT_EQ(button_rect(2), (screen_rect{269, 626, 114, 44}));
    EXPECT_EQ(button_rect(7), (screen_rect{869, 626, 114, 44}));
}

// A selected value of -1 selects no button. Hovering adds 12 to each channel of either the plain
// colour (37, 53, 58) or the selected colour (48, 116, 96).
TEST(NavigatorButtons, ShowSelectionAndHoverInTheirColours) {
    const struct {
        int32_t index;
        int32_t selected;
        bool hovered;
        rgb_colour expected;
    } rows[] = {
        {0, -1, false, {37, 53, 58}}, {0, -1, true, {49, 65, 70}}, {2, 2, false, {48, 116, 96}},
        {2, 2, true, {60, 128, 108}}, {3, 2, false, {37, 53, 58}}, {7, 7, true, {60, 128, 108}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(button_colour(row.index, row.selected, row.hovered), row.expected)
            << row.index << " " << row.selected << " " << row.hovered;
    }
}

} // namespace
} // namespace vuro

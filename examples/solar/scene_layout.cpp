/*
 * Turns the navigator's camera and planet values into screen geometry, colours and texts, without
 * making any canvas call. scene_to_screen maps a scene point around the scene centre, and the
 * orbit segments, planet disks and Sun square are built on it. Ring segments, bounding squares and
 * captions are built on a planet's disk. The remaining functions place the fixed stars and
 * buttons, choose button colours and format the panel lines.
 */
#include "examples/solar/scene_layout.h"

#include "examples/solar/trigonometry.h"
#include "foundation/format.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace vuro {
namespace {

constexpr float ORBIT_STEP = 0.06283185f; // 2 pi / 100
constexpr float RING_STEP = 0.06981317f;  // 2 pi / 90
// Equal to VIEW_SQUASH in planet_model.cpp, so orbit_point traces the same ellipse that
// compute_planet_y places the planets on.
constexpr float VIEW_SQUASH = 0.45f;
constexpr float RING_WIDTH = 1.65f;
constexpr float RING_HEIGHT = 0.4f;
constexpr float SUN_RADIUS = 45.0f;
constexpr int64_t CAPTION_GAP = 9;

screen_point orbit_point(float distance, float angle, const scene_view& view) {
    const float x = deterministic_cos(angle) * distance;
    const float y = (-deterministic_sin(angle)) * distance * VIEW_SQUASH;
    return scene_to_screen(x, y, view);
}

screen_point ring_point(float angle, const screen_disk& disk) {
    const float radius = static_cast<float>(disk.radius);
    // Sine grows downwards here. The ring reaches 1.65 R to each side and 0.4 R above and below
    // the disk's centre.
    return {std::lroundf(deterministic_cos(angle) * radius * RING_WIDTH) + disk.centre.x,
            std::lroundf(deterministic_sin(angle) * radius * RING_HEIGHT) + disk.centre.y};
}

} // namespace

screen_point scene_to_screen(float px, float py, const scene_view& view) {
    // Example: px 166 with camera 0 and zoom 0.8 gives lroundf(132.8) = 133, so x = 633.
    return {std::lroundf((px - view.camera_x) * view.zoom) + SCENE_CENTRE_X,
            std::lroundf((py - view.camera_y) * view.zoom) + SCENE_CENTRE_Y};
}

screen_rect star_rect(int32_t k) {
    // Example: k = 1 gives (248, 220). x stays in 0..999 and y in 153..602, inside the scene band.
    return {(57 + 191 * static_cast<int64_t>(k)) % 1000, 153 + (67 * static_cast<int64_t>(k)) % 450, 2, 2};
}

screen_line orbit_segment(float distance, int32_t s, const scene_view& view) {
    const float a0 = static_cast<float>(s) * ORBIT_STEP;
    const float a1 = ORBIT_STEP + a0;
    return {orbit_point(distance, a0, view), orbit_point(distance, a1, view)};
}

screen_rect sun_rect(const scene_view& view) {
    // lroundf rounds halves away from zero, so this square is centred where scene_to_screen puts
    // the origin. At zoom 0.8 and camera 0 it is (464, 342, 72, 72).
    const int64_t radius = std::lroundf(SUN_RADIUS * view.zoom);
    return {SCENE_CENTRE_X - std::lroundf(view.zoom * view.camera_x) - radius,
            SCENE_CENTRE_Y - std::lroundf(view.zoom * view.camera_y) - radius, 2 * radius, 2 * radius};
}

screen_disk planet_disk(const planet_record& planet, float years, const scene_view& view) {
    const screen_point centre =
        scene_to_screen(compute_planet_x(planet, years), compute_planet_y(planet, years), view);
    // Example: Earth's size 19 at zoom 1.6 gives radius lroundf(30.4) = 30.
    return {centre, std::lroundf(static_cast<float>(planet.size) * view.zoom)};
}

screen_line ring_segment(int32_t s, const screen_disk& disk) {
    const float a0 = static_cast<float>(s) * RING_STEP;
    const float a1 = RING_STEP + a0;
    return {ring_point(a0, disk), ring_point(a1, disk)};
}

screen_rect disk_square(const screen_disk& disk) {
    return {disk.centre.x - disk.radius, disk.centre.y - disk.radius, 2 * disk.radius, 2 * disk.radius};
}

screen_point caption_point(const screen_disk& disk) {
    return {disk.centre.x - disk.radius, disk.centre.y + disk.radius + CAPTION_GAP};
}

screen_rect button_rect(int32_t index) {
    // Buttons start 120 apart and leave 6 pixels between them. Button 7 spans x 869 to 982, and
    // the row lies below the scene band.
    return {29 + 120 * static_cast<int64_t>(index), 626, 114, 44};
}

rgb_colour button_colour(int32_t index, int32_t selected_index, bool hovered) {
    rgb_colour colour = index == selected_index ? SELECTED_BUTTON_COLOUR : BUTTON_COLOUR;
    if (hovered) {
        colour.red += BUTTON_HOVER_LIFT;
        colour.green += BUTTON_HOVER_LIFT;
        colour.blue += BUTTON_HOVER_LIFT;
    }
    return colour;
}

std::string format_float(float value) {
    std::ostringstream stream;
    // The classic locale keeps "." as the decimal point whatever the global locale is. For
    // example, 0.9972697f prints as 0.99727.
    stream.imbue(std::locale::classic());
    stream << static_cast<double>(value);
    return stream.str();
}

std::string spin_direction_text(const planet_record& planet) {
    // Example: Venus's tilt of 177.36 has a negative cosine, so it reads "Retrograde spin".
    return cos_degrees(planet.axial_tilt) < 0.0f ? "Retrograde spin" : "Prograde spin";
}

std::string spin_period_text(const planet_record& planet) {
    return format_placeholders("Spin: {0} Earth days", {format_float(planet.spin_period)});
}

std::string axial_tilt_text(const planet_record& planet) {
    return format_placeholders("Axial tilt: {0} degrees", {format_float(planet.axial_tilt)});
}

std::string time_scale_text(bool orbit_mode) {
    // The two rates named here match ORBIT_MODE_DAYS_PER_SECOND and ROTATION_STUDY_DAYS_PER_SECOND
    // in navigator_state.h, but the texts do not read those constants.
    return orbit_mode ? "Orbit mode / 10 Earth days per second (spins may alias)"
                      : "Rotation study / 0.1 Earth day per second";
}

} // namespace vuro

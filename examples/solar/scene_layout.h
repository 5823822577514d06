#pragma once

// Where the navigator draws what, and with which colours and texts: the scene mapping, the stars, the
// orbit and ring segments, the Sun's and the planets' squares, the panel texts and the buttons. Pure
// functions of the navigator's values; navigator_frame.cpp turns them into canvas calls.

#include "examples/solar/planet_model.h"

#include <cstdint>
#include <string>

namespace vuro {

struct screen_point {
    int64_t x = 0;
    int64_t y = 0;
    friend bool operator==(const screen_point&, const screen_point&) = default;
};

struct screen_line {
    screen_point from;
    screen_point to;
    friend bool operator==(const screen_line&, const screen_line&) = default;
};

struct screen_rect {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
    friend bool operator==(const screen_rect&, const screen_rect&) = default;
};

struct rgb_colour {
    int64_t red = 0;
    int64_t green = 0;
    int64_t blue = 0;
    friend bool operator==(const rgb_colour&, const rgb_colour&) = default;
};

// The camera: the scene point shown at the scene centre, and the scale.
struct scene_view {
    float camera_x = 0.0f;
    float camera_y = 0.0f;
    float zoom = 1.0f;
};

// A body's disk on the screen: its centre and its radius in pixels.
struct screen_disk {
    screen_point centre;
    int64_t radius = 0;
    friend bool operator==(const screen_disk&, const screen_disk&) = default;
};

inline constexpr int64_t SCENE_CENTRE_X = 500;
inline constexpr int64_t SCENE_CENTRE_Y = 378;
inline constexpr screen_rect SCENE_BAND = {0, 150, 1000, 456};
inline constexpr int32_t STAR_COUNT = 150;
inline constexpr int32_t ORBIT_SEGMENTS = 100;
inline constexpr int32_t RING_SEGMENTS = 90;
inline constexpr int32_t RINGED_PLANET_INDEX = 5;
inline constexpr int32_t BUTTON_COUNT = 8;

inline constexpr rgb_colour STAR_COLOUR = {76, 96, 115};
inline constexpr rgb_colour ORBIT_COLOUR = {84, 106, 120};
inline constexpr int64_t ORBIT_ALPHA = 95;
inline constexpr int64_t ORBIT_THICKNESS = 1;
inline constexpr rgb_colour RING_COLOUR = {201, 183, 148};
inline constexpr int64_t RING_ALPHA = 230;
inline constexpr int64_t RING_THICKNESS = 4;
inline constexpr rgb_colour BUTTON_COLOUR = {37, 53, 58};
inline constexpr rgb_colour SELECTED_BUTTON_COLOUR = {48, 116, 96};
inline constexpr int64_t BUTTON_HOVER_LIFT = 12;

inline constexpr const char* FRAME_TITLE = "Vandrel";
inline constexpr const char* FRAME_SUBTITLE =
    "A hand-shaped feeling, a smooth camera, and eight places to wander.";
inline constexpr const char* HELP_TEXT =
    "Up + Down zoom / Space pause / R home / T time scale / view from north / distances compressed";

// (lroundf((px - camera_x) x zoom) + 500, lroundf((py - camera_y) x zoom) + 378).
screen_point scene_to_screen(float px, float py, const scene_view& view);

// Star k (0..149): a 2 x 2 square fixed on the screen.
screen_rect star_rect(int32_t k);

// Segment s (0..99) of the orbit of radius `distance`, seen squashed to 0.45 vertically.
screen_line orbit_segment(float distance, int32_t s, const scene_view& view);

// The square the Sun's sprite is drawn into.
screen_rect sun_rect(const scene_view& view);

// The planet's disk at `years`.
screen_disk planet_disk(const planet_record& planet, float years, const scene_view& view);

// Segment s (0..89) of the ring around a disk: 3.3 R wide and 0.8 R high.
screen_line ring_segment(int32_t s, const screen_disk& disk);

// The disk's bounding square: where its sprite goes, and where a click selects it.
screen_rect disk_square(const screen_disk& disk);

// Where the body's name is written, below its disk.
screen_point caption_point(const screen_disk& disk);

// Button i (0..7) of the planet row.
screen_rect button_rect(int32_t index);

// Button i's colour: the selected colour for the selected planet, raised by 12 per channel under the
// pointer.
rgb_colour button_colour(int32_t index, int32_t selected_index, bool hovered);

// The float widened to double as a default output stream writes it in the classic locale: 6 significant
// digits, no trailing zeros, "." as the decimal point.
std::string format_float(float value);

// "Retrograde spin" when the axial tilt's cosine is negative, else "Prograde spin".
std::string spin_direction_text(const planet_record& planet);
// "Spin: <spin period> Earth days".
std::string spin_period_text(const planet_record& planet);
// "Axial tilt: <tilt> degrees".
std::string axial_tilt_text(const planet_record& planet);
// The line that names the time scale in use.
std::string time_scale_text(bool orbit_mode);

} // namespace vuro

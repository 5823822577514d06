#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {

// One body of the solar navigator.
struct planet_record {
    std::string name;
    float orbit_distance = 0.0f; // orbit radius in screen pixels at zoom 1
    float orbital_period = 0.0f; // sidereal, in Earth years
    float phase = 0.0f;          // orbit angle at time 0, radians
    float spin_period = 1.0f;    // sidereal rotation, in Earth days
    float axial_tilt = 0.0f;     // degrees; above 90 means retrograde rotation
    int32_t size = 0;            // disk radius in screen pixels at zoom 1
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    std::string description;
};

// A record with phase 0; the eight planet names (exact, case-sensitive) take their real orbital
// period, spin period and axial tilt from a built-in table instead of `period`, spin 1 and tilt 0.
planet_record make_planet(const std::string& name, float distance, float period, int32_t size, int32_t red,
                          int32_t green, int32_t blue, const std::string& description);

// Mercury to Neptune in index order, all phases 0.
std::vector<planet_record> make_solar_planets();

// The Sun, used only for its sprite.
planet_record make_sun();

// The fractional part v - floor(v), in [0, 1) for finite v; NaN stays NaN.
float frac(float v);

float compute_orbit_angle(float orbital_period, float phase, float years);
float compute_spin_angle(float spin_period, float days);

// Offsets from the Sun in pixels at zoom 1, x to the right and y downwards; the orbit is seen obliquely
// from the north, squashed to 0.45 vertically.
float compute_planet_x(const planet_record& planet, float years);
float compute_planet_y(const planet_record& planet, float years);

} // namespace vuro

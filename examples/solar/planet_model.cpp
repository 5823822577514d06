/*
 * Builds the eight planet records and the Sun, and turns a time into each body's orbit angle, spin
 * angle and offset from the Sun. make_planet fills a record from its arguments, then lets a
 * built-in name table override the orbital period, spin period and axial tilt. frac wraps a time
 * ratio into one turn, and compute_orbit_angle and compute_spin_angle scale it to radians.
 * compute_planet_x and compute_planet_y place the body on a circle squashed vertically.
 */
#include "examples/solar/planet_model.h"

#include "examples/solar/trigonometry.h"

#include <cmath>

namespace vuro {
namespace {

// Must stay equal to VIEW_SQUASH in scene_layout.cpp, or the planets drift off the orbit lines
// drawn there.
constexpr float VIEW_SQUASH = 0.45f;

struct rotation_row {
    const char* name;
    float orbital_period;
    float spin_period;
    float axial_tilt;
};

constexpr rotation_row rotation_table[] = {
    {"Mercury", 0.2408467f, 58.6462f, 0.034f}, {"Venus", 0.61519724f, 243.018f, 177.36f},
    {"Earth", 1.0000174f, 0.9972697f, 23.44f}, {"Mars", 1.8808476f, 1.0259567f, 25.19f},
    {"Jupiter", 11.862615f, 0.41354f, 3.13f},  {"Saturn", 29.447498f, 0.44401f, 26.73f},
    {"Uranus", 84.016846f, 0.71833f, 97.77f},  {"Neptune", 164.79132f, 0.67125f, 28.32f},
};

} // namespace

planet_record make_planet(const std::string& name, float distance, float period, int32_t size, int32_t red,
                          int32_t green, int32_t blue, const std::string& description) {
    planet_record planet;
    planet.name = name;
    planet.orbit_distance = distance;
    planet.orbital_period = period;
    planet.phase = 0.0f;
    planet.spin_period = 1.0f;
    planet.axial_tilt = 0.0f;
    planet.size = size;
    planet.red = red;
    planet.green = green;
    planet.blue = blue;
    planet.description = description;
    // The first matching row wins. A name not in the table, such as "Sun", keeps its period
    // argument, spin 1 and tilt 0.
    for (const rotation_row& row : rotation_table) {
        if (name == row.name) {
            planet.orbital_period = row.orbital_period;
            planet.spin_period = row.spin_period;
            planet.axial_tilt = row.axial_tilt;
            break;
        }
    }
    return planet;
}

std::vector<planet_record> make_solar_planets() {
    std::vector<planet_record> planets;
    // Every name here matches a table row, so these period arguments are replaced by the row
    // values.
    planets.push_back(make_planet("Mercury", 90, 0.241f, 10, 181, 169, 158, "A small, rocky world."));
    planets.push_back(make_planet("Venus", 125, 0.615f, 17, 237, 194, 132, "A warm ochre marble."));
    planets.push_back(make_planet("Earth", 166, 1, 19, 113, 193, 206, "Our blue-green home."));
    planets.push_back(make_planet("Mars", 209, 1.881f, 14, 225, 139, 109, "A dusty red neighbour."));
    planets.push_back(make_planet("Jupiter", 274, 11.86f, 37, 224, 192, 153, "Broad bands, a giant world."));
    planets.push_back(make_planet("Saturn", 336, 29.46f, 31, 228, 203, 151, "A world framed by rings."));
    planets.push_back(make_planet("Uranus", 394, 84.01f, 25, 151, 209, 205, "Soft cyan at the edge."));
    planets.push_back(make_planet("Neptune", 451, 164.8f, 24, 117, 145, 213, "Deep blue and far away."));
    return planets;
}

planet_record make_sun() {
    // Distance 0 puts the Sun at the scene origin at every time, since both offsets are multiplied
    // by it.
    return make_planet("Sun", 0, 1, 45, 255, 207, 113, "");
}

// The floor is taken back to float through a 32-bit integer. A floor outside the 32-bit range (or an
// infinite v) has no such integer; every finite float that large is a whole number, so its fractional
// part is 0, and 0 is returned instead of converting.
float frac(float v) {
    const float whole = std::floor(v);
    // Only a NaN v gives a NaN floor; v - whole then passes that NaN on.
    if (std::isnan(whole)) {
        return v - whole;
    }
    if (!(whole >= -2147483648.0f && whole < 2147483648.0f)) {
        return 0.0f;
    }
    // Example: v = -0.25 has floor -1, giving -0.25 + 1 = 0.75.
    return v - static_cast<float>(static_cast<int32_t>(whole));
}

float compute_orbit_angle(float orbital_period, float phase, float years) {
    // Example: Earth at 0.5 years with period 1.0000174 gives a frac of about 0.49999, so the
    // angle is about pi plus Earth's phase.
    return wrap_angle(frac(years / orbital_period) * TWO_PI + phase);
}

float compute_spin_angle(float spin_period, float days) {
    return frac(days / spin_period) * TWO_PI;
}

float compute_planet_x(const planet_record& planet, float years) {
    const float angle = compute_orbit_angle(planet.orbital_period, planet.phase, years);
    return deterministic_cos(angle) * planet.orbit_distance;
}

float compute_planet_y(const planet_record& planet, float years) {
    const float angle = compute_orbit_angle(planet.orbital_period, planet.phase, years);
    // Negating the sine sends a growing angle upwards on the screen, whose y runs downwards. At
    // angle pi/2 the body sits distance x 0.45 above the Sun.
    return ((-deterministic_sin(angle)) * planet.orbit_distance) * VIEW_SQUASH;
}

} // namespace vuro

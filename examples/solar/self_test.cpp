/*
 * Checks a list of planet records against fixed expectations for orbit position, spin angle, axial
 * tilt and rendered sprites, and stops at the first failure. find_failed_solar_check runs the
 * Earth checks first, then the per-planet checks in list order, then the Mercury and
 * sprite-rotation checks. Each helper returns the failed check's name or null, and
 * run_solar_self_test turns that name into output and an exit status.
 */
#include "examples/solar/self_test.h"

#include "examples/solar/sprite_renderer.h"
#include "examples/solar/trigonometry.h"

#include <algorithm>
#include <cmath>

namespace vuro {
namespace {

constexpr size_t earth_index = 2;
constexpr size_t mercury_index = 0;
// Index of row 64, column 64 in a 128-pixel-wide image (64 * 128 + 64 = 8256), which is the disk's
// centre; pixel 0 is a corner, which lies outside the disk.
constexpr uint64_t centre_pixel = 64 * 128 + 64;

// Tolerance comparisons are written tolerance > |value| so that a NaN fails them.
bool within(float value, float tolerance) {
    return tolerance > std::fabs(value);
}

bool disk_is_transparent_outside_and_opaque_inside(const pixel_buffer& sprite) {
    return sprite.pixel_count() == SPRITE_PIXELS && *sprite.pixel_at(0) == 0 &&
           *sprite.pixel_at(centre_pixel) != 0;
}

int64_t count_changed_pixels(const pixel_buffer& a, const pixel_buffer& b) {
    // Only the first min(a, b) pixels are compared, so pixels beyond the end of the shorter buffer
    // never count as changed.
    const int64_t count = std::min(a.pixel_count(), b.pixel_count());
    int64_t changed = 0;
    for (int64_t j = 0; j < count; ++j) {
        if (*a.pixel_at(j) != *b.pixel_at(j)) {
            ++changed;
        }
    }
    return changed;
}

const char* failed_earth_check(const planet_record& earth) {
    if (!within(compute_planet_x(earth, earth.orbital_period) - 166.0f, 0.01f)) {
        return "Earth orbital period";
    }
    if (!within(compute_planet_y(earth, 0.25f * earth.orbital_period) + 74.7f, 0.01f)) {
        return "quarter orbit";
    }
    if (!disk_is_transparent_outside_and_opaque_inside(render_planet_sprite(earth, 0.0f))) {
        return "clay disk transparency";
    }
    return nullptr;
}

const char* failed_planet_check(const planet_record& planet, size_t index) {
    // At 1% of the period every planet's y must already be negative; the test is written as a
    // negated comparison so that a NaN y fails.
    if (!(0.0f > compute_planet_y(planet, 0.01f * planet.orbital_period))) {
        return "all eight orbits are prograde from north";
    }
    if (!within(compute_planet_x(planet, planet.orbital_period) - planet.orbit_distance, 0.01f)) {
        return "one orbital period closes";
    }
    // After exactly one spin period the angle must wrap back to within 0.001 of 0, and after a
    // quarter period it must be about pi/2.
    if (!within(compute_spin_angle(planet.spin_period, planet.spin_period), 0.001f)) {
        return "one sidereal spin closes";
    }
    if (!within(compute_spin_angle(planet.spin_period, 0.25f * planet.spin_period) - 1.5707963f, 0.001f)) {
        return "quarter spin";
    }
    // Indices 1 and 6 must have a tilt whose cos_degrees is negative, and every other index one
    // whose cos_degrees is not negative.
    const bool retrograde_expected = index == 1 || index == 6;
    if ((0.0f > cos_degrees(planet.axial_tilt)) != retrograde_expected) {
        return "only Venus and Uranus have retrograde axial spin";
    }
    return nullptr;
}

const char* failed_final_check(const planet_record& mercury, const planet_record& earth) {
    if (!within((365.25f * mercury.orbital_period) / mercury.spin_period - 1.5f, 0.001f)) {
        return "Mercury spin-orbit resonance";
    }
    const pixel_buffer at_start = render_planet_sprite(earth, 0.0f);
    const pixel_buffer quarter_turn = render_planet_sprite(earth, 0.25f * earth.spin_period);
    // Earth's sprite at time 0 and after a quarter spin must differ in more than 1000 pixels,
    // because the surface pattern depends on the spin angle.
    if (!(count_changed_pixels(at_start, quarter_turn) > 1000)) {
        return "visible material rotates with body";
    }
    return nullptr;
}

} // namespace

std::string find_failed_solar_check(const std::vector<planet_record>& planets) {
    if (const char* failed = failed_earth_check(planets.at(earth_index))) {
        return failed;
    }
    // Every record is checked, including any beyond the eighth, and the position in the list alone
    // decides the retrograde expectation.
    for (size_t index = 0; index < planets.size(); ++index) {
        if (const char* failed = failed_planet_check(planets[index], index)) {
            return failed;
        }
    }
    if (const char* failed = failed_final_check(planets.at(mercury_index), planets.at(earth_index))) {
        return failed;
    }
    return std::string();
}

int run_solar_self_test(const std::vector<planet_record>& planets, std::ostream& out, std::ostream& err) {
    const std::string failed = find_failed_solar_check(planets);
    if (!failed.empty()) {
        print_line(err, failed);
        // On failure, only err is written and the exit status is 2.
        return 2;
    }
    print_line(out, "solar-system: pass");
    return 0;
}

void print_line(std::ostream& stream, std::string_view text) {
    stream << text << std::endl;
}

} // namespace vuro

#include "examples/solar/self_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace vuro {
namespace {

constexpr size_t mercury = 0, venus = 1, earth = 2, mars = 3, jupiter = 4, saturn = 5;

struct outcome {
    int status;
    std::string out;
    std::string err;
};

outcome run(const std::vector<planet_record>& planets) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_solar_self_test(planets, out, err);
    return {status, out.str(), err.str()};
}

TEST(SolarSelfTest, PassesWithTheRealModel) {
    const outcome result = run(make_solar_planets());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "solar-system: pass\n");
    EXPECT_EQ(result.err, "");
}

// Each row changes the model so that one check fails; the checks before it still pass.
TEST(SolarSelfTest, NamesTheCheckThatFails) {
    const struct {
        const char* expected;
        std::function<void(std::vector<planet_record>&)> change;
    } cases[] = {
        {"Earth orbital period", [](auto& p) { p[earth].orbit_distance = 170; }},
        // A quarter of the smallest denormal is 0, so Earth never leaves its start, yet a whole period
        // closes.
        {"quarter orbit",
         [](auto& p) { p[earth].orbital_period = std::numeric_limits<float>::denorm_min(); }},
        {"all eight orbits are prograde from north", [](auto& p) { p[mars].phase = 3.1415927f; }},
        // Just behind the start, Mars is still below the Sun's line after 1% of its orbit (it would be
        // above it after 2%).
        {"all eight orbits are prograde from north", [](auto& p) { p[mars].phase = -0.1f; }},
        {"one orbital period closes", [](auto& p) { p[jupiter].phase = 0.5f; }},
        {"one sidereal spin closes", [](auto& p) { p[saturn].spin_period = 0.0f; }},
        // The same for the spin.
        {"quarter spin", [](auto& p) { p[saturn].spin_period = std::numeric_limits<float>::denorm_min(); }},
        {"only Venus and Uranus have retrograde axial spin", [](auto& p) { p[venus].axial_tilt = 2.64f; }},
        {"only Venus and Uranus have retrograde axial spin", [](auto& p) { p[earth].axial_tilt = 156.56f; }},
        {"Mercury spin-orbit resonance", [](auto& p) { p[mercury].spin_period = 60.0f; }},
        // A black body looks the same however it turns.
        {"visible material rotates with body",
         [](auto& p) { p[earth].red = p[earth].green = p[earth].blue = 0; }},
    };
    for (const auto& c : cases) {
        std::vector<planet_record> planets = make_solar_planets();
        c.change(planets);
        const outcome result = run(planets);
        EXPECT_EQ(result.status, 2) << c.expected;
        EXPECT_EQ(result.out, "") << c.expected;
        EXPECT_EQ(result.err, std::string(c.expected) + "\n");
    }
}

TEST(SolarSelfTest, StopsAtTheFirstFailingCheck) {
    std::vector<planet_record> planets = make_solar_planets();
    planets[venus].axial_tilt = 2.64f;
    planets[mercury].spin_period = 60.0f;
    planets[earth].red = planets[earth].green = planets[earth].blue = 0;
    EXPECT_EQ(find_failed_solar_check(planets), "only Venus and Uranus have retrograde axial spin");
}

// All five checks of one planet run before those of the next.
TEST(SolarSelfTest, ChecksOnePlanetAtATime) {
    std::vector<planet_record> planets = make_solar_planets();
    planets[mercury].axial_tilt = 120.0f;
    planets[venus].spin_period = 0.0f;
    EXPECT_EQ(find_failed_solar_check(planets), "only Venus and Uranus have retrograde axial spin");
}

TEST(SolarSelfTest, ChecksEveryPlanetInTheList) {
    std::vector<planet_record> planets = make_solar_planets();
    planets.push_back(make_planet("Nine", 500, 3, 10, 90, 90, 90, "A ninth body."));
    EXPECT_EQ(find_failed_solar_check(planets), "");
    planets.back().axial_tilt = 150.0f;
    EXPECT_EQ(find_failed_solar_check(planets), "only Venus and Uranus have retrograde axial spin");
}

TEST(SolarSelfTest, NanFailsTheToleranceChecks) {
    std::vector<planet_record> planets = make_solar_planets();
    planets[earth].orbit_distance = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(find_failed_solar_check(planets), "Earth orbital period");
    planets = make_solar_planets();
    planets[mars].axial_tilt = std::numeric_limits<float>::quiet_NaN();
    // cos_degrees(NaN) is 0, which is not negative: Mars still counts as prograde.
    EXPECT_EQ(find_failed_solar_check(planets), "");
    planets[mars].spin_period = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(find_failed_solar_check(planets), "one sidereal spin closes");
}

TEST(SolarSelfTest, AListWithoutEarthIsAnError) {
    std::vector<planet_record> planets = make_solar_planets();
    planets.resize(2);
    EXPECT_THROW(find_failed_solar_check(planets), std::out_of_range);
}

} // namespace
} // namespace vuro

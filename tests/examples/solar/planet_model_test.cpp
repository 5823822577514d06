/*
 * Tests the planet model: the built-in table of eight planets and the sun, `make_planet`'s name
 * lookup, orbit positions, spin angle and `frac`. Positions and angles are checked both against
 * closed-orbit geometry and bit for bit, so reordering the float operations changes results. The
 * `frac` tests pin its behaviour for ordinary values, for values beyond the 32-bit range and for
 * NaN.
 */
#include "examples/solar/planet_model.h"

#include "examples/solar/trigonometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vuro {
namespace {

// One row per body, in the order Mercury to Neptune, which the navigator tests rely on (index 2 is
// Earth).
struct expected_body {
    const char* name;
    float distance;
    float orbital_period;
    float spin_period;
    float axial_tilt;
    int32_t size;
    int32_t red, green, blue;
    const char* description;
};

constexpr expected_body expected_planets[] = {
    {"Mercury", 90, 0.2408467f, 58.6462f, 0.034f, 10, 181, 169, 158, "A small, rocky world."},
    {"Venus", 125, 0.61519724f, 243.018f, 177.36f, 17, 237, 194, 132, "A warm ochre marble."},
    {"Earth", 166, 1.0000174f, 0.9972697f, 23.44f, 19, 113, 193, 206, "Our blue-green home."},
    {"Mars", 209, 1.8808476f, 1.0259567f, 25.19f, 14, 225, 139, 109, "A dusty red neighbour."},
    {"Jupiter", 274, 11.862615f, 0.41354f, 3.13f, 37, 224, 192, 153, "Broad bands, a giant world."},
    {"Saturn", 336, 29.447498f, 0.44401f, 26.73f, 31, 228, 203, 151, "A world framed by rings."},
    {"Uranus", 394, 84.016846f, 0.71833f, 97.77f, 25, 151, 209, 205, "Soft cyan at the edge."},
    {"Neptune", 451, 164.79132f, 0.67125f, 28.32f, 24, 117, 145, 213, "Deep blue and far away."},
};

// Checks every field; the phase is always expected to be 0 from these constructors.
void expect_body(const planet_record& planet, const expected_body& expected) {
    EXPECT_EQ(planet.name, expected.name);
    EXPECT_EQ(planet.orbit_distance, expected.distance) << expected.name;
    EXPECT_EQ(planet.orbital_period, expected.orbital_period) << expected.name;
    EXPECT_EQ(planet.phase, 0.0f) << expected.name;
    EXPECT_EQ(planet.spin_period, expected.spin_period) << expected.name;
    EXPECT_EQ(planet.axial_tilt, expected.axial_tilt) << expected.name;
    EXPECT_EQ(planet.size, expected.size) << expected.name;
    EXPECT_EQ(planet.red, expected.red) << expected.name;
    EXPECT_EQ(planet.green, expected.green) << expected.name;
    EXPECT_EQ(planet.blue, expected.blue) << expected.name;
    EXPECT_EQ(planet.description, expected.description);
}

TEST(PlanetTable, HoldsTheEightPlanetsWithTheirRealPeriods) {
    const std::vector<planet_record> planets = make_solar_planets();
    ASSERT_EQ(planets.size(), 8u);
    for (size_t i = 0; i < planets.size(); ++i) {
        expect_body(planets[i], expected_planets[i]);
    }
}

TEST(PlanetTable, SunKeepsThePassedValues) {
    // The sun has distance 0, orbital and spin periods of 1, tilt 0 and size 45.
    expect_body(make_sun(), {"Sun", 0, 1, 1, 0, 45, 255, 207, 113, ""});
}

// Arguments are name, distance, orbital period, size, red, green, blue and description. An unknown
// name keeps the given period and gets spin 1 and tilt 0. Exact "Uranus" replaces period, spin and
// tilt from the table but keeps the passed distance, size and colours.
TEST(MakePlanet, OnlyExactNamesTakeTheBuiltInPeriods) {
    expect_body(make_planet("earth", 166, 2.5f, 19, 1, 2, 3, "x"),
                {"earth", 166, 2.5f, 1, 0, 19, 1, 2, 3, "x"});
    expect_body(make_planet("Earth ", 166, 2.5f, 19, 1, 2, 3, ""),
                {"Earth ", 166, 2.5f, 1, 0, 19, 1, 2, 3, ""});
    // Neither a part of a name nor a longer name is a match.
    expect_body(make_planet("Ear", 166, 2.5f, 19, 1, 2, 3, ""), {"Ear", 166, 2.5f, 1, 0, 19, 1, 2, 3, ""});
    expect_body(make_planet("", 166, 2.5f, 19, 1, 2, 3, ""), {"", 166, 2.5f, 1, 0, 19, 1, 2, 3, ""});
    expect_body(make_planet("Marsh", 166, 2.5f, 19, 1, 2, 3, ""), {"Marsh", 166, 2.5f, 1, 0, 19, 1, 2, 3, ""});
    expect_body(make_planet("Uranus", 1, 2.5f, 3, 4, 5, 6, "d"),
                {"Uranus", 1, 84.016846f, 0.71833f, 97.77f, 3, 4, 5, 6, "d"});
}

// x is distance * cos and y is negative and squashed: at a quarter orbit y = -166 * 0.45 = -74.7,
// above the sun.
TEST(PlanetPosition, EarthClosesItsOrbitAndIsAboveTheSunAfterAQuarter) {
    const planet_record earth = make_solar_planets()[2];
    EXPECT_NEAR(compute_planet_x(earth, earth.orbital_period), 166.0f, 0.01f);
    EXPECT_NEAR(compute_planet_y(earth, 0.25f * earth.orbital_period), -74.7f, 0.01f);
    EXPECT_NEAR(compute_planet_x(earth, 0.25f * earth.orbital_period), 0.0f, 0.01f);
    EXPECT_NEAR(compute_planet_x(earth, 0.5f * earth.orbital_period), -166.0f, 0.01f);
}

// The exact bits of the single-precision operations in their written order.
TEST(PlanetPosition, GivesTheExactBitsOfTheWrittenOperations) {
    // Comparing bit_cast results catches any change in rounding, even one too small for a
    // tolerance-based check.
    const planet_record earth = make_solar_planets()[2];
    const struct {
        float years;
        uint32_t x, y;
    } cases[] = {{0.1f, 0x43064c44u, 0xc22fa0aau},
                 {0.37f, 0xc2e34286u, 0xc259d2f7u},
                 {2.5f, 0xc325ffffu, 0xbca6e866u}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<uint32_t>(compute_planet_x(earth, c.years)), c.x) << c.years;
        EXPECT_EQ(std::bit_cast<uint32_t>(compute_planet_y(earth, c.years)), c.y) << c.years;
    }
    // Other orbits, where taking the squash before the distance would round y differently.
    const std::vector<planet_record> planets = make_solar_planets();
    const struct {
        size_t index;
        float years;
        uint32_t x, y;
    } others[] = {{3, 0.2f, 0x43240fe4u, 0xc2690f9bu},
                  {4, 3.3f, 0xc2411426u, 0xc2f2be45u},
                  {6, 0.6f, 0x43c4cd3du, 0xc0fe7e7eu}};
    for (const auto& c : others) {
        const planet_record& planet = planets[c.index];
        EXPECT_EQ(std::bit_cast<uint32_t>(compute_planet_x(planet, c.years)), c.x) << planet.name;
        EXPECT_EQ(std::bit_cast<uint32_t>(compute_planet_y(planet, c.years)), c.y) << planet.name;
    }
}

// A phase of HALF_PI at time 0 moves Mars a quarter turn, to x 0 and y -209 * 0.45.
TEST(PlanetPosition, PhaseTurnsTheStartingPoint) {
    planet_record mars = make_solar_planets()[3];
    mars.phase = HALF_PI;
    EXPECT_NEAR(compute_planet_x(mars, 0.0f), 0.0f, 0.01f);
    EXPECT_NEAR(compute_planet_y(mars, 0.0f), -209.0f * 0.45f, 0.01f);
}

// Exactly 0 after one full spin, so the angle wraps to 0 rather than reaching TWO_PI.
TEST(SpinAngle, ClosesAfterOneSpinAndIsAQuarterTurnAfterAQuarter) {
    for (const planet_record& planet : make_solar_planets()) {
        EXPECT_EQ(compute_spin_angle(planet.spin_period, planet.spin_period), 0.0f) << planet.name;
        EXPECT_NEAR(compute_spin_angle(planet.spin_period, 0.25f * planet.spin_period), HALF_PI, 0.001f)
            << planet.name;
    }
}

TEST(PlanetTable, MercuryTurnsThreeTimesInTwoOrbits) {
    const planet_record mercury = make_solar_planets()[0];
    // 365.25 * 0.2408467 is about 87.97 days, divided by 58.6462 gives 1.5 turns per orbit.
    EXPECT_NEAR(365.25f * mercury.orbital_period / mercury.spin_period, 1.5f, 0.001f);
}

// The result is v - floor(v), always in [0, 1), so -0.25 gives 0.75. 1e6 + 0.5 is exact in float,
// whose spacing there is 0.0625.
TEST(Frac, KeepsTheFractionalPartOfOrdinaryValues) {
    const struct {
        float v;
        float expected;
    } cases[] = {{0.25f, 0.25f}, {-0.25f, 0.75f}, {3.5f, 0.5f},
                 {-3.5f, 0.5f},  {7.0f, 0.0f},    {1e6f + 0.5f, 0.5f}};
    for (const auto& c : cases) {
        EXPECT_EQ(frac(c.v), c.expected) << c.v;
    }
}

// A floor outside the 32-bit integer range has no integer to go through; the result must stay finite
// and in [0, 1) instead of depending on an undefined conversion.
TEST(Frac, QuotientsOutsideThe32BitRangeGiveZero) {
    // 2^31 and -2147483904 are just outside the 32-bit range on each side.
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {2147483648.0f, -2147483904.0f, 3e9f, -3e9f, 1e30f, -1e30f,
                    std::numeric_limits<float>::max(), inf, -inf}) {
        EXPECT_EQ(frac(v), 0.0f) << v;
    }
    // 2147483520 is the largest float below 2^31 and -2^31 is in range; both are whole, so both
    // give 0.
    EXPECT_EQ(frac(2147483520.0f), 0.0f);
    EXPECT_EQ(frac(-2147483648.0f), 0.0f);
}

TEST(Frac, NanStaysNan) {
    // NaN is passed through, not turned into 0.
    EXPECT_TRUE(std::isnan(frac(std::numeric_limits<float>::quiet_NaN())));
}

TEST(SpinAndOrbitAngles, StayFiniteForVeryLongSimulatedTimes) {
    // Up to 3e38 days the spin stays in [0, TWO_PI), and x stays within the orbit distance.
    const planet_record jupiter = make_solar_planets()[4];
    for (float days : {1e9f, 1e12f, 3e38f}) {
        const float spin = compute_spin_angle(jupiter.spin_period, days);
        EXPECT_TRUE(spin >= 0.0f && spin < TWO_PI) << days;
        const float x = compute_planet_x(jupiter, days / 365.25f);
        const float y = compute_planet_y(jupiter, days / 365.25f);
        EXPECT_TRUE(std::isfinite(x) && std::fabs(x) <= jupiter.orbit_distance) << days;
        EXPECT_TRUE(std::isfinite(y)) << days;
    }
}

} // namespace
} // namespace vuro

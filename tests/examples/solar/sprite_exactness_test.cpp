// The lane kernels must give the pixels of the one-pixel reference bit for bit.

#include "examples/solar/sprite_kernels.h"
#include "examples/solar/sprite_renderer.h"
#include "examples/solar/trigonometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vuro {
namespace {

// Everything supported except the first entry, which the reference path occupies. The result is
// empty on a machine with only the reference.
std::vector<sprite_path> lane_paths() {
    // The reference path is assumed to be the first entry of this list.
    std::vector<sprite_path> paths = supported_sprite_paths();
    paths.erase(paths.begin()); // the reference itself
    return paths;
}

// Gives each instantiation the path's own name, so a failure names the kernel.
std::string path_label(const testing::TestParamInfo<sprite_path>& info) {
    return sprite_path_name(info.param);
}

// Days that exercise the spin angle: 0, fractions of a spin, whole spins where the angle wraps and the
// floats next to them, whole years and long simulated times.
std::vector<float> days_for(const planet_record& planet) {
    // The days are derived from each body's spin period so that the spin angle lands on the
    // interesting points.
    const float s = planet.spin_period;
    std::vector<float> days = {0.0f,      0.1f,       1.0f,     0.125f * s, 0.25f * s, 0.5f * s,
                               0.75f * s, s,          2.0f * s, 7.0f * s,   365.25f,   3652.5f,
                               36525.0f,  12345.678f, 1e6f,     3.0e7f,     -2.5f};
    // The floats just below and just above one, three and a hundred whole spins, where the wrapped
    // angle jumps back to zero.
    for (float whole : {s, 3.0f * s, 100.0f * s}) {
        days.push_back(std::nextafter(whole, 0.0f));
        days.push_back(std::nextafter(whole, 1e30f));
    }
    // Twelve days at uneven fractions of a spin, each offset by a further 0.01 x k days.
    for (int k = 1; k <= 12; ++k) {
        days.push_back(static_cast<float>(k) * 0.0833f * s + 0.01f * static_cast<float>(k));
    }
    return days;
}

// The eight planets and the Sun, each with its own spin period and tilt.
std::vector<planet_record> all_bodies() {
    std::vector<planet_record> bodies = make_solar_planets();
    bodies.push_back(make_sun());
    return bodies;
}

// Comparing bit patterns separates -0 from +0 and different NaNs, which == would not.
uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Returns the index of the first differing pixel, or -1 when all SPRITE_PIXELS match.
int first_difference(const pixel_buffer& a, const pixel_buffer& b) {
    for (int64_t j = 0; j < SPRITE_PIXELS; ++j) {
        if (*a.pixel_at(j) != *b.pixel_at(j)) {
            return static_cast<int>(j);
        }
    }
    return -1;
}

// Instantiated once for each lane path.
class LaneSprites : public testing::TestWithParam<sprite_path> {};

TEST_P(LaneSprites, MatchTheReferenceForEveryBodyOverManyDays) {
    for (const planet_record& body : all_bodies()) {
        for (float day : days_for(body)) {
            const pixel_buffer expected = render_planet_sprite_on(sprite_path::reference, body, day);
            const pixel_buffer actual = render_planet_sprite_on(GetParam(), body, day);
            // Checked first because first_difference reads SPRITE_PIXELS pixels from both buffers.
            ASSERT_EQ(actual.pixel_count(), SPRITE_PIXELS);
            const int j = first_difference(expected, actual);
            // j is a real index here, since this message is only evaluated when j is not -1.
            ASSERT_EQ(j, -1) << body.name << " day " << day << " pixel " << j << ": expected " << std::hex
                             << *expected.pixel_at(j) << ", got " << *actual.pixel_at(j);
        }
    }
}

TEST_P(LaneSprites, MatchTheReferenceForAnyTiltAndColour) {
    // A fixed seed makes the random cases the same on every run.
    std::mt19937 random(20240611);
    // Tilts beyond a full turn either way.
    std::uniform_real_distribution<float> tilt(-360.0f, 360.0f);
    std::uniform_real_distribution<float> spin(0.05f, 300.0f);
    std::uniform_real_distribution<float> day(0.0f, 5000.0f);
    // Channels below 0 and above 255 also exercise clamping.
    std::uniform_int_distribution<int32_t> channel(-100, 400);
    for (int round = 0; round < 24; ++round) {
        planet_record body =
            make_planet("Clay", 0, 1, 10, channel(random), channel(random), channel(random), "");
        body.axial_tilt = tilt(random);
        body.spin_period = spin(random);
        const float when = day(random);
        const int j = first_difference(render_planet_sprite_on(sprite_path::reference, body, when),
                                       render_planet_sprite_on(GetParam(), body, when));
        ASSERT_EQ(j, -1) << "tilt " << body.axial_tilt << " spin " << body.spin_period << " day " << when;
    }
}

#if defined(__x86_64__)
// Runs one lane kernel over the whole vector; the reference has no lane form, so reaching that
// case fails the test.
void lane_trigonometry(sprite_path path, bool cosine, const std::vector<float>& x,
                       std::vector<float>& result) {
    // Sized before the kernel writes count results through the raw pointer.
    result.assign(x.size(), 0.0f);
    const int count = static_cast<int>(x.size());
    switch (path) {
    case sprite_path::sse2:
        trigonometry_sse2(cosine, x.data(), result.data(), count);
        break;
    case sprite_path::avx2:
        trigonometry_avx2(cosine, x.data(), result.data(), count);
        break;
    case sprite_path::avx512:
        trigonometry_avx512(cosine, x.data(), result.data(), count);
        break;
    case sprite_path::reference:
        FAIL() << "no lanes";
    }
}

// Arguments where the range reduction decides between neighbouring whole turns or quadrants, the limits
// of the accepted range, and random bit patterns (NaN, infinities, denormals among them).
std::vector<float> trigonometry_arguments() {
    std::vector<float> x;
    auto add_with_neighbours = [&x](float value) {
        x.push_back(value);
        x.push_back(std::nextafter(value, -1e30f));
        x.push_back(std::nextafter(value, 1e30f));
    };
    // Each multiple of a turn, half turn and quarter turn from -700 to 700, with the floats on
    // either side.
    for (int k = -700; k <= 700; ++k) {
        add_with_neighbours(static_cast<float>(k) * TWO_PI);
        add_with_neighbours(static_cast<float>(k) * PI);
        add_with_neighbours(static_cast<float>(k) * HALF_PI);
    }
    // Zeros of both signs, the edges of the accepted range at ±4096, values beyond it, NaN and
    // both infinities.
    for (float value : {0.0f, -0.0f, 4096.0f, -4096.0f, 1e6f, std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        add_with_neighbours(value);
    }
    // A dense sweep across ordinary arguments.
    for (float value = -60.0f; value < 60.0f; value += 0.00137f) {
        x.push_back(value);
    }
    std::mt19937 random(7);
    // Any 32-bit pattern reinterpreted as a float.
    for (int i = 0; i < 100000; ++i) {
        const uint32_t word = static_cast<uint32_t>(random());
        float value;
        std::memcpy(&value, &word, sizeof value);
        x.push_back(value);
    }
    // Pads with 1.0 until the count is a multiple of 16, so every kernel gets whole blocks of 16
    // floats, the width of one 512-bit register.
    while (x.size() % 16 != 0) {
        x.push_back(1.0f);
    }
    return x;
}

TEST_P(LaneSprites, TrigonometryMatchesTheOneValueFunctions) {
    const std::vector<float> x = trigonometry_arguments();
    std::vector<float> result;
    for (bool cosine : {false, true}) {
        lane_trigonometry(GetParam(), cosine, x, result);
        for (size_t i = 0; i < x.size(); ++i) {
            // The scalar functions are the reference; the lane results must match their bit
            // patterns exactly.
            const float expected = cosine ? deterministic_cos(x[i]) : deterministic_sin(x[i]);
            ASSERT_EQ(bits(result[i]), bits(expected))
                << (cosine ? "cos(" : "sin(") << x[i] << "): expected " << expected << ", got " << result[i];
        }
    }
}
#endif

// The lane cosine reduces wrap_angle(x) + pi/2 by one conditional subtraction of TWO_PI; this holds for
// every float the sum can be.
TEST(LaneShortcuts, CosineInnerWrapIsOneConditionalSubtraction) {
    // wrap_angle returns values in [0, 2π), so adding π/2 gives at most 2π + π/2. The loop visits
    // every float from π/2 up to that bound.
    const float last = TWO_PI + HALF_PI;
    for (float y = HALF_PI; y <= last; y = std::nextafter(y, 1e30f)) {
        const float expected = y >= TWO_PI ? y - TWO_PI : y;
        // FAIL stops at the first mismatch instead of reporting many.
        if (bits(wrap_angle(y)) != bits(expected)) {
            FAIL() << "wrap_angle(" << y << ") = " << wrap_angle(y) << ", not " << expected;
        }
    }
}

// Instantiates LaneSprites once per lane path, named by path_label.
INSTANTIATE_TEST_SUITE_P(Paths, LaneSprites, testing::ValuesIn(lane_paths()), path_label);
// Lets the suite have no instances on machines with no lane paths.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LaneSprites);

} // namespace
} // namespace vuro

/*
 * Checks the single-float trigonometry that the sprite kernels must reproduce. wrap_angle reduces
 * an argument into [0, 2π) and gives +0 for arguments beyond ±4096, NaN or infinity. The sine and
 * cosine are built on it: they give 0 for those arguments and must match fixed bit patterns.
 * cos_degrees must equal deterministic_cos of the tilt times DEG, which decides the spin direction
 * shown elsewhere.
 */
#include "examples/solar/trigonometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vuro {
namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

TEST(WrapAngle, ArgumentsOutsideTheRangeGiveZero) {
    for (float x : {nan_value, 4096.5f, -5000.0f, std::numeric_limits<float>::infinity(), 1e30f}) {
        // Out-of-range arguments are not reduced; they map straight to 0.
        EXPECT_EQ(wrap_angle(x), 0.0f) << x;
    }
}

TEST(WrapAngle, ReducesTheLargestAcceptedArgument) {
    // ±4096 are still accepted and reduce to within 1e-3 of the double-precision remainder.
    EXPECT_NEAR(wrap_angle(4096.0f), std::fmod(4096.0, 2 * M_PI), 1e-3);
    EXPECT_NEAR(wrap_angle(-4096.0f), 2 * M_PI - std::fmod(4096.0, 2 * M_PI), 1e-3);
}

TEST(WrapAngle, ZeroResultsArePositiveZero) {
    // -1e-9 + 2π rounds to 2π in float, which lies outside the range, so the result must come out
    // as +0 instead.
    for (float x : {-0.0f, 0.0f, TWO_PI, -TWO_PI, 2 * TWO_PI, -1e-9f}) {
        const float r = wrap_angle(x);
        EXPECT_EQ(r, 0.0f) << x;
        EXPECT_FALSE(std::signbit(r)) << x;
    }
}

TEST(WrapAngle, ResultsStayInsideZeroToTwoPi) {
    // Steps of 0.37 across the whole accepted range, with each value's neighbouring floats.
    for (float x = -4096.0f; x <= 4096.0f; x += 0.37f) {
        for (float y : {x, std::nextafter(x, -5000.0f), std::nextafter(x, 5000.0f)}) {
            const float r = wrap_angle(y);
            ASSERT_TRUE(r >= 0.0f && r < TWO_PI) << y << " -> " << r;
            ASSERT_FALSE(std::signbit(r)) << y;
        }
    }
    // Multiples of 2π and their neighbours, where the reduction has to choose between two whole
    // turns.
    for (int k = -600; k <= 600; ++k) {
        const float multiple = static_cast<float>(k) * TWO_PI;
        for (float y : {multiple, std::nextafter(multiple, -5000.0f), std::nextafter(multiple, 5000.0f)}) {
            const float r = wrap_angle(y);
            ASSERT_TRUE(r >= 0.0f && r < TWO_PI) << y << " -> " << r;
        }
    }
}

TEST(DeterministicTrigonometry, KnownValues) {
    EXPECT_EQ(deterministic_sin(0.0f), 0.0f);
    EXPECT_NEAR(deterministic_sin(HALF_PI), 1.0f, 4 * std::numeric_limits<float>::epsilon());
    EXPECT_NEAR(deterministic_cos(0.0f), 1.0f, 4 * std::numeric_limits<float>::epsilon());
    // 1e6 is out of range, so the result is 0, not the cosine of a reduced angle.
    EXPECT_EQ(deterministic_cos(1e6f), 0.0f);
    EXPECT_EQ(deterministic_sin(nan_value), 0.0f);
    EXPECT_EQ(deterministic_cos(nan_value), 0.0f);
    // -4097 is just past the accepted range.
    EXPECT_EQ(deterministic_sin(-4097.0f), 0.0f);
}

TEST(DeterministicTrigonometry, FollowsTheSystemFunctionsClosely) {
    for (float x = -10.0f; x <= 10.0f; x += 0.001f) {
        // Within 2e-6 of the double-precision functions across [-10, 10].
        ASSERT_NEAR(deterministic_sin(x), std::sin(static_cast<double>(x)), 2e-6) << x;
        ASSERT_NEAR(deterministic_cos(x), std::cos(static_cast<double>(x)), 2e-6) << x;
    }
}

// The exact bits of the operations in their written order: a fused multiply-add, a wider intermediate,
// a reordered sum or the library's own sine would each change some of them.
TEST(DeterministicTrigonometry, GivesTheExactBitsOfTheWrittenOperations) {
    const struct {
        float x;
        uint32_t wrapped, sine, cosine;
    } cases[] = {
        {0.1f, 0x3dcccccdu, 0x3dcc7577u, 0x3f7eb898u},     {1.0f, 0x3f800000u, 0x3f576aa4u, 0x3f0a513fu},
        {2.0f, 0x40000000u, 0x3f68c7b9u, 0xbed51135u},     {3.0f, 0x40400000u, 0x3e1081c9u, 0xbf7d7025u},
        {4.0f, 0x40800000u, 0xbf41bdceu, 0xbf275530u},     {5.5f, 0x40b00000u, 0xbf349e4cu, 0x3f356b62u},
        {-1.0f, 0x40a90fdbu, 0xbf576aa4u, 0x3f0a5143u},    {-2.5f, 0x40721fb6u, 0xbf193579u, 0xbf4d17beu},
        {100.0f, 0x40b81230u, 0xbf01a134u, 0x3f5cc0ecu},   {4096.0f, 0x40b4ae00u, 0xbf18410au, 0x3f4dcd77u},
        {-4096.0f, 0x3f230000u, 0x3f18351cu, 0x3f4dd648u},
    };
    // The reduced angle, the sine and the cosine are all compared by bit pattern.
    for (const auto& c : cases) {
        EXPECT_EQ(std::bit_cast<uint32_t>(wrap_angle(c.x)), c.wrapped) << c.x;
        EXPECT_EQ(std::bit_cast<uint32_t>(deterministic_sin(c.x)), c.sine) << c.x;
        EXPECT_EQ(std::bit_cast<uint32_t>(deterministic_cos(c.x)), c.cosine) << c.x;
    }
}

// The tilts are those of the eight planets, plus 89 and 91 either side of a right angle.
TEST(CosDegrees, SignFollowsTheTilt) {
    const struct {
        float degrees;
        bool negative;
    } cases[] = {{0.034f, false}, {177.36f, true}, {23.44f, false}, {25.19f, false}, {3.13f, false},
                 {26.73f, false}, {97.77f, true},  {28.32f, false}, {89.0f, false},  {91.0f, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(0.0f > cos_degrees(c.degrees), c.negative) << c.degrees;
    }
    // Near 0.5 rather than exact, since DEG and the products are rounded floats.
    EXPECT_NEAR(cos_degrees(60.0f), 0.5f, 1e-6f);
}

// cos_degrees is the cosine of degrees x DEG, bit for bit; a right angle gives exactly +0 (not negative).
TEST(CosDegrees, IsTheCosineOfTheProductWithDeg) {
    EXPECT_EQ(std::bit_cast<uint32_t>(cos_degrees(90.0f)), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(cos_degrees(std::nextafter(90.0f, 91.0f))), 0xb4800000u);
    for (float degrees : {0.034f, 177.36f, 23.44f, 97.77f, 60.0f, 89.99f, 270.0f, -45.0f}) {
        EXPECT_EQ(std::bit_cast<uint32_t>(cos_degrees(degrees)),
                  std::bit_cast<uint32_t>(deterministic_cos(degrees * DEG)))
            << degrees;
    }
}

} // namespace
} // namespace vuro

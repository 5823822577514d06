#include "examples/solar/trigonometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vuro {
namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

TEST(WrapAngle, ArgumentsOutsideTheRangeGiveZero) {
    for (float x : {nan_value, 4096.5f, -5000.0f, std::numeric_limits<float>::infinity(), 1e30f}) {
        EXPECT_EQ(wrap_angle(x), 0.0f) << x;
    }
}

TEST(WrapAngle, ReducesTheLargestAcceptedArgument) {
    EXPECT_NEAR(wrap_angle(4096.0f), std::fmod(4096.0, 2 * M_PI), 1e-3);
    EXPECT_NEAR(wrap_angle(-4096.0f), 2 * M_PI - std::fmod(4096.0, 2 * M_PI), 1e-3);
}

TEST(WrapAngle, ZeroResultsArePositiveZero) {
    for (float x : {-0.0f, 0.0f, TWO_PI, -TWO_PI, 2 * TWO_PI, -1e-9f}) {
        const float r = wrap_angle(x);
        EXPECT_EQ(r, 0.0f) << x;
        EXPECT_FALSE(std::signbit(r)) << x;
    }
}

TEST(WrapAngle, ResultsStayInsideZeroToTwoPi) {
    for (float x = -4096.0f; x <= 4096.0f; x += 0.37f) {
        for (float y : {x, std::nextafter(x, -5000.0f), std::nextafter(x, 5000.0f)}) {
            const float r = wrap_angle(y);
            ASSERT_TRUE(r >= 0.0f && r < TWO_PI) << y << " -> " << r;
            ASSERT_FALSE(std::signbit(r)) << y;
        }
    }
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
    EXPECT_EQ(deterministic_cos(1e6f), 0.0f);
    EXPECT_EQ(deterministic_sin(nan_value), 0.0f);
    EXPECT_EQ(deterministic_cos(nan_value), 0.0f);
    EXPECT_EQ(deterministic_sin(-4097.0f), 0.0f);
}

TEST(DeterministicTrigonometry, FollowsTheSystemFunctionsClosely) {
    for (float x = -10.0f; x <= 10.0f; x += 0.001f) {
        ASSERT_NEAR(deterministic_sin(x), std::sin(static_cast<double>(x)), 2e-6) << x;
        ASSERT_NEAR(deterministic_cos(x), std::cos(static_cast<double>(x)), 2e-6) << x;
    }
}

TEST(CosDegrees, SignFollowsTheTilt) {
    const struct {
        float degrees;
        bool negative;
    } cases[] = {{0.034f, false}, {177.36f, true}, {23.44f, false}, {25.19f, false}, {3.13f, false},
                 {26.73f, false}, {97.77f, true},  {28.32f, false}, {89.0f, false},  {91.0f, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(0.0f > cos_degrees(c.degrees), c.negative) << c.degrees;
    }
    EXPECT_NEAR(cos_degrees(60.0f), 0.5f, 1e-6f);
}

} // namespace
} // namespace vuro

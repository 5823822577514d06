/*
 * Reduces an angle into [0, 2pi) and evaluates sine as an odd polynomial up to a^13, by Horner's
 * rule in b = a*a, on an angle folded into [-pi/2, pi/2]. Cosine adds pi/2 to the reduced angle
 * and reuses sine, and degrees are scaled by DEG first.
 */
#include "examples/solar/trigonometry.h"

#include <cmath>
#include <cstdint>

namespace vuro {
namespace {

bool outside_wrap_range(float x) {
    return std::isnan(x) || std::fabs(x) > WRAP_LIMIT;
}

} // namespace

float wrap_angle(float x) {
    if (outside_wrap_range(x)) {
        return 0.0f;
    }
    const float q = x / TWO_PI;
    // lroundf rounds to nearest, so a result above q steps down one to give the floor: x = -1
    // gives q ≈ -0.159, k = 0, then -1, and r ≈ 5.283.
    int32_t k = static_cast<int32_t>(std::lroundf(q));
    if (static_cast<float>(k) > q) {
        k = k - 1;
    }
    float r = x - static_cast<float>(k) * TWO_PI;
    // Rounding in k * TWO_PI can leave r just below 0 or at 2pi, so one more period is added or
    // taken off.
    if (r < 0.0f) {
        r = r + TWO_PI;
        if (r >= TWO_PI) {
            r = 0.0f;
        } else if (r < 0.0f) {
            return 0.0f;
        }
    } else if (r >= TWO_PI) {
        r = r - TWO_PI;
        if (r >= TWO_PI) {
            return 0.0f;
        }
    }
    // A -0 result compares equal to 0 and becomes +0 here.
    if (r == 0.0f) {
        return 0.0f;
    }
    return r;
}

float deterministic_sin(float x) {
    if (outside_wrap_range(x)) {
        return 0.0f;
    }
    float a = wrap_angle(x);
    // Angles above pi are taken to (-pi, 0] and reflected past -pi/2: a = 4 gives -2.283, then
    // -0.858, whose sine matches sin 4 ≈ -0.757.
    if (a > PI) {
        a = a - TWO_PI;
        if (a < -HALF_PI) {
            a = -PI - a;
        }
    } else if (a > HALF_PI) {
        a = PI - a;
    }
    const float b = a * a;
    float p = 1.605904e-10f;
    p = p * b - 2.50521e-8f;
    p = p * b + 2.755732e-6f;
    p = p * b - 0.0001984127f;
    p = p * b + 0.008333333f;
    p = p * b - 0.16666667f;
    p = p * b + 1.0f;
    return p * a;
}

float deterministic_cos(float x) {
    if (outside_wrap_range(x)) {
        return 0.0f;
    }
    // The shifted angle can reach about 7.85; deterministic_sin wraps it again.
    return deterministic_sin(wrap_angle(x) + HALF_PI);
}

float cos_degrees(float degrees) {
    return deterministic_cos(degrees * DEG);
}

} // namespace vuro

#pragma once

// Sine and cosine by the program's own range reduction and polynomial, in single precision with every
// operation in the written order, so that the same inputs give the same results on every machine.

namespace vuro {

inline constexpr float TWO_PI = 6.2831855f;
inline constexpr float PI = 3.1415927f;
inline constexpr float HALF_PI = 1.5707964f;
inline constexpr float DEG = 0.017453292f;
// Arguments beyond this magnitude (and NaN) give 0.
inline constexpr float WRAP_LIMIT = 4096.0f;

// The angle reduced to [0, 2pi); never -0. NaN and |x| > 4096 give 0.
float wrap_angle(float x);

float deterministic_sin(float x);
float deterministic_cos(float x);

float cos_degrees(float degrees);

} // namespace vuro

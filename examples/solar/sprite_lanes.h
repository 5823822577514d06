#pragma once

// The sprite evaluated several pixels at once. Each lane performs exactly the single-precision
// operations of evaluate_sprite_pixel and of the deterministic trigonometry, in the same order; IEEE
// addition, multiplication, division and square root are correctly rounded per lane, so every lane gives
// the bits the one-pixel code gives. Branches become selections, computing both sides. A step is left out
// only where it provably cannot change a lane's result; each such place says why.
//
// Included only by the kernel files, each compiled for its own instruction set; everything here has
// internal linkage so that no instantiation compiled for a wider instruction set can be shared with
// code that runs on any x86-64 machine.
//
// A lane set L provides: the vector type F with width lanes, I for 32-bit integers, M for a mask with
// one flag per lane, and the operations used below.

#include "examples/solar/sprite_frame.h"
#include "examples/solar/trigonometry.h"

#include <cstdint>

namespace vuro {
namespace {

template <class L> struct sprite_lanes {
    using F = typename L::F;
    using I = typename L::I;
    using M = typename L::M;

    // wrap_angle. Its rounding to the nearest integer followed by the step down when that lies above q
    // is exactly the floor of q, which L::floor computes for |q| < 2^31 (|x| <= 4096 keeps q small).
    // The two corrections, r + TWO_PI for r < 0 and r - TWO_PI (computed as r + -TWO_PI, the same
    // operation) for r >= TWO_PI, become one addition of 0, TWO_PI or -TWO_PI; adding 0 keeps r, except
    // that -0 becomes +0, as the last step would make it anyway. Every way of returning 0 (a corrected
    // value still outside [0, TWO_PI), a zero, an argument out of range) leaves a result outside
    // (0, TWO_PI), and a corrected r - TWO_PI is never negative; so the lanes kept are exactly those
    // whose result lies in (0, TWO_PI), and clearing the others gives +0.
    static F wrap(F x) {
        const F zero = L::zero();
        const F two_pi = L::set(TWO_PI);
        const M valid = L::le(L::abs(x), L::set(WRAP_LIMIT));
        const F k = L::floor(L::div(x, two_pi));
        const F r = L::sub(x, L::mul(k, two_pi));
        const F correction = L::merge_disjoint(L::keep_where(L::lt(r, zero), two_pi),
                                               L::keep_where(L::ge(r, two_pi), L::set(-TWO_PI)));
        const F result = L::add(r, correction);
        const M kept = L::both(valid, L::both(L::gt(result, zero), L::lt(result, two_pi)));
        return L::keep_where(kept, result);
    }

    // deterministic_sin from the wrapped angle a in [0, 2pi) on.
    static F sin_of_wrapped(F a) {
        F below = L::sub(a, L::set(TWO_PI));
        below = L::select(L::lt(below, L::set(-HALF_PI)), L::sub(L::set(-PI), below), below);
        const F mirrored = L::select(L::gt(a, L::set(HALF_PI)), L::sub(L::set(PI), a), a);
        const F reduced = L::select(L::gt(a, L::set(PI)), below, mirrored);

        const F b = L::mul(reduced, reduced);
        F p = L::set(1.605904e-10f);
        p = L::sub(L::mul(p, b), L::set(2.50521e-8f));
        p = L::add(L::mul(p, b), L::set(2.755732e-6f));
        p = L::sub(L::mul(p, b), L::set(0.0001984127f));
        p = L::add(L::mul(p, b), L::set(0.008333333f));
        p = L::sub(L::mul(p, b), L::set(0.16666667f));
        p = L::add(L::mul(p, b), L::set(1.0f));
        return L::mul(p, reduced);
    }

    // deterministic_sin. Its own range check is not repeated: wrap gives +0 for every argument the check
    // refuses, and the polynomial turns +0 into +0, the value the check returns.
    static F sin(F x) { return sin_of_wrapped(wrap(x)); }

    // deterministic_cos. Its inner wrap_angle of y = wrap_angle(x) + pi/2, which lies in
    // [pi/2, 2pi + pi/2), is one conditional subtraction: y / TWO_PI rounds to a value below 1 for every
    // float y below TWO_PI, so the floor is 1 exactly when y >= TWO_PI (a test checks every such y);
    // y - TWO_PI is then exact and in [0, pi/2], and y itself is in [pi/2, 2pi). No range check or
    // correction step of wrap_angle applies there, and y - 0 is y, as in the one-value code.
    static F cos(F x) {
        const M valid = L::le(L::abs(x), L::set(WRAP_LIMIT));
        const F y = L::add(wrap(x), L::set(HALF_PI));
        const F two_pi = L::set(TWO_PI);
        const F wrapped = L::sub(y, L::keep_where(L::ge(y, two_pi), two_pi));
        return L::keep_where(valid, sin_of_wrapped(wrapped));
    }

    // The clamp to 0..255, then rounding half away from zero (lroundf). L::min(x, 255) is 255 unless
    // x < 255, the same as the clamp's 255 < x test for every number. For x >= 0 (or -0) the truncation
    // n is exact, x - n is exact, and lroundf(x) is n + (x - n >= 0.5).
    static I channel(F channel_value, F brightness) {
        F x = L::mul(channel_value, brightness);
        x = L::zero_where(L::gt(L::zero(), x), x);
        x = L::min(x, L::set(255.0f));
        const I whole = L::truncate(x);
        const F fraction = L::sub(x, L::to_float(whole));
        return L::add_one_where(whole, L::ge(fraction, L::set(0.5f)));
    }

    // The pixels of one lane group: f holds the lanes' horizontal coordinates, e the row's, g = f f + e e;
    // lanes outside the disk (inside false) give 0.
    static I pixels(const sprite_frame& frame, F f, F e, F g, M inside) {
        const F minus_f = L::negate(f);
        const F minus_e = L::negate(e);
        const F z = L::sqrt(L::sub(L::set(1.0f), g));

        F l =
            L::add(L::sub(L::mul(L::set(0.4f), minus_f), L::mul(L::set(0.5f), e)), L::mul(L::set(0.72f), z));
        l = L::zero_where(L::gt(L::zero(), l), l);

        const F view_cos = L::set(VIEW_TILT_COS);
        const F view_sin = L::set(VIEW_TILT_SIN);
        const F m = L::add(L::mul(z, view_cos), L::mul(minus_e, view_sin));
        const F h = L::add(L::mul(z, view_sin), L::mul(view_cos, e));
        const F ct = L::set(frame.ct);
        const F st = L::set(frame.st);
        const F cs = L::set(frame.cs);
        const F ss = L::set(frame.ss);
        const F o = L::sub(L::mul(ct, m), L::mul(st, h));
        const F m2 = L::add(L::mul(m, st), L::mul(h, ct));
        const F u = L::add(L::mul(f, cs), L::mul(ss, o));
        const F v = L::add(L::mul(minus_f, ss), L::mul(o, cs));

        const F a = L::mul(sin(L::add(L::mul(L::set(15.0f), m2), L::add(u, u))), L::set(0.065f));
        const F b = L::mul(L::mul(sin(L::add(L::mul(L::set(44.0f), u), L::mul(L::set(9.0f), v))),
                                  cos(L::mul(L::set(37.0f), m2))),
                           L::set(0.022f));
        const F p = L::mul(L::mul(sin(L::add(L::mul(L::set(4.0f), u), L::mul(L::set(3.0f), v))),
                                  cos(L::mul(L::set(5.0f), m2))),
                           L::set(0.1f));
        const F k = L::add(L::add(L::add(p, a), L::add(L::mul(l, L::set(0.72f)), L::set(0.28f))), b);

        const I red = channel(L::set(frame.red), k);
        const I green = channel(L::set(frame.green), k);
        const I blue = channel(L::set(frame.blue), k);
        return L::opaque_pixels(red, green, blue, inside);
    }

    // Sine (or cosine) of `count` values, count a multiple of L::width.
    static void trigonometry(bool cosine, const float* x, float* result, int count) {
        for (int at = 0; at < count; at += L::width) {
            const F value = L::load(x + at);
            L::store_floats(result + at, cosine ? cos(value) : sin(value));
        }
    }

    // Fills a zeroed SPRITE_SIDE x SPRITE_SIDE image; groups of lanes wholly outside the disk are left 0.
    static void fill(const sprite_frame& frame, uint32_t* image) {
        constexpr int side = 128;
        static_assert(side % L::width == 0, "a row is a whole number of lane groups");
        float columns[side];
        for (int column = 0; column < side; ++column) {
            columns[column] = static_cast<float>(column - SPRITE_CENTRE) / SPRITE_RADIUS;
        }
        for (int row = 0; row < side; ++row) {
            const F e = L::set(static_cast<float>(row - SPRITE_CENTRE) / SPRITE_RADIUS);
            for (int column = 0; column < side; column += L::width) {
                const F f = L::load(columns + column);
                const F g = L::add(L::mul(f, f), L::mul(e, e));
                const M inside = L::le(g, L::set(1.0f));
                if (!L::any(inside)) {
                    continue;
                }
                L::store(image + row * side + column, pixels(frame, f, e, g, inside));
            }
        }
    }
};

} // namespace
} // namespace vuro

#pragma once

// The sprite evaluated several pixels at once. Each lane performs exactly the single-precision
// operations of evaluate_sprite_pixel and of the deterministic trigonometry, in the same order; IEEE
// addition, multiplication, division and square root are correctly rounded per lane, so every lane gives
// the bits the one-pixel code gives. Branches become selections, computing both sides.
//
// Included only by the kernel files, each compiled for its own instruction set; everything here has
// internal linkage so that no instantiation compiled for a wider instruction set can be shared with
// code that runs on any x86-64 machine.
//
// A lane set L provides: the vector type F with width lanes, I for 32-bit integers, and the operations
// used below. Masks are vectors of all-one or all-zero lanes.

#include "examples/solar/sprite_frame.h"
#include "examples/solar/trigonometry.h"

#include <cstdint>

namespace vuro {
namespace {

template <class L> struct sprite_lanes {
    using F = typename L::F;
    using I = typename L::I;

    // wrap_angle. Its rounding to the nearest integer followed by the step down when that lies above q
    // is exactly the floor of q, which L::floor computes for |q| < 2^31 (|x| <= 4096 keeps q small).
    static F wrap(F x) {
        const F zero = L::zero();
        const F two_pi = L::set(TWO_PI);
        const F valid = L::le(L::abs(x), L::set(WRAP_LIMIT));
        const F q = L::div(x, two_pi);
        const F k = L::floor(q);
        const F r = L::sub(x, L::mul(k, two_pi));

        F raised = L::add(r, two_pi);
        raised = L::select(L::ge(raised, two_pi), zero, raised);
        raised = L::select(L::lt(raised, zero), zero, raised);
        F lowered = L::sub(r, two_pi);
        lowered = L::select(L::ge(lowered, two_pi), zero, lowered);

        F result = L::select(L::lt(r, zero), raised, L::select(L::ge(r, two_pi), lowered, r));
        result = L::select(L::eq(result, zero), zero, result);
        return L::select(valid, result, zero);
    }

    static F sin(F x) {
        const F valid = L::le(L::abs(x), L::set(WRAP_LIMIT));
        const F a = wrap(x);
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
        return L::select(valid, L::mul(p, reduced), L::zero());
    }

    static F cos(F x) {
        const F valid = L::le(L::abs(x), L::set(WRAP_LIMIT));
        return L::select(valid, sin(L::add(wrap(x), L::set(HALF_PI))), L::zero());
    }

    // The clamp to 0..255, then rounding half away from zero (lroundf). For x >= 0 (or -0) the
    // truncation n is exact, x - n is exact, and lroundf(x) is n + (x - n >= 0.5).
    static I channel(F channel_value, F brightness) {
        const F zero = L::zero();
        const F top = L::set(255.0f);
        F x = L::mul(channel_value, brightness);
        x = L::select(L::gt(zero, x), zero, L::select(L::lt(top, x), top, x));
        const I whole = L::truncate(x);
        const F fraction = L::sub(x, L::to_float(whole));
        return L::add_one_where(whole, L::ge(fraction, L::set(0.5f)));
    }

    // The pixels of one lane group: f holds the lanes' horizontal coordinates, e the row's, g = f f + e e;
    // lanes outside the disk (inside false) give 0.
    static I pixels(const sprite_frame& frame, F f, F e, F g, F inside) {
        const F minus_f = L::negate(f);
        const F minus_e = L::negate(e);
        const F z = L::sqrt(L::sub(L::set(1.0f), g));

        F l =
            L::add(L::sub(L::mul(L::set(0.4f), minus_f), L::mul(L::set(0.5f), e)), L::mul(L::set(0.72f), z));
        l = L::select(L::gt(L::zero(), l), L::zero(), l);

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
                const F inside = L::le(g, L::set(1.0f));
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

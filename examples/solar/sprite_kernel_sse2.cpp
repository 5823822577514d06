// Four pixels at a time with SSE2, which every x86-64 CPU has.

#include "examples/solar/sprite_kernels.h"
#include "examples/solar/sprite_lanes.h"

#include <emmintrin.h>

namespace vuro {
namespace {

struct sse2_lanes {
    using F = __m128;
    // A mask lane is all ones or all zeros.
    using M = F;
    using I = __m128i;
    static constexpr int width = 4;

    static F zero() { return _mm_setzero_ps(); }
    static F set(float value) { return _mm_set1_ps(value); }
    static F load(const float* values) { return _mm_loadu_ps(values); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F sqrt(F a) { return _mm_sqrt_ps(a); }
    static F negate(F a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static M eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    static M lt(F a, F b) { return _mm_cmplt_ps(a, b); }
    static M le(F a, F b) { return _mm_cmple_ps(a, b); }
    static M gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static M ge(F a, F b) { return _mm_cmpge_ps(a, b); }
    static F select(M mask, F a, F b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    static F zero_where(M mask, F a) { return _mm_andnot_ps(mask, a); }
    static F keep_where(M mask, F a) { return _mm_and_ps(mask, a); }
    static M both(M a, M b) { return _mm_and_ps(a, b); }
    // Bitwise or of two values of which no lane holds a nonzero in both.
    static F merge_disjoint(F a, F b) { return _mm_or_ps(a, b); }
    // The second operand unless a < b.
    static F min(F a, F b) { return _mm_min_ps(a, b); }
    static bool any(M mask) { return _mm_movemask_ps(mask) != 0; }

    // Floor for |q| < 2^31: truncate towards zero, then step down where that went up.
    static F floor(F q) {
        const F truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(q));
        return select(gt(truncated, q), sub(truncated, set(1.0f)), truncated);
    }
    static I truncate(F a) { return _mm_cvttps_epi32(a); }
    static F to_float(I a) { return _mm_cvtepi32_ps(a); }
    // A true mask lane is -1, so subtracting it adds one.
    static I add_one_where(I a, M mask) { return _mm_sub_epi32(a, _mm_castps_si128(mask)); }
    static I opaque_pixels(I red, I green, I blue, M inside) {
        I pixel = _mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8));
        pixel = _mm_or_si128(_mm_or_si128(pixel, blue), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
        return _mm_and_si128(pixel, _mm_castps_si128(inside));
    }
    static void store_floats(float* target, F values) { _mm_storeu_ps(target, values); }
    static void store(uint32_t* target, I pixels) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), pixels);
    }
};

} // namespace

void trigonometry_sse2(bool cosine, const float* x, float* result, int count) {
    sprite_lanes<sse2_lanes>::trigonometry(cosine, x, result, count);
}

void fill_sprite_sse2(const sprite_frame& frame, uint32_t* image) {
    sprite_lanes<sse2_lanes>::fill(frame, image);
}

} // namespace vuro

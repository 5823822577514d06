// Sixteen pixels at a time with AVX-512F. This file alone is built with -mavx512f; it is called only
// after the CPU has been asked whether it supports AVX-512F.

#include "examples/solar/sprite_kernels.h"
#include "examples/solar/sprite_lanes.h"

// GCC 12's AVX-512 intrinsics pass an undefined vector as the unused merge source of their unmasked
// forms (_mm512_sqrt_ps, _mm512_min_ps, conversions), which it then reports as maybe uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace vuro {
namespace {

struct avx512_lanes {
    using F = __m512;
    using M = __mmask16;
    using I = __m512i;
    static constexpr int width = 16;

    static F zero() { return _mm512_setzero_ps(); }
    static F set(float value) { return _mm512_set1_ps(value); }
    static F load(const float* values) { return _mm512_loadu_ps(values); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F div(F a, F b) { return _mm512_div_ps(a, b); }
    static F sqrt(F a) { return _mm512_sqrt_ps(a); }
    static F negate(F a) {
        return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), _mm512_set1_epi32(INT32_MIN)));
    }
    static F abs(F a) { return _mm512_abs_ps(a); }
    // Ordered, non-signalling comparisons: a NaN lane compares false, as in scalar code.
    static M eq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    static M lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M le(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    static M gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M ge(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    static F select(M mask, F a, F b) { return _mm512_mask_blend_ps(mask, b, a); }
    static F zero_where(M mask, F a) { return _mm512_maskz_mov_ps(static_cast<M>(~mask), a); }
    static F keep_where(M mask, F a) { return _mm512_maskz_mov_ps(mask, a); }
    static M both(M a, M b) { return static_cast<M>(a & b); }
    // Bitwise or of two values of which no lane holds a nonzero in both.
    static F merge_disjoint(F a, F b) {
        return _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)));
    }
    // The second operand unless a < b.
    static F min(F a, F b) { return _mm512_min_ps(a, b); }
    static bool any(M mask) { return mask != 0; }

    static F floor(F q) { return _mm512_roundscale_ps(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static I truncate(F a) { return _mm512_cvttps_epi32(a); }
    static F to_float(I a) { return _mm512_cvtepi32_ps(a); }
    static I add_one_where(I a, M mask) { return _mm512_mask_add_epi32(a, mask, a, _mm512_set1_epi32(1)); }
    static I opaque_pixels(I red, I green, I blue, M inside) {
        I pixel = _mm512_or_si512(_mm512_slli_epi32(red, 16), _mm512_slli_epi32(green, 8));
        pixel =
            _mm512_or_si512(_mm512_or_si512(pixel, blue), _mm512_set1_epi32(static_cast<int>(0xFF000000u)));
        return _mm512_maskz_mov_epi32(inside, pixel);
    }
    static void store_floats(float* target, F values) { _mm512_storeu_ps(target, values); }
    static void store(uint32_t* target, I pixels) { _mm512_storeu_si512(target, pixels); }
};

} // namespace

void trigonometry_avx512(bool cosine, const float* x, float* result, int count) {
    sprite_lanes<avx512_lanes>::trigonometry(cosine, x, result, count);
}

void fill_sprite_avx512(const sprite_frame& frame, uint32_t* image) {
    sprite_lanes<avx512_lanes>::fill(frame, image);
}

} // namespace vuro

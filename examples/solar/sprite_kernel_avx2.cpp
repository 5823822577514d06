// Eight pixels at a time with AVX2. This file alone is built with -mavx2; it is called only after the
// CPU has been asked whether it supports AVX2.

#include "examples/solar/sprite_kernels.h"
#include "examples/solar/sprite_lanes.h"

#include <immintrin.h>

namespace vuro {
namespace {

struct avx2_lanes {
    using F = __m256;
    // A mask lane is all ones or all zeros.
    using M = F;
    using I = __m256i;
    static constexpr int width = 8;

    static F zero() { return _mm256_setzero_ps(); }
    static F set(float value) { return _mm256_set1_ps(value); }
    static F load(const float* values) { return _mm256_loadu_ps(values); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F sqrt(F a) { return _mm256_sqrt_ps(a); }
    static F negate(F a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
    static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    // Ordered, non-signalling comparisons: a NaN lane compares false, as in scalar code.
    static M eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static M lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static M le(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static M gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static M ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static F select(M mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    static F zero_where(M mask, F a) { return _mm256_andnot_ps(mask, a); }
    static F keep_where(M mask, F a) { return _mm256_and_ps(mask, a); }
    static M both(M a, M b) { return _mm256_and_ps(a, b); }
    // Bitwise or of two values of which no lane holds a nonzero in both.
    static F merge_disjoint(F a, F b) { return _mm256_or_ps(a, b); }
    // The second operand unless a < b.
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static bool any(M mask) { return _mm256_movemask_ps(mask) != 0; }

    static F floor(F q) { return _mm256_floor_ps(q); }
    static I truncate(F a) { return _mm256_cvttps_epi32(a); }
    static F to_float(I a) { return _mm256_cvtepi32_ps(a); }
    // A true mask lane is -1, so subtracting it adds one.
    static I add_one_where(I a, M mask) { return _mm256_sub_epi32(a, _mm256_castps_si256(mask)); }
    static I opaque_pixels(I red, I green, I blue, M inside) {
        I pixel = _mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(green, 8));
        pixel =
            _mm256_or_si256(_mm256_or_si256(pixel, blue), _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
        return _mm256_and_si256(pixel, _mm256_castps_si256(inside));
    }
    static void store_floats(float* target, F values) { _mm256_storeu_ps(target, values); }
    static void store(uint32_t* target, I pixels) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), pixels);
    }
};

} // namespace

void trigonometry_avx2(bool cosine, const float* x, float* result, int count) {
    sprite_lanes<avx2_lanes>::trigonometry(cosine, x, result, count);
}

void fill_sprite_avx2(const sprite_frame& frame, uint32_t* image) {
    sprite_lanes<avx2_lanes>::fill(frame, image);
}

} // namespace vuro

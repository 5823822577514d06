#pragma once

// The lane kernels behind render_planet_sprite, each in a file built for its instruction set. Each
// fills a zeroed 128 x 128 image; call one only when the CPU supports its instructions.

#include <cstdint>

namespace vuro {

struct sprite_frame;

// The lane sine or cosine of `count` values (a multiple of 16), for comparing the lanes with the one-value
// functions.
void trigonometry_sse2(bool cosine, const float* x, float* result, int count);
void trigonometry_avx2(bool cosine, const float* x, float* result, int count);
void trigonometry_avx512(bool cosine, const float* x, float* result, int count);

void fill_sprite_sse2(const sprite_frame& frame, uint32_t* image);
void fill_sprite_avx2(const sprite_frame& frame, uint32_t* image);
void fill_sprite_avx512(const sprite_frame& frame, uint32_t* image);

} // namespace vuro

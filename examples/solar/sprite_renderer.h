#pragma once

#include "canvas/pixel_buffer.h"
#include "examples/solar/planet_model.h"

#include <vector>

namespace vuro {

inline constexpr int SPRITE_SIDE = 128;
inline constexpr int SPRITE_PIXELS = SPRITE_SIDE * SPRITE_SIDE;

// Draws the body as a lit, tilted and turning sphere of radius 61 about pixel (64, 64) into a new
// 128 x 128 buffer: 0 outside the disk, opaque 0xFFRRGGBB inside. Depends only on the planet's spin
// period, axial tilt and colour and on `days`; the same inputs always give the same pixels.
pixel_buffer render_planet_sprite(const planet_record& planet, float days);

// The ways of evaluating the sprite; all of them give the same pixels, bit for bit.
enum class sprite_path {
    reference, // one pixel at a time, the formulas as written
    sse2,      // four pixels at a time
    avx2,      // eight pixels at a time
    avx512,    // sixteen pixels at a time
};

// The paths this machine can run, the reference first and the widest last.
std::vector<sprite_path> supported_sprite_paths();

// The path render_planet_sprite uses on this machine.
sprite_path fastest_sprite_path();

const char* sprite_path_name(sprite_path path);

// render_planet_sprite through one path; throws std::invalid_argument when this machine cannot run it.
pixel_buffer render_planet_sprite_on(sprite_path path, const planet_record& planet, float days);

} // namespace vuro

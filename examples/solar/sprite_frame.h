#pragma once

// What the sprite renderers share: the per-sprite inputs and the pixel evaluation one pixel at a time.
// The lane kernels in sprite_lanes.h repeat these operations in the same order.

// Kept free of library code: the lane kernels include it in files built for wider instruction sets.
#include <cstdint>

namespace vuro {

class pixel_buffer;
struct planet_record;

inline constexpr float SPRITE_RADIUS = 61.0f;
inline constexpr int SPRITE_CENTRE = 64;
inline constexpr float VIEW_TILT_COS = 0.89302856f;
inline constexpr float VIEW_TILT_SIN = 0.45f;

// The values that are the same for every pixel of one sprite.
struct sprite_frame {
    float cs = 0.0f; // cosine and sine of the spin angle
    float ss = 0.0f;
    float ct = 0.0f; // cosine and sine of the axial tilt
    float st = 0.0f;
    float red = 0.0f; // the base colour channels as floats
    float green = 0.0f;
    float blue = 0.0f;
};

sprite_frame prepare_sprite_frame(const planet_record& planet, float days);

// A new buffer of exactly SPRITE_SIDE x SPRITE_SIDE zero pixels.
pixel_buffer make_sprite_buffer();

// The pixel at (row, column) evaluated alone; 0 outside the disk.
uint32_t evaluate_sprite_pixel(const sprite_frame& frame, int row, int column);

} // namespace vuro

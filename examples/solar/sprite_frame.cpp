/*
 * Shades one planet sprite pixel by pixel. prepare_sprite_frame computes the spin and tilt sines
 * and cosines and the colour once per sprite. evaluate_sprite_pixel uses these to place a pixel on
 * a lit, rotating sphere and shade it. make_sprite_buffer supplies the zeroed image.
 */
#include "examples/solar/sprite_frame.h"

#include "canvas/pixel_buffer.h"
#include "examples/solar/planet_model.h"

#include "examples/solar/sprite_renderer.h"
#include "examples/solar/trigonometry.h"

#include <cmath>
#include <vector>

namespace vuro {
namespace {

// Scales, clamps to 0..255 and rounds half away from zero: channel 200 at brightness 0.9 gives
// 180, at 1.5 gives 300, which clamps to 255, and 127.5 rounds to 128.
uint32_t channel_byte(float channel, float brightness) {
    float x = channel * brightness;
    if (0.0f > x) {
        x = 0.0f;
    } else if (255.0f < x) {
        x = 255.0f;
    }
    return static_cast<uint32_t>(std::lroundf(x));
}

} // namespace

sprite_frame prepare_sprite_frame(const planet_record& planet, float days) {
    sprite_frame frame;
    const float s = compute_spin_angle(planet.spin_period, days);
    frame.cs = deterministic_cos(s);
    frame.ss = deterministic_sin(s);
    const float t = DEG * planet.axial_tilt;
    frame.ct = deterministic_cos(t);
    frame.st = deterministic_sin(t);
    frame.red = static_cast<float>(planet.red);
    frame.green = static_cast<float>(planet.green);
    frame.blue = static_cast<float>(planet.blue);
    return frame;
}

pixel_buffer make_sprite_buffer() {
    pixel_buffer buffer;
    std::vector<uint32_t>& pixels = *buffer.pixels;
    // A capacity below SPRITE_PIXELS means the resize will reallocate, so the side's derived state
    // is reset before that happens.
    if (pixels.capacity() < static_cast<size_t>(SPRITE_PIXELS) && buffer.side) {
        buffer.side->derived.reset();
    }
    pixels.resize(SPRITE_PIXELS, 0u);
    return buffer;
}

uint32_t evaluate_sprite_pixel(const sprite_frame& frame, int row, int column) {
    // Offsets from the centre in radii: row 64 gives e = 0, and column 125 gives f = 1 and g = 1,
    // still inside with z = 0, while column 126 gives g > 1 and a transparent pixel.
    const float e = static_cast<float>(row - SPRITE_CENTRE) / SPRITE_RADIUS;
    const float f = static_cast<float>(column - SPRITE_CENTRE) / SPRITE_RADIUS;
    const float g = f * f + e * e;
    if (g > 1.0f) {
        return 0;
    }
    const float z = std::sqrt(1.0f - g);

    float l = (0.4f * (-f) - 0.5f * e) + 0.72f * z;
    if (0.0f > l) {
        l = 0.0f;
    }

    const float m = z * VIEW_TILT_COS + (-e) * VIEW_TILT_SIN;
    const float h = z * VIEW_TILT_SIN + VIEW_TILT_COS * e;
    const float o = frame.ct * m - frame.st * h;
    const float m2 = m * frame.st + h * frame.ct;
    const float u = f * frame.cs + frame.ss * o;
    const float v = (-f) * frame.ss + o * frame.cs;

    const float a = deterministic_sin(15.0f * m2 + (u + u)) * 0.065f;
    const float b = (deterministic_sin(44.0f * u + 9.0f * v) * deterministic_cos(37.0f * m2)) * 0.022f;
    const float p = (deterministic_sin(4.0f * u + 3.0f * v) * deterministic_cos(5.0f * m2)) * 0.1f;
    // u and v turn with the spin angle, so these pattern terms move as the planet spins. The lane
    // kernels repeat this exact operation order to reproduce the same bits, so regrouping any sum
    // or product breaks their agreement.
    const float k = ((p + a) + (l * 0.72f + 0.28f)) + b;

    const uint32_t red = channel_byte(frame.red, k);
    const uint32_t green = channel_byte(frame.green, k);
    const uint32_t blue = channel_byte(frame.blue, k);
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

} // namespace vuro

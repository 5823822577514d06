/*
 * Renders a planet sprite on one of four paths: a pixel-by-pixel reference path and SSE2, AVX2 and
 * AVX-512 lane kernels. path_supported decides which paths exist from the build target and a
 * runtime CPU query, and fastest_sprite_path picks the widest of them. render_planet_sprite_on
 * then prepares the frame and the zeroed buffer and dispatches to the chosen path.
 */
#include "examples/solar/sprite_renderer.h"

#include "examples/solar/sprite_frame.h"
#include "examples/solar/sprite_kernels.h"

#include <stdexcept>
#include <string>

namespace vuro {
namespace {

#if defined(__x86_64__)
constexpr bool x86_kernels = true;
bool cpu_has_avx2() {
    return __builtin_cpu_supports("avx2");
}
bool cpu_has_avx512() {
    return __builtin_cpu_supports("avx512f");
}
#else
constexpr bool x86_kernels = false;
bool cpu_has_avx2() {
    return false;
}
bool cpu_has_avx512() {
    return false;
}
#endif

// The trailing false covers values outside the four enumerators.
bool path_supported(sprite_path path) {
    switch (path) {
    case sprite_path::reference:
        return true;
    case sprite_path::sse2:
        return x86_kernels;
    case sprite_path::avx2:
        return x86_kernels && cpu_has_avx2();
    case sprite_path::avx512:
        return x86_kernels && cpu_has_avx512();
    }
    return false;
}

void fill_reference(const sprite_frame& frame, pixel_buffer& buffer) {
    for (int row = 0; row < SPRITE_SIDE; ++row) {
        for (int column = 0; column < SPRITE_SIDE; ++column) {
            // Every pixel is written, so the reference path does not rely on the buffer starting
            // at zero.
            const uint64_t index = static_cast<uint64_t>(row) * SPRITE_SIDE + column;
            *buffer.pixel_at(index) = evaluate_sprite_pixel(frame, row, column);
        }
    }
}

} // namespace

#if !defined(__x86_64__)
// Elsewhere only the reference path exists; these are never called.
void fill_sprite_sse2(const sprite_frame&, uint32_t*) {}
void fill_sprite_avx2(const sprite_frame&, uint32_t*) {}
void fill_sprite_avx512(const sprite_frame&, uint32_t*) {}
#endif

pixel_buffer render_planet_sprite(const planet_record& planet, float days) {
    return render_planet_sprite_on(fastest_sprite_path(), planet, days);
}

std::vector<sprite_path> supported_sprite_paths() {
    std::vector<sprite_path> paths;
    // Paths come out in the fixed order reference, sse2, avx2, avx512, so reference is always
    // first.
    for (sprite_path path :
         {sprite_path::reference, sprite_path::sse2, sprite_path::avx2, sprite_path::avx512}) {
        if (path_supported(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

sprite_path fastest_sprite_path() {
    if (path_supported(sprite_path::avx512)) {
        return sprite_path::avx512;
    }
    if (path_supported(sprite_path::avx2)) {
        return sprite_path::avx2;
    }
    if (path_supported(sprite_path::sse2)) {
        return sprite_path::sse2;
    }
    return sprite_path::reference;
}

const char* sprite_path_name(sprite_path path) {
    switch (path) {
    case sprite_path::reference:
        return "reference";
    case sprite_path::sse2:
        return "sse2";
    case sprite_path::avx2:
        return "avx2";
    case sprite_path::avx512:
        return "avx512";
    }
    return "unknown";
}

pixel_buffer render_planet_sprite_on(sprite_path path, const planet_record& planet, float days) {
    // Rejects a path the CPU lacks before any kernel could run an unsupported instruction; the
    // message ends with the path's name, for example "avx512".
    if (!path_supported(path)) {
        throw std::invalid_argument(std::string("sprite path not supported on this CPU: ") +
                                    sprite_path_name(path));
    }
    const sprite_frame frame = prepare_sprite_frame(planet, days);
    // The kernels skip lane groups wholly outside the disk, so they depend on this buffer starting
    // at zero; they also write all 128 x 128 pixels contiguously from pixel_at(0).
    pixel_buffer buffer = make_sprite_buffer();
    switch (path) {
    case sprite_path::reference:
        fill_reference(frame, buffer);
        break;
    case sprite_path::sse2:
        fill_sprite_sse2(frame, buffer.pixel_at(0));
        break;
    case sprite_path::avx2:
        fill_sprite_avx2(frame, buffer.pixel_at(0));
        break;
    case sprite_path::avx512:
        fill_sprite_avx512(frame, buffer.pixel_at(0));
        break;
    }
    return buffer;
}

} // namespace vuro

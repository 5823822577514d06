#pragma once

// Reading a drawn frame back from the window's real framebuffer: colour comparison within a tolerance and
// counting the pixels that differ from the background.

#include "canvas/window_registry.h"
#include "platform/test_interface.h"

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace vuro::testing {

struct rgb {
    int red;
    int green;
    int blue;
    bool operator==(const rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const rgb& colour) {
    return out << "(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

inline rgb colour_of(uint32_t pixel) {
    return rgb{int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

inline bool within(const rgb& actual, const rgb& expected, int tolerance) {
    return std::abs(actual.red - expected.red) <= tolerance &&
           std::abs(actual.green - expected.green) <= tolerance &&
           std::abs(actual.blue - expected.blue) <= tolerance;
}

// The colour of one client pixel of the record's window.
inline rgb pixel_at(const window_record& record, int x, int y) {
    return colour_of(platform::test::read_pixel(record.window, x, y));
}

// A rectangle of client pixels, row by row from the top.
struct pixel_block {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    rgb at(int column, int row) const {
        return colour_of(pixels[size_t(row - y) * size_t(width) + size_t(column - x)]);
    }
};

inline pixel_block read_block(const window_record& record, int x, int y, int width, int height) {
    return pixel_block{x, y, width, height, platform::test::read_pixels(record.window, x, y, width, height)};
}

// Pixels of the block that are not within 1 of the background colour.
inline int ink_count(const pixel_block& block, const rgb& background) {
    int count = 0;
    for (uint32_t pixel : block.pixels) {
        count += within(colour_of(pixel), background, 1) ? 0 : 1;
    }
    return count;
}

// The ink of a block as a mask, for comparing the shapes of two drawings.
inline std::vector<bool> ink_mask(const pixel_block& block, const rgb& background) {
    std::vector<bool> mask;
    mask.reserve(block.pixels.size());
    for (uint32_t pixel : block.pixels) {
        mask.push_back(!within(colour_of(pixel), background, 1));
    }
    return mask;
}

// The frame's background, (17, 27, 34), read back the same on sRGB and plain framebuffers.
inline const rgb frame_background{17, 27, 34};

} // namespace vuro::testing

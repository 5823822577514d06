/*
 * Renders planet sprites on every path this machine supports and checks properties that hold
 * whatever the path. These are the shape and size of the opaque disk, full alpha, channel
 * clamping, motion after a quarter spin, repetition after whole spins, and a fresh buffer per
 * call. Pixels are read row by row through pixel_at from a square SPRITE_SIDE wide. The last test
 * checks that the default entry point uses the last supported path.
 */
#include "examples/solar/sprite_renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace vuro {
namespace {

// Pixels are stored row after row, so (row, column) is at row x SPRITE_SIDE + column.
uint32_t pixel(const pixel_buffer& sprite, int row, int column) {
    return *sprite.pixel_at(static_cast<uint64_t>(row) * SPRITE_SIDE + column);
}

// A pixel of 0 is fully transparent; any other value counts as drawn.
int opaque_in_row(const pixel_buffer& sprite, int row) {
    int count = 0;
    for (int column = 0; column < SPRITE_SIDE; ++column) {
        count += pixel(sprite, row, column) != 0 ? 1 : 0;
    }
    return count;
}

// Index 2 of the solar list is Earth.
planet_record earth() {
    return make_solar_planets()[2];
}

// Every property is checked on every path this machine can run, the reference included.
class SpriteRenderer : public testing::TestWithParam<sprite_path> {
  protected:
    pixel_buffer render(const planet_record& planet, float days) const {
        return render_planet_sprite_on(GetParam(), planet, days);
    }
};

// The disk is centred on pixel 64 of a 128-pixel side. A radius of 61 reaches rows 3 and 125 with
// a single pixel each and leaves rows 0 to 2 and 126 to 127 empty.
TEST_P(SpriteRenderer, DrawsAnOpaqueDiskOfRadius61InATransparentSquare) {
    const pixel_buffer sprite = render(earth(), 0.0f);
    ASSERT_EQ(sprite.pixel_count(), SPRITE_PIXELS);
    EXPECT_EQ(pixel(sprite, 0, 0), 0u);
    EXPECT_NE(pixel(sprite, 64, 64), 0u);
    for (int row : {0, 1, 2, 126, 127}) {
        EXPECT_EQ(opaque_in_row(sprite, row), 0) << row;
    }
    for (int row : {3, 125}) {
        EXPECT_EQ(opaque_in_row(sprite, row), 1) << row;
        EXPECT_NE(pixel(sprite, row, 64), 0u) << row;
    }
    int opaque = 0;
    for (int64_t j = 0; j < sprite.pixel_count(); ++j) {
        const uint32_t value = *sprite.pixel_at(j);
        if (value != 0) {
            ++opaque;
            // The top byte is alpha, and every drawn pixel must be fully opaque.
            ASSERT_EQ(value >> 24, 0xFFu) << j;
        }
    }
    // The total count of drawn pixels pins the exact edge of the disk.
    EXPECT_EQ(opaque, 11681);
}

TEST_P(SpriteRenderer, ClampsEveryChannelToItsRange) {
    // Red 0 stays 0, a huge green saturates at 255, a negative blue clamps to 0.
    const planet_record planet = make_planet("Clay", 0, 1, 10, 0, 100000, -7, "");
    const pixel_buffer sprite = render(planet, 0.3f);
    for (int64_t j = 0; j < sprite.pixel_count(); ++j) {
        const uint32_t value = *sprite.pixel_at(j);
        // With red and blue at 0 and green at 255, every drawn pixel is the same value.
        ASSERT_TRUE(value == 0 || value == 0xFF00FF00u) << j << ": " << std::hex << value;
    }
}

TEST_P(SpriteRenderer, AQuarterSpinMovesTheSurface) {
    const planet_record planet = earth();
    const pixel_buffer start = render(planet, 0.0f);
    // A quarter of Earth's own spin period turns the surface by a quarter.
    const pixel_buffer turned = render(planet, 0.25f * planet.spin_period);
    int changed = 0;
    for (int64_t j = 0; j < SPRITE_PIXELS; ++j) {
        changed += *start.pixel_at(j) != *turned.pixel_at(j) ? 1 : 0;
    }
    // More than 1000 changed pixels means the surface really moved, not just a few edge pixels.
    EXPECT_GT(changed, 1000);
}

TEST_P(SpriteRenderer, SameDayAndWholeSpinsGiveTheSamePixels) {
    // The Sun's spin period makes days 0 and 1, and days 2 and 7, whole spins apart.
    const planet_record sun = make_sun();
    EXPECT_EQ(*render(sun, 0.0f).pixels, *render(sun, 0.0f).pixels);
    EXPECT_EQ(*render(sun, 0.0f).pixels, *render(sun, 1.0f).pixels);
    EXPECT_EQ(*render(sun, 2.0f).pixels, *render(sun, 7.0f).pixels);
}

TEST_P(SpriteRenderer, EveryResultIsANewBuffer) {
    const pixel_buffer first = render(earth(), 0.0f);
    const pixel_buffer second = render(earth(), 0.0f);
    EXPECT_NE(first.pixels, second.pixels);
    EXPECT_NE(first.side, second.side);
    const uint32_t before = pixel(second, 64, 64);
    *first.pixel_at(64 * 128 + 64) = 0x12345678u;
    EXPECT_EQ(pixel(second, 64, 64), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, SpriteRenderer, testing::ValuesIn(supported_sprite_paths()),
                         [](const testing::TestParamInfo<sprite_path>& info) {
                             return std::string(sprite_path_name(info.param));
                         });

TEST(SpriteRenderer, UsesTheWidestPathTheMachineSupports) {
    // The fastest path is the last entry of supported_sprite_paths.
    EXPECT_EQ(fastest_sprite_path(), supported_sprite_paths().back());
    EXPECT_EQ(*render_planet_sprite(earth(), 3.0f).pixels,
              *render_planet_sprite_on(fastest_sprite_path(), earth(), 3.0f).pixels);
}

} // namespace
} // namespace vuro

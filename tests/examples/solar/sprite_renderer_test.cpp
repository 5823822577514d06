#include "examples/solar/sprite_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {
namespace {

uint32_t pixel(const pixel_buffer& sprite, int row, int column) {
    return *sprite.pixel_at(static_cast<uint64_t>(row) * SPRITE_SIDE + column);
}

int opaque_in_row(const pixel_buffer& sprite, int row) {
    int count = 0;
    for (int column = 0; column < SPRITE_SIDE; ++column) {
        count += pixel(sprite, row, column) != 0 ? 1 : 0;
    }
    return count;
}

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
            ASSERT_EQ(value >> 24, 0xFFu) << j;
        }
    }
    EXPECT_EQ(opaque, 11681);
}

TEST_P(SpriteRenderer, ClampsEveryChannelToItsRange) {
    // Red 0 stays 0, a huge green saturates at 255, a negative blue clamps to 0.
    const planet_record planet = make_planet("Clay", 0, 1, 10, 0, 100000, -7, "");
    const pixel_buffer sprite = render(planet, 0.3f);
    for (int64_t j = 0; j < sprite.pixel_count(); ++j) {
        const uint32_t value = *sprite.pixel_at(j);
        ASSERT_TRUE(value == 0 || value == 0xFF00FF00u) << j << ": " << std::hex << value;
    }
}

TEST_P(SpriteRenderer, AQuarterSpinMovesTheSurface) {
    const planet_record planet = earth();
    const pixel_buffer start = render(planet, 0.0f);
    const pixel_buffer turned = render(planet, 0.25f * planet.spin_period);
    int changed = 0;
    for (int64_t j = 0; j < SPRITE_PIXELS; ++j) {
        changed += *start.pixel_at(j) != *turned.pixel_at(j) ? 1 : 0;
    }
    EXPECT_GT(changed, 1000);
}

TEST_P(SpriteRenderer, SameDayAndWholeSpinsGiveTheSamePixels) {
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

// FNV-1a over the pixel words, low byte first.
uint64_t digest(const pixel_buffer& sprite) {
    uint64_t hash = 1469598103934665603ull;
    for (int64_t j = 0; j < sprite.pixel_count(); ++j) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (*sprite.pixel_at(j) >> shift) & 0xFFu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// The exact pixels of the formulas evaluated in their written order, for every body at day 0, a quarter
// spin and one year: a fused multiply-add, a wider intermediate or a reordered sum anywhere in the model,
// the trigonometry or the renderer changes some of them.
TEST_P(SpriteRenderer, GivesTheExactPixelsOfTheWrittenFormulas) {
    const uint64_t expected[][3] = {
        {0x808f88ffddc65570ull, 0xb013d5f6d6e60187ull, 0xe76775f6100a64e2ull},
        {0x84613522d354df25ull, 0x63ba4a0b70461733ull, 0xa6fea2a31a8223e7ull},
        {0xc748bfb0a517e98bull, 0x9226e7c1419ed474ull, 0xc403bde5df2a21d0ull},
        {0xb0381eec2dd6cbd9ull, 0x93a9eb2a908f689dull, 0xe175e1d011a6164full},
        {0x1571acdd1fb78be8ull, 0x2c6311bc9f570190ull, 0x3e36cb7e29a40d86ull},
        {0xcd8acfc9d64308afull, 0x4734e1284cd9c88full, 0x1e8207a02f58a8e1ull},
        {0x5d0427bd4398b456ull, 0x50ffb1c3ea2c37baull, 0x913d95c7e0161a4eull},
        {0x86d2ef73353217caull, 0x95de02fb4a610391ull, 0xa9961bda9c73971aull},
        {0x09de9e46c39757b4ull, 0x3f89ad9f4ff38b10ull, 0x3f89ad9f4ff38b10ull},
    };
    std::vector<planet_record> bodies = make_solar_planets();
    bodies.push_back(make_sun());
    for (size_t i = 0; i < bodies.size(); ++i) {
        const planet_record& body = bodies[i];
        const float days[] = {0.0f, 0.25f * body.spin_period, 365.25f};
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(digest(render(body, days[d])), expected[i][d]) << body.name << " day " << days[d];
        }
    }
    const pixel_buffer sprite = render(earth(), 0.0f);
    EXPECT_EQ(pixel(sprite, 64, 64), 0xFF4D838Cu);
    EXPECT_EQ(pixel(sprite, 40, 30), 0xFF6BB7C3u);
    EXPECT_EQ(pixel(sprite, 3, 64), 0xFF417077u);
}

INSTANTIATE_TEST_SUITE_P(Paths, SpriteRenderer, testing::ValuesIn(supported_sprite_paths()),
                         [](const testing::TestParamInfo<sprite_path>& info) {
                             return std::string(sprite_path_name(info.param));
                         });

TEST(SpriteRenderer, UsesTheWidestPathTheMachineSupports) {
    EXPECT_EQ(fastest_sprite_path(), supported_sprite_paths().back());
    EXPECT_EQ(*render_planet_sprite(earth(), 3.0f).pixels,
              *render_planet_sprite_on(fastest_sprite_path(), earth(), 3.0f).pixels);
}

} // namespace
} // namespace vuro

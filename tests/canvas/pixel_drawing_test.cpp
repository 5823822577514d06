/*
 * Draws a pixel_buffer into the window with DrawPixelsBgra8 and reads the framebuffer back to
 * check scaling, texel colours, orientation, alpha, refused arguments and far-off corners. The
 * parameterised tests run once on an sRGB framebuffer and once on a plain one. Each test calls
 * BeginFrame before drawing and counts ink, meaning the pixels that differ from a given colour, in
 * blocks it reads back. The later tests also check that a call restores the GL state it touches:
 * the unpack pixel store, a full client attribute stack and the texture binding.
 */
#include "canvas/pixel_drawing.h"

#include "canvas/drawing.h"
#include "canvas/text.h"
#include "platform/gl.h"
#include "tests/canvas/drawing_fixture.h"
#include "tests/platform/filled_gl_stacks.h"

#include <algorithm>
#include <utility>

namespace vuro::testing {
namespace {

// Colours are ARGB words with alpha in the top byte, as argb() packs them; clear_white has alpha
// 0, so it must leave the background showing.
constexpr uint32_t opaque_red = 0xFFFF0000;
constexpr uint32_t opaque_blue = 0xFF0000FF;
constexpr uint32_t clear_white = 0x00FFFFFF;

// Puts alpha in bits 24..31 and red, green and blue below it, e.g. argb(255, {128, 64, 200}) gives
// 0xFF8040C8.
uint32_t argb(int alpha, const rgb& colour) {
    return uint32_t(alpha) << 24 | uint32_t(colour.red) << 16 | uint32_t(colour.green) << 8 |
           uint32_t(colour.blue);
}

// Fills pixel_count copies of one pixel; the argument tests pass counts other than the image size
// to check that such sizes are refused.
pixel_buffer image_of(int64_t pixel_count, uint32_t fill) {
    pixel_buffer image;
    image.pixels->assign(size_t(pixel_count), fill);
    return image;
}

// Red and blue texels in a checkerboard, one texel per cell.
pixel_buffer checkerboard() {
    pixel_buffer image = image_of(drawn_image_pixels, 0);
    for (int row = 0; row < drawn_image_side; ++row) {
        for (int column = 0; column < drawn_image_side; ++column) {
            *image.pixel_at(uint64_t(row * drawn_image_side + column)) =
                (row + column) % 2 == 0 ? opaque_red : opaque_blue;
        }
    }
    return image;
}

// Gives the colour of a texel at (row, column) by the same rule as checkerboard(): an even sum is
// red and an odd sum is blue.
rgb checker_colour(int texel_row, int texel_column) {
    return (texel_row + texel_column) % 2 == 0 ? rgb{255, 0, 0} : rgb{0, 0, 255};
}

using pixel_drawing_test = framebuffer_test;

TEST_P(pixel_drawing_test, ScalesUpWithHardPixelEdges) {
    const window_record& record = open_framebuffer(320, 300);
    BeginFrame("", "");
    DrawPixelsBgra8(checkerboard(), 20, 30, 256, 256);
    const pixel_block block = read_block(record, 20, 30, 256, 256);
    int mismatches = 0;
    for (int y = 30; y < 30 + 256; ++y) {
        for (int x = 20; x < 20 + 256; ++x) {
            // (y - 30) / 2 maps each window pixel to its texel, so every texel must fill an exact
            // 2 by 2 block with no blending at the cell edges.
            mismatches += block.at(x, y) == checker_colour((y - 30) / 2, (x - 20) / 2) ? 0 : 1;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Columns 19 and 276 lie just outside the quad's span of 20..275, so the image must not spill
    // past its rectangle.
    EXPECT_TRUE(within(pixel_at(record, 19, 100), frame_background, 1));
    EXPECT_TRUE(within(pixel_at(record, 276, 100), frame_background, 1));
}

TEST_P(pixel_drawing_test, ScalesDownByPickingTexels) {
    const window_record& record = open_framebuffer(320, 200);
    BeginFrame("", "");
    // Shrinking the image picks texels rather than averaging them, so every pixel must be pure red
    // or pure blue and never a mix.
    DrawPixelsBgra8(checkerboard(), 100, 120, 64, 64);
    const pixel_block block = read_block(record, 100, 120, 64, 64);
    for (uint32_t pixel : block.pixels) {
        const rgb colour = colour_of(pixel);
        ASSERT_TRUE(colour == (rgb{255, 0, 0}) || colour == (rgb{0, 0, 255})) << colour;
    }
}

TEST_P(pixel_drawing_test, KeepsTexelColoursAndRowZeroAtTheTop) {
    const rgb mid{128, 64, 200};
    pixel_buffer image = image_of(drawn_image_pixels, argb(255, mid));
    *image.pixel_at(0) = opaque_red;                                 // top-left
    *image.pixel_at(uint64_t(drawn_image_pixels - 1)) = opaque_blue; // bottom-right
    const window_record& record = open_framebuffer(320, 200);
    BeginFrame("", "");
    DrawPixelsBgra8(image, 10, 40, 128, 128);
    // Drawn one to one, pixel 0 lands at (10, 40) and the last pixel at (10 + 127, 40 + 127), so
    // red here shows that row zero is drawn at the top.
    EXPECT_EQ(pixel_at(record, 10, 40), (rgb{255, 0, 0}));
    EXPECT_EQ(pixel_at(record, 137, 167), (rgb{0, 0, 255}));
    // Allows one step of rounding for the mid colour.
    EXPECT_TRUE(within(pixel_at(record, 70, 100), mid, 1)) << pixel_at(record, 70, 100);
}

TEST_P(pixel_drawing_test, LeavesTheBackgroundWhereAlphaIsZero) {
    // The image is transparent white except texel row 64, which the one-to-one quad places at
    // window row 70 + 64 = 134.
    pixel_buffer image = image_of(drawn_image_pixels, clear_white);
    for (int column = 0; column < drawn_image_side; ++column) {
        *image.pixel_at(uint64_t(64 * drawn_image_side + column)) = opaque_red; // one opaque row
    }
    const window_record& record = open_framebuffer(320, 200);
    BeginFrame("", "");
    // A green band over rows 140..199, under the lower part of the image, must show through
    // wherever the texels have alpha 0.
    DrawRectRgba(0, 140, 320, 60, 0, 255, 0);
    DrawPixelsBgra8(image, 100, 70, 128, 128);
    // (150, 100) lies inside the image but over a transparent texel, so the background must stay.
    EXPECT_TRUE(within(pixel_at(record, 150, 100), frame_background, 1));
    EXPECT_EQ(pixel_at(record, 150, 160), (rgb{0, 255, 0}));
    EXPECT_EQ(pixel_at(record, 150, 134), (rgb{255, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Framebuffers, pixel_drawing_test,
                         ::testing::Values(framebuffer_kind::srgb, framebuffer_kind::plain),
                         framebuffer_name);

using pixel_argument_test = canvas_test;

TEST_F(pixel_argument_test, DrawsNothingForBadSizesOrRectangles) {
    struct argument_case {
        const char* name;
        int64_t pixel_count;
        int32_t x, y, width, height;
    };
    // Each case breaks exactly one of the rules the call accepts: 16384 pixels, and a width and
    // height from 1 up to a billion. The negative sizes start at 60 and 190, so a rectangle
    // flipped to positive size would still cover 10..60 by 140..190 and show up in the checked
    // band.
    const argument_case cases[] = {
        {"16383 pixels", 16383, 10, 140, 50, 50},
        {"16385 pixels", 16385, 10, 140, 50, 50},
        {"no pixels", 0, 10, 140, 50, 50},
        {"width 0", 16384, 10, 140, 0, 50},
        {"height 0", 16384, 10, 140, 50, 0},
        {"negative width", 16384, 60, 140, -50, 50},
        {"negative height", 16384, 10, 190, 50, -50},
        {"width above a billion", 16384, 0, 140, 1'000'000'001, 50},
        {"height above a billion", 16384, 10, 0, 50, 1'000'000'001},
    };
    const window_record& record = open_window(320, 200);
    for (const argument_case& c : cases) {
        BeginFrame("", "");
        DrawPixelsBgra8(image_of(c.pixel_count, opaque_red), c.x, c.y, c.width, c.height);
        // Rows 135..199 hold every case's rectangle, so any drawn pixel counts as ink.
        EXPECT_EQ(ink_count(read_block(record, 0, 135, 320, 65), frame_background), 0) << c.name;
    }
}

TEST_F(pixel_argument_test, DrawsAtTheLimitsOfTheRectangle) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // A billion pixels wide: the visible part shows the first texel column.
    DrawPixelsBgra8(image_of(drawn_image_pixels, opaque_red), 0, 150, 1'000'000'000, 40);
    // Each texel column is about 7.8 million window pixels wide, so x = 300 still lies in the
    // first column.
    EXPECT_EQ(pixel_at(record, 300, 160), (rgb{255, 0, 0}));
    BeginFrame("", "");
    // The smallest quad, one window pixel; the ink count of 1 below proves that nothing else in
    // the band was touched.
    DrawPixelsBgra8(image_of(drawn_image_pixels, opaque_blue), 10, 150, 1, 1);
    EXPECT_EQ(pixel_at(record, 10, 150), (rgb{0, 0, 255}));
    EXPECT_EQ(ink_count(read_block(record, 0, 140, 320, 60), frame_background), 1);
}

// The corner may be anywhere within a billion pixels of the origin. A model-view that shrinks a billion
// canvas pixels to 50 window pixels brings such corners into the window. One past the limit rounds to
// the same float as the limit, so a refused corner would otherwise draw exactly where its neighbour does.
TEST_F(pixel_argument_test, TheCornerMayLieUpToABillionPixelsAway) {
    struct corner_case {
        const char* name;
        int32_t x, y, width, height;
        bool draws;
        int left, top, right, bottom; // the quad's edges in window pixels
    };
    constexpr int32_t billion = 1'000'000'000;
    constexpr int32_t band = 400'000'000; // 20 window pixels
    // With the translate to (160, 200) and the scale of 5e-8, a canvas coordinate c lands at 160 +
    // c / 20,000,000 in x, and likewise from 200 in y. For example, x at minus a billion puts the
    // left edge at 160 - 50 = 110, and its billion-wide quad ends at 160.
    const corner_case cases[] = {
        {"x at minus a billion", -billion, 0, billion, band, true, 110, 200, 160, 220},
        {"x below minus a billion", -billion - 1, 0, billion, band, false, 110, 200, 160, 220},
        {"x at a billion", billion, 0, band, band, true, 210, 200, 230, 220},
        {"x above a billion", billion + 1, 0, band, band, false, 210, 200, 230, 220},
        {"y at minus a billion", 0, -billion, band, billion, true, 160, 150, 180, 200},
        {"y below minus a billion", 0, -billion - 1, band, billion, false, 160, 150, 180, 200},
        {"y at a billion", 0, billion, band, band, true, 160, 250, 180, 270},
        {"y above a billion", 0, billion + 1, band, band, false, 160, 250, 180, 270},
    };
    const window_record& record = open_window(320, 300);
    for (const corner_case& c : cases) {
        BeginFrame("", "");
        // Set after BeginFrame so that the draw runs under this model-view.
        glTranslatef(160.0f, 200.0f, 0.0f);
        glScalef(5e-8f, 5e-8f, 1.0f);
        DrawPixelsBgra8(image_of(drawn_image_pixels, opaque_red), c.x, c.y, c.width, c.height);
        const int ink = ink_count(read_block(record, 0, 90, 320, 210), frame_background);
        // A refused corner must leave no ink anywhere in rows 90..299.
        if (!c.draws) {
            EXPECT_EQ(ink, 0) << c.name;
            continue;
        }
        // Shrunk by one pixel on each side so that edge pixels, which may round either way, are
        // not required to be red.
        const pixel_block inside =
            read_block(record, c.left + 1, c.top + 1, c.right - c.left - 2, c.bottom - c.top - 2);
        EXPECT_EQ(ink_count(inside, rgb{255, 0, 0}), 0) << c.name << ": the quad is not all red";
        // Grown by one pixel on each side, so all the ink found in rows 90..299 must lie inside
        // this block.
        const pixel_block around =
            read_block(record, c.left - 1, c.top - 1, c.right - c.left + 2, c.bottom - c.top + 2);
        EXPECT_EQ(ink_count(around, frame_background), ink) << c.name << ": ink outside the quad";
    }
}

// An image reaching half a billion pixels beyond both edges of a small window shows the part of it that
// lies in the window (before, the driver cut it in the wrong place and drew half of that part).
TEST_F(pixel_argument_test, AnImageReachingFarBeyondBothEdgesShowsItsPartInTheWindow) {
    struct far_case {
        const char* name;
        int32_t window_width, window_height;
        bool halves_side_by_side; // else the red half above the blue one
        int32_t x, y, width, height;
    };
    // In the first case the 40-row window shows the middle of a quad running from -500,000,000 to
    // 500,000,000, so columns 100..124 must be red and 125..149 blue. The second case is the same
    // turned on its side, with rows 100..119 red and 120..139 blue.
    const far_case cases[] = {
        {"far above and below", 320, 40, true, 100, -500'000'000, 50, 1'000'000'000},
        {"far left and right", 40, 200, false, -500'000'000, 100, 1'000'000'000, 40},
    };
    for (const far_case& c : cases) {
        pixel_buffer image = image_of(drawn_image_pixels, opaque_red);
        for (int row = 0; row < drawn_image_side; ++row) {
            for (int column = 0; column < drawn_image_side; ++column) {
                const bool second_half = (c.halves_side_by_side ? column : row) >= drawn_image_side / 2;
                *image.pixel_at(uint64_t(row * drawn_image_side + column)) =
                    second_half ? opaque_blue : opaque_red;
            }
        }
        const window_record& record = open_window(c.window_width, c.window_height);
        BeginFrame("", "");
        // Filled black first so every pixel outside the quad has a known expected colour.
        DrawRectRgba(0, 0, c.window_width, c.window_height, 0, 0, 0);
        DrawPixelsBgra8(image, c.x, c.y, c.width, c.height);
        const pixel_block block = read_block(record, 0, 0, c.window_width, c.window_height);
        int mismatches = 0;
        for (int y = 0; y < c.window_height; ++y) {
            for (int x = 0; x < c.window_width; ++x) {
                rgb expected{0, 0, 0};
                if (c.halves_side_by_side && x >= c.x && x < c.x + c.width) {
                    expected = x < c.x + c.width / 2 ? rgb{255, 0, 0} : rgb{0, 0, 255};
                } else if (!c.halves_side_by_side && y >= c.y && y < c.y + c.height) {
                    expected = y < c.y + c.height / 2 ? rgb{255, 0, 0} : rgb{0, 0, 255};
                }
                mismatches += block.at(x, y) == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
        // Each case needs its own window size, so this window is closed before the next case opens
        // one.
        CloseWindow(record.id);
    }
}

// Whatever row length or skips other drawing left in the pixel store, the upload reads the 16384 pixels
// as they lie (before, a row length of 64 drew the top half twice, and a longer one read past the block),
// and the pixel store is left as it was but for an alignment of 1.
TEST_F(pixel_argument_test, UploadsThePixelsAsTheyLieWhateverUnpackLayoutWasLeft) {
    struct layout_case {
        const char* name;
        GLint row_length;
        GLint skip_rows;
        GLint skip_pixels;
    };
    const layout_case cases[] = {
        {"row length 64", 64, 0, 0},
        {"row length 64, 10 rows skipped", 64, 10, 0},
        {"row length 64, 10 pixels skipped", 64, 0, 10},
    };
    pixel_buffer image = image_of(drawn_image_pixels, opaque_red);
    // Rows 0..63 are red and rows 64..127 blue, so reading with the wrong stride or offset would
    // put the wrong colour in one of the halves.
    std::fill(image.pixels->begin() + drawn_image_pixels / 2, image.pixels->end(), opaque_blue);
    const window_record& record = open_window(320, 200);
    for (const layout_case& c : cases) {
        BeginFrame("", "");
        // This is the program's leftover store, set after BeginFrame so that it is what the draw
        // finds.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, c.row_length);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, c.skip_rows);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, c.skip_pixels);
        DrawPixelsBgra8(image, 10, 40, 128, 128);
        // Drawn one to one, the red half covers rows 40..103 and the blue half rows 104..167; an
        // ink count of 0 against a colour means every pixel is that colour.
        EXPECT_EQ(ink_count(read_block(record, 10, 40, 128, 64), rgb{255, 0, 0}), 0) << c.name;
        EXPECT_EQ(ink_count(read_block(record, 10, 104, 128, 64), rgb{0, 0, 255}), 0) << c.name;
        const auto unpack = [](GLenum name) {
            GLint value = -1;
            glGetIntegerv(name, &value);
            return value;
        };
        // The alignment must be 1 afterwards, and the other three settings must be back to the
        // values set above.
        EXPECT_EQ(unpack(GL_UNPACK_ALIGNMENT), 1) << c.name;
        EXPECT_EQ(unpack(GL_UNPACK_ROW_LENGTH), c.row_length) << c.name;
        EXPECT_EQ(unpack(GL_UNPACK_SKIP_ROWS), c.skip_rows) << c.name;
        EXPECT_EQ(unpack(GL_UNPACK_SKIP_PIXELS), c.skip_pixels) << c.name;
    }
}

// A program may have filled the client attribute stack before a canvas call: the call draws what it draws
// with room on the stack and leaves the same pixel store, and every level the program pushed comes back.
TEST_F(pixel_argument_test, AFullClientAttributeStackDrawsTheSameAndKeepsTheProgramsLevels) {
    struct entry_point {
        const char* name;
        void (*draw)();
    };
    const entry_point entry_points[] = {
        {"DrawPixelsBgra8", [] { DrawPixelsBgra8(checkerboard(), 10, 40, 128, 128); }},
        {"DrawTextStyled", [] { DrawTextStyled("WAVE gjy", 10, 40, 330, 250, 200, 120); }},
    };
    const window_record& record = open_window(320, 200);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const entry_point& entry : entry_points) {
        SCOPED_TRACE(entry.name);
        BeginFrame("", "");
        // The run with room starts from the store that sits on top of the filled stack, so both
        // runs begin with the same pixel store.
        filled_client_stack::set(filled_client_stack::top_store());
        entry.draw();
        const filled_client_stack::store store_with_room = filled_client_stack::current();
        const pixel_block drawn_with_room = read_block(record, 0, 30, 320, 150);
        // More than 100 inked pixels proves the entry point drew something, so the comparison
        // below is not between two empty frames.
        ASSERT_GT(ink_count(drawn_with_room, frame_background), 100);
        filled_client_stack::set(filled_client_stack::defaults());

        BeginFrame("", "");
        const filled_client_stack filled;
        // The program has pushed at least 16 levels before the call.
        ASSERT_GE(filled.levels(), 16);
        entry.draw();
        // A full stack must not change the store the call leaves or the pixels it draws.
        EXPECT_EQ(filled_client_stack::current(), store_with_room);
        EXPECT_EQ(read_block(record, 0, 30, 320, 150).pixels, drawn_with_room.pixels);
        EXPECT_EQ(filled.pop_all(), "");
    }
}

// Every call makes, uses and deletes its own texture: afterwards texturing is off, no texture is bound and
// none is left.
TEST_F(pixel_argument_test, LeavesNoTextureBehind) {
    open_window(320, 200);
    BeginFrame("", "");
    for (int call = 0; call < 3; ++call) {
        DrawPixelsBgra8(checkerboard(), 10, 40, 64, 64);
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    // None of the first 64 texture names may still name a texture after the three calls.
    for (GLuint name = 1; name <= 64; ++name) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
}

TEST_F(pixel_argument_test, MovedFromHandleDrawsNothing) {
    const window_record& record = open_window(320, 200);
    pixel_buffer image = image_of(drawn_image_pixels, opaque_red);
    // The move leaves image with null pointers, which the call must treat as nothing to draw,
    // while taken still draws normally.
    pixel_buffer taken = std::move(image);
    BeginFrame("", "");
    DrawPixelsBgra8(image, 10, 140, 50, 50); // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_EQ(ink_count(read_block(record, 0, 135, 320, 65), frame_background), 0);
    DrawPixelsBgra8(taken, 10, 140, 50, 50);
    EXPECT_EQ(pixel_at(record, 30, 160), (rgb{255, 0, 0}));
}

} // namespace
} // namespace vuro::testing

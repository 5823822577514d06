/*
 * Tests the immediate drawing calls by drawing into a real test window and reading its pixels back
 * through read_block, pixel_at, within and ink_count. A frame starts with BeginFrame, which
 * clears, draws the header and resets GL state. It goes through SetScissor and the Draw calls and
 * ends with EndFrame, which presents and counts. The colour tests run once on an sRGB framebuffer
 * and once on a plain one. The scissor and far-shape tests check the top-down to bottom-up
 * conversion and the clamping of 64-bit coordinates, comparing pixels with small equivalent
 * shapes.
 */
#include "canvas/drawing.h"

#include "canvas/srgb.h"
#include "canvas/text.h"
#include "platform/gl.h"
#include "platform/user32.h"
#include "platform/wgl.h"
#include "tests/canvas/drawing_fixture.h"

#include <array>
#include <limits>

namespace vuro::testing {
namespace {

// Bytes far from the background and from black or white, so a painted pixel cannot be confused
// with either.
constexpr rgb red{220, 40, 40};

// The four values of the OpenGL scissor box.
std::array<GLint, 4> scissor_box() {
    // Reads the live scissor box from GL, in GL's bottom-up window coordinates: x, y, width,
    // height.
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    return box;
}

// Rows of one column that the colour covers.
int painted_rows(const window_record& record, int column, int top, int height, const rgb& colour) {
    // Reads a one-pixel-wide strip and counts the rows within 1 of the colour in every channel.
    // This tolerates rounding on the sRGB path.
    const pixel_block block = read_block(record, column, top, 1, height);
    int rows = 0;
    for (int row = top; row < top + height; ++row) {
        rows += within(block.at(column, row), colour, 1) ? 1 : 0;
    }
    return rows;
}

// Byte 10 is the last on the straight part of the curve (10 / 255 / 12.92), 11 the first on the power
// part; indices outside 0..255 are clamped.
TEST(srgb_to_linear, SamplesTheStandardDecodingAtEveryByte) {
    struct sample {
        int64_t index;
        float linear;
    };
    // The straight part divides by 255 and by 12.92, so byte 1 gives 1 / 255 / 12.92 =
    // 0.000303527. Bytes below 0 give 0.0 and bytes above 255 give 1.0.
    const sample samples[] = {
        {0, 0.0f},          {1, 0.00030352699f}, {10, 0.0030352699f}, {11, 0.0033465358f}, {128, 0.21586050f},
        {200, 0.57758045f}, {255, 1.0f},         {-7, 0.0f},          {256, 1.0f},
    };
    for (const sample& s : samples) {
        EXPECT_FLOAT_EQ(srgb_to_linear(s.index), s.linear) << s.index;
    }
}

using colour_test = framebuffer_test;

TEST_P(colour_test, ClearsToTheBackgroundAndFillsRectanglesInTheirColour) {
    const window_record& record = open_framebuffer();
    BeginFrame("", "");
    DrawRectRgba(100, 150, 40, 30, 200, 100, 50);
    DrawRectRgba(200, 150, 40, 30, 128, 64, 1);
    // (5, 190) lies below the header and outside both rectangles, so it keeps the clear colour.
    EXPECT_TRUE(within(pixel_at(record, 5, 190), frame_background, 1)) << pixel_at(record, 5, 190);
    EXPECT_TRUE(within(pixel_at(record, 120, 165), rgb{200, 100, 50}, 1)) << pixel_at(record, 120, 165);
    EXPECT_TRUE(within(pixel_at(record, 220, 165), rgb{128, 64, 1}, 1)) << pixel_at(record, 220, 165);
}

TEST_P(colour_test, ClampsChannelsIntoTheByteRange) {
    const window_record& record = open_framebuffer();
    BeginFrame("", "");
    // Each channel clamps independently: 300 becomes 255 and -20 becomes 0.
    DrawRectRgba(100, 150, 40, 30, 300, -20, 255);
    EXPECT_TRUE(within(pixel_at(record, 120, 165), rgb{255, 0, 255}, 1)) << pixel_at(record, 120, 165);
}

TEST_P(colour_test, BlendsLinesByTheirAlpha) {
    const window_record& record = open_framebuffer();
    BeginFrame("", "");
    // White backing under all three lines, so the blend result can be compared against known
    // endpoints.
    DrawRectRgba(0, 140, 320, 60, 255, 255, 255);
    DrawLineRgba(10, 150, 300, 150, 8, 0, 0, 0, 300); // alpha above 255 is opaque
    DrawLineRgba(10, 170, 300, 170, 8, 0, 0, 0, -40); // a negative alpha is invisible
    DrawLineRgba(10, 190, 300, 190, 8, 0, 0, 0, 128); // half covered
    EXPECT_EQ(pixel_at(record, 100, 150), (rgb{0, 0, 0}));
    EXPECT_EQ(pixel_at(record, 100, 170), (rgb{255, 255, 255}));
    // On a plain framebuffer half coverage gives 255 * 127 / 255 = 127. On sRGB the blend is about
    // 0.5 in linear light, which encodes back to about 188.
    const rgb half = pixel_at(record, 100, 190);
    // Blending happens in linear light on an sRGB framebuffer: half of white is brighter when encoded.
    const int expected = GetParam() == framebuffer_kind::srgb ? 188 : 127;
    EXPECT_TRUE(within(half, rgb{expected, expected, expected}, 2)) << half;
}

// framebuffer_name gives each instance a readable suffix in the test name.
INSTANTIATE_TEST_SUITE_P(Framebuffers, colour_test,
                         ::testing::Values(framebuffer_kind::srgb, framebuffer_kind::plain),
                         framebuffer_name);

using drawing_test = canvas_test;

TEST_F(drawing_test, ScissorLimitsDrawingToABandCountedFromTheTop) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // The y coordinate counts from the top: rows 60 through 79, or 20 rows, are drawable.
    SetScissor(0, 60, 320, 20);
    DrawRectRgba(0, 0, 320, 200, red.red, red.green, red.blue);
    ClearScissor();
    EXPECT_EQ(painted_rows(record, 160, 50, 40, red), 20);
    EXPECT_TRUE(within(pixel_at(record, 160, 59), frame_background, 1));
    EXPECT_TRUE(within(pixel_at(record, 160, 60), red, 1));
    EXPECT_TRUE(within(pixel_at(record, 160, 79), red, 1));
    EXPECT_TRUE(within(pixel_at(record, 160, 80), frame_background, 1));
    // Without the scissor the whole client area is drawn again.
    DrawRectRgba(0, 0, 320, 200, 0, 0, 255);
    // ClearScissor disables the box, so a full-size draw reaches row 10, far outside the old band.
    EXPECT_EQ(pixel_at(record, 160, 10), (rgb{0, 0, 255}));
}

// A size change handled in the middle of a frame clears both buffers whole, to the colour a resized
// window shows until its next frame, whatever scissor the frame set; the scissor then still limits what
// the frame draws.
TEST_F(drawing_test, ASizeChangeInAFrameClearsTheWholeBufferPastTheFramesScissor) {
    constexpr rgb resized_background{10, 11, 13};
    const window_record& record = open_window(320, 200);
    // Two full red frames are presented first, so red is in the buffers before the resize that
    // must clear them.
    for (int frame = 0; frame < 2; ++frame) {
        BeginFrame("", "");
        DrawRectRgba(0, 0, 320, 200, red.red, red.green, red.blue);
        EndFrame();
    }
    BeginFrame("", "");
    DrawRectRgba(0, 0, 320, 200, red.red, red.green, red.blue);
    // A 10 x 10 scissor is active when the resize arrives, so a clear limited by it would leave
    // red outside those 100 pixels.
    SetScissor(0, 0, 10, 10);
    platform::SendMessageW(record.window, platform::WM_SIZE, platform::SIZE_RESTORED,
                           platform::MAKELPARAM(320, 200));
    // No pixel may differ from the resize colour, so the clear ignored the scissor.
    EXPECT_EQ(ink_count(read_block(record, 0, 0, 320, 200), resized_background), 0);
    DrawRectRgba(0, 0, 320, 200, red.red, red.green, red.blue);
    // The scissor still applies after the resize: column 5 gets rows 0..9 and column 160 gets
    // none.
    EXPECT_EQ(painted_rows(record, 5, 0, 200, red), 10);
    EXPECT_EQ(painted_rows(record, 160, 0, 200, red), 0);
}

TEST_F(drawing_test, ScissorTurnsTheTopDownRectangleIntoTheBottomUpBox) {
    open_window(1000, 700);
    BeginFrame("", "");
    SetScissor(0, 150, 1000, 456);
    // GL's box is measured from the bottom: 700 - 150 - 456 = 94.
    EXPECT_EQ(scissor_box(), (std::array<GLint, 4>{0, 94, 1000, 456}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

// Near the window the box is the rectangle's own; with an edge beyond the 16-bit range it is cut to the
// client area.
TEST_F(drawing_test, ScissorBoxIsCutToTheClientAreaOnlyFarOutside) {
    constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();
    constexpr int64_t int64_min = std::numeric_limits<int64_t>::min();
    struct scissor_case {
        std::array<int64_t, 4> requested;
        std::array<GLint, 4> box;
    };
    // For a 320 x 200 client, bottom-up y is 200 - y - h. Boxes with all edges within the signed
    // 16-bit range stay as asked, as with {-10, 190, 40, 40}, which becomes y -30. Edges beyond
    // that range are cut to the client area, and negative sizes become 0, as with 200 - 0 + 7 =
    // 207 for {0, 0, -5, -7}.
    const scissor_case cases[] = {
        {{0, 0, int64_t(1) << 40, 10}, {0, 190, 320, 10}},
        {{-(int64_t(1) << 40), 0, 10, 10}, {0, 190, 0, 10}},
        {{int64_t(1) << 40, 0, 10, 10}, {320, 190, 0, 10}},
        {{0, int64_max, 10, int64_max}, {0, 0, 10, 0}},
        {{0, int64_min, 10, 0}, {0, 200, 10, 0}},
        {{0, int64_min, 10, int64_min}, {0, 200, 10, 0}},
        {{0, 0, -5, -7}, {0, 207, 0, 0}},
        {{-10, 190, 40, 40}, {-10, -30, 40, 40}},
        {{-32768, 0, 32767 + 32768, 10}, {-32768, 190, 65535, 10}},
        {{-32769, 0, 10, 10}, {0, 190, 0, 10}},
        {{65536, 0, 10, 10}, {320, 190, 0, 10}},
        {{0, -65396, 320, 10}, {0, 200, 320, 0}},
    };
    open_window(320, 200);
    BeginFrame("", "");
    for (const scissor_case& c : cases) {
        SetScissor(c.requested[0], c.requested[1], c.requested[2], c.requested[3]);
        EXPECT_EQ(scissor_box(), c.box)
            << c.requested[0] << ", " << c.requested[1] << ", " << c.requested[2] << ", " << c.requested[3];
        // None of these extreme requests may make glScissor raise a GL error.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Far outside the window and beyond the 32-bit range, the scissor still limits drawing to the part of the
// rectangle inside the client area.
TEST_F(drawing_test, ScissorFarOutsideTheWindowLimitsDrawingToItsRectangle) {
    // 2^40 is far past both the 16-bit cut-off and the 32-bit range.
    constexpr int64_t huge = int64_t(1) << 40;
    struct scissor_case {
        const char* name;
        std::array<int64_t, 4> requested;
        int painted; // pixels of the 320 x 200 client area inside the rectangle
    };
    // Each count is the overlap of the rectangle with the client area. From the left, 70000 wide,
    // ends at column 10, giving 10 x 10 pixels. Downwards from row 50, 2^40 high, covers rows
    // 50..199, giving 10 x 150 pixels.
    const scissor_case cases[] = {
        {"inside", {0, 60, 320, 20}, 320 * 20},
        {"band 65536 rows above", {0, -65396, 320, 10}, 0},
        {"box 65536 columns right", {65536, 0, 10, 10}, 0},
        {"empty box 65536 columns right", {65536, 0, 0, 200}, 0},
        {"from the left, 32000 wide", {-32000, 0, 32010, 10}, 10 * 10},
        {"from above, 32000 high", {0, -32000, 10, 32010}, 10 * 10},
        {"from the left, 70000 wide", {-70000, 0, 70010, 10}, 10 * 10},
        {"to the right, wider than 32 bits", {10, 0, huge, 10}, 310 * 10},
        {"downwards, higher than 32 bits", {0, 50, 10, huge}, 10 * 150},
        {"from above, higher than 32 bits", {0, -1000, 10, huge}, 10 * 200},
    };
    const window_record& record = open_window(320, 200);
    for (const scissor_case& c : cases) {
        BeginFrame("", "");
        // A black fill first, so ink_count against black counts only the red that passed the
        // scissor.
        DrawRectRgba(0, 0, 320, 200, 0, 0, 0);
        SetScissor(c.requested[0], c.requested[1], c.requested[2], c.requested[3]);
        DrawRectRgba(0, 0, 320, 200, red.red, red.green, red.blue);
        ClearScissor();
        EXPECT_EQ(ink_count(read_block(record, 0, 0, 320, 200), rgb{0, 0, 0}), c.painted) << c.name;
    }
}

TEST_F(drawing_test, ScissorWithANegativeSizeDrawsNothing) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    SetScissor(0, 0, 320, 200);
    // The second call replaces the full box. Its negative height yields an empty box that lets
    // nothing through.
    SetScissor(0, 150, 320, -10);
    DrawRectRgba(0, 0, 320, 200, red.red, red.green, red.blue);
    EXPECT_EQ(ink_count(read_block(record, 0, 140, 320, 60), frame_background), 0);
}

TEST_F(drawing_test, RectangleWithNegativeSizes) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // A width of -5 leaves the 30 x 40 area around the anchor exactly at the background.
    DrawRectRgba(100, 150, -5, 20, red.red, red.green, red.blue);
    EXPECT_EQ(ink_count(read_block(record, 90, 140, 30, 40), frame_background), 0);
    // A height of -5 paints the five rows above y, rows 145..149, as the next checks show.
    DrawRectRgba(200, 150, 10, -5, red.red, red.green, red.blue);
    EXPECT_EQ(painted_rows(record, 205, 140, 20, red), 5);
    EXPECT_TRUE(within(pixel_at(record, 205, 145), red, 1));
    EXPECT_TRUE(within(pixel_at(record, 205, 149), red, 1));
    EXPECT_TRUE(within(pixel_at(record, 205, 150), frame_background, 1));
}

TEST_F(drawing_test, RoundedRectangleLeavesItsCornersUnpainted) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // Draws with a fixed height of 44 rows, 140 through 183, starting at x 100 and 120 wide.
    DrawRoundedRectRgba(100, 140, 120, red.red, red.green, red.blue);
    // The block reaches 4 pixels past each side, so the checks can include pixels just outside the
    // shape.
    const pixel_block block = read_block(record, 96, 136, 128, 52);
    for (auto [x, y] : {std::pair{100, 140}, {219, 140}, {100, 183}, {219, 183}, {102, 142}, {217, 181}}) {
        EXPECT_TRUE(within(block.at(x, y), frame_background, 1)) << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{160, 140}, {160, 183}, {100, 162}, {219, 162}, {160, 162}, {104, 144}}) {
        EXPECT_TRUE(within(block.at(x, y), red, 1)) << x << ", " << y;
    }
    // 44 rows high in the middle, nothing outside.
    EXPECT_EQ(painted_rows(record, 160, 130, 70, red), 44);
    // Columns 99 and 220 lie just outside the 120-pixel width at mid height, where the sides are
    // straight.
    EXPECT_TRUE(within(block.at(99, 162), frame_background, 1));
    EXPECT_TRUE(within(block.at(220, 162), frame_background, 1));
}

TEST_F(drawing_test, RoundedRectangleRadiusFollowsTheWidth) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // Width 1 gives a radius of 0, so the shape is a plain column.
    DrawRoundedRectRgba(50, 140, 1, red.red, red.green, red.blue);  // a plain 1 x 44 rectangle
    DrawRoundedRectRgba(100, 140, 8, red.red, red.green, red.blue); // radius 4
    DrawRoundedRectRgba(150, 140, 0, red.red, red.green, red.blue); // nothing
    EXPECT_TRUE(within(pixel_at(record, 50, 140), red, 1));
    EXPECT_TRUE(within(pixel_at(record, 50, 183), red, 1));
    EXPECT_EQ(painted_rows(record, 50, 130, 70, red), 44);
    EXPECT_TRUE(within(pixel_at(record, 100, 140), frame_background, 1));
    EXPECT_TRUE(within(pixel_at(record, 101, 144), red, 1));
    EXPECT_EQ(ink_count(read_block(record, 145, 130, 20, 70), frame_background), 0);
}

// The first and last painted column of the top row show the corner radius: min(width / 2, 10).
TEST_F(drawing_test, RoundedRectangleTopRowStartsWhereItsRadiusSays) {
    struct corner_case {
        int64_t x;
        int64_t width;
        int first;
        int last;
    };
    // The first and last painted columns of row 150 for each width, with radius min(width / 2,
    // 10).
    const corner_case cases[] = {
        {100, 8, 102, 105}, // radius 4
        {10, 300, 17, 302}, // radius 10
        {40, 20, 47, 52},   // radius 10, no straight part between the corners
    };
    const window_record& record = open_window(320, 200);
    for (const corner_case& c : cases) {
        BeginFrame("", "");
        DrawRoundedRectRgba(c.x, 150, c.width, red.red, red.green, red.blue);
        // Only the top row is read, where the corner rounding removes the most columns.
        const pixel_block top_row = read_block(record, 0, 150, 320, 1);
        int first = -1;
        int last = -1;
        for (int column = 0; column < 320; ++column) {
            if (within(top_row.at(column, 150), red, 1)) {
                first = first < 0 ? column : first;
                last = column;
            }
        }
        EXPECT_EQ(first, c.first) << c.width;
        EXPECT_EQ(last, c.last) << c.width;
    }
}

TEST_F(drawing_test, LineThicknessIsItsWidthAcrossTheDirection) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // The horizontal line is 6 thick, the vertical 4, and the third has thickness 0.
    DrawLineRgba(20, 150, 200, 150, 6, 255, 255, 255, 255);
    DrawLineRgba(260, 130, 260, 190, 4, 255, 255, 255, 255);
    DrawLineRgba(20, 180, 200, 180, 0, 255, 255, 255, 255);
    const rgb white{255, 255, 255};
    EXPECT_EQ(painted_rows(record, 100, 140, 20, white), 6);
    // A zero thickness still paints one row.
    EXPECT_EQ(painted_rows(record, 100, 170, 20, white), 1);
    const pixel_block across = read_block(record, 250, 160, 20, 1);
    int columns = 0;
    for (int x = 250; x < 270; ++x) {
        columns += within(across.at(x, 160), white, 1) ? 1 : 0;
    }
    EXPECT_EQ(columns, 4);
    // No caps: the line ends at its end points.
    EXPECT_TRUE(within(pixel_at(record, 19, 150), frame_background, 1));
    EXPECT_TRUE(within(pixel_at(record, 200, 150), frame_background, 1));
}

TEST_F(drawing_test, LineOfZeroLengthIsASquareAroundItsPoint) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // Half of the thickness 4 on each side of (160, 160) gives the 4 x 4 square 158..161.
    DrawLineRgba(160, 160, 160, 160, 4, 255, 255, 255, 255);
    const pixel_block block = read_block(record, 150, 150, 20, 20);
    EXPECT_EQ(ink_count(block, frame_background), 16);
    EXPECT_TRUE(within(block.at(158, 158), rgb{255, 255, 255}, 1));
    EXPECT_TRUE(within(block.at(161, 161), rgb{255, 255, 255}, 1));
}

// Passes if these int64 extremes, including a line of maximal thickness, neither crash nor trip a
// fault before EndFrame.
TEST_F(drawing_test, ExtremeCoordinatesDrawWithoutFault) {
    constexpr int64_t big = std::numeric_limits<int64_t>::max();
    open_window(320, 200);
    BeginFrame("", "");
    DrawRectRgba(big, big, big, big, 1, 2, 3);
    DrawRectRgba(-big, -big, big, big, 1, 2, 3);
    DrawLineRgba(-big, -big, big, big, big, 1, 2, 3, 255);
    DrawRoundedRectRgba(big, big, big, 1, 2, 3);
    EndFrame();
}

// A shape reaching far beyond the window on both sides draws what a shape with the same visible part draws
// (before, the driver cut such shapes in the wrong place and drew half a band).
TEST_F(drawing_test, ShapesReachingFarBeyondTheWindowDrawTheirVisiblePart) {
    // 2^40 is far enough out that only the clamping before GL can bring these shapes into range.
    constexpr int64_t far = int64_t(1) << 40;
    struct far_case {
        const char* name;
        void (*far_shape)();
        void (*near_shape)();
    };
    // Each far shape is paired with a near shape whose visible part is identical. The near
    // versions stay a few pixels outside the 320 x 200 client, with {-10, -10, 340, 220} covering
    // it all.
    const far_case cases[] = {
        {"rectangle across", [] { DrawRectRgba(-far, 150, 2 * far, 20, 220, 40, 40); },
         [] { DrawRectRgba(-10, 150, 340, 20, 220, 40, 40); }},
        {"rectangle down", [] { DrawRectRgba(100, -far, 20, 2 * far, 220, 40, 40); },
         [] { DrawRectRgba(100, -10, 20, 220, 220, 40, 40); }},
        {"rectangle all over", [] { DrawRectRgba(-far, far, 2 * far, -2 * far, 220, 40, 40); },
         [] { DrawRectRgba(-10, -10, 340, 220, 220, 40, 40); }},
        {"rectangle from the far left", [] { DrawRectRgba(-far, 150, far + 100, 20, 220, 40, 40); },
         [] { DrawRectRgba(-10, 150, 110, 20, 220, 40, 40); }},
        {"line across", [] { DrawLineRgba(-far, 160, far, 160, 20, 220, 40, 40, 255); },
         [] { DrawLineRgba(-10, 160, 330, 160, 20, 220, 40, 40, 255); }},
        {"line down", [] { DrawLineRgba(160, far, 160, -far, 9, 220, 40, 40, 255); },
         [] { DrawLineRgba(160, 210, 160, -10, 9, 220, 40, 40, 255); }},
        // Along (3, 4) with thickness 10 every vertex and the side offsets (-4, 3) are whole numbers.
        {"line at a slant",
         [] {
             // Scaled by 2^18 along direction (3, 4), the line passes through the same points as
             // the near line from (-300, -400) to (600, 800).
             DrawLineRgba(-3 * (int64_t(1) << 18), -4 * (int64_t(1) << 18), 3 * (int64_t(1) << 18),
                          4 * (int64_t(1) << 18), 10, 220, 40, 40, 255);
         },
         [] { DrawLineRgba(-300, -400, 600, 800, 10, 220, 40, 40, 255); }},
        {"line as thick as it is long", [] { DrawLineRgba(-far, 100, far, 100, 2 * far, 220, 40, 40, 255); },
         [] { DrawRectRgba(-10, -10, 340, 220, 220, 40, 40); }},
        {"button across", [] { DrawRoundedRectRgba(-far, 150, 2 * far, 220, 40, 40); },
         [] { DrawRectRgba(-10, 150, 340, 44, 220, 40, 40); }},
        // A program's own model-view that brings far canvas coordinates into the window is kept.
        {"rectangle scaled down by the model-view",
         [] {
             // 2^-26 scaling brings coordinates shifted left by 26 back to (100, 150, 16, 16).
             glScalef(1.0f / 67108864.0f, 1.0f / 67108864.0f, 1.0f);
             DrawRectRgba(int64_t(100) << 26, int64_t(150) << 26, int64_t(16) << 26, int64_t(16) << 26, 220,
                          40, 40);
         },
         [] { DrawRectRgba(100, 150, 16, 16, 220, 40, 40); }},
    };
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    // Ink of an empty header, the baseline each near shape must clearly exceed.
    const int header_ink = ink_count(read_block(record, 0, 0, 320, 200), frame_background);
    for (const far_case& c : cases) {
        BeginFrame("", "");
        c.far_shape();
        const pixel_block drawn = read_block(record, 0, 0, 320, 200);
        BeginFrame("", "");
        c.near_shape();
        const pixel_block expected = read_block(record, 0, 0, 320, 200);
        // Requiring 200 more ink pixels than the header keeps a near shape that draws nothing from
        // passing the comparison.
        EXPECT_GT(ink_count(expected, frame_background), header_ink + 200) << c.name;
        EXPECT_EQ(ink_count(drawn, frame_background), ink_count(expected, frame_background)) << c.name;
        // Pixel-exact equality, not just equal ink counts, so a shape drawn in the wrong place
        // fails too.
        EXPECT_TRUE(drawn.pixels == expected.pixels) << c.name;
    }
}

TEST_F(drawing_test, BeginFrameDrawsTheHeader) {
    const window_record& record = open_window(420, 200);
    BeginFrame("Solar", "Subtitle line");
    EXPECT_GT(ink_count(read_block(record, 30, 22, 300, 20), frame_background), 50);  // the caption
    EXPECT_GT(ink_count(read_block(record, 30, 57, 200, 32), frame_background), 50);  // the heading
    EXPECT_GT(ink_count(read_block(record, 30, 111, 200, 20), frame_background), 50); // the subtitle
    // The 20 rows above the caption and everything from row 140 down stay background.
    EXPECT_EQ(ink_count(read_block(record, 0, 0, 420, 20), frame_background), 0);
    EXPECT_EQ(ink_count(read_block(record, 0, 140, 420, 60), frame_background), 0);
}

// The header is the caption, the title as a 28-pixel heading and the subtitle, each at its own place.
TEST_F(drawing_test, BeginFrameDrawsTheHeaderTextsAtTheirPlaces) {
    const window_record& record = open_window(420, 200);
    BeginFrame("Solar", "Subtitle line");
    const pixel_block header = read_block(record, 0, 0, 420, 200);
    BeginFrame("", "");
    DrawRectRgba(0, 0, 420, 200, frame_background.red, frame_background.green, frame_background.blue);
    // Redraws the header by hand: the fixed caption text, the title and the subtitle, each with
    // its own position, numeric argument and colour.
    DrawTextStyled("VURO / OPEN SOURCE PLAYGROUND", 34, 25, 150, 139, 169, 169);
    DrawTextStyled("Solar", 34, 57, 330, 221, 233, 230);
    DrawTextStyled("Subtitle line", 36, 111, 150, 139, 169, 169);
    const pixel_block expected = read_block(record, 0, 0, 420, 200);
    EXPECT_GT(ink_count(expected, frame_background), 300);
    // The ink masks are compared before the exact pixels, so a position error and a colour error
    // fail separately.
    EXPECT_TRUE(ink_mask(header, frame_background) == ink_mask(expected, frame_background));
    EXPECT_TRUE(header.pixels == expected.pixels);
}

TEST_F(drawing_test, BeginFrameTurnsTheDepthTestOffAndClearsTheStencilToZero) {
    open_window(320, 200);
    BeginFrame("", "");
    glEnable(GL_DEPTH_TEST);
    // Leaves the depth test on and 5 as the stencil clear value, both of which the next BeginFrame
    // must override.
    glClearStencil(5);
    glClear(GL_STENCIL_BUFFER_BIT);
    BeginFrame("", "");
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint stencil_bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
    ASSERT_GT(stencil_bits, 0);
    std::array<GLubyte, 4> stencil{1, 1, 1, 1};
    // Starts the buffer at 1s, so the zeros must come from the stencil read.
    glReadPixels(10, 10, 4, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    EXPECT_EQ(stencil, (std::array<GLubyte, 4>{0, 0, 0, 0}));
}

TEST_F(drawing_test, AClientAreaWithoutSizeIsProjectedOntoOnePixel) {
    window_record& record = open_window(320, 200);
    drain();
    // A zero width and a negative height are written into the record after drain, so no resize
    // message restores them before BeginFrame.
    record.client_width = 0;
    record.client_height = -3;
    BeginFrame("", "");
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 1, 1}));
    std::array<GLdouble, 16> projection{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    // An orthographic projection onto 0..1 scales x by 2 / 1 = 2 and y by -2, since y counts
    // downward.
    EXPECT_EQ(projection[0], 2.0);  // 0..1 across
    EXPECT_EQ(projection[5], -2.0); // 0..1 down
}

// Every call makes the current window's context current before it draws, whatever context was current.
TEST_F(drawing_test, EveryCallMakesTheWindowsContextCurrent) {
    struct api_call {
        const char* name;
        void (*call)();
    };
    const api_call calls[] = {
        {"BeginFrame", [] { BeginFrame("", ""); }},
        {"SetScissor", [] { SetScissor(0, 0, 10, 10); }},
        {"ClearScissor", [] { ClearScissor(); }},
        {"DrawRectRgba", [] { DrawRectRgba(0, 150, 10, 10, 1, 2, 3); }},
        {"DrawRoundedRectRgba", [] { DrawRoundedRectRgba(0, 150, 30, 1, 2, 3); }},
        {"DrawLineRgba", [] { DrawLineRgba(0, 150, 10, 160, 2, 1, 2, 3, 255); }},
        {"DrawTextStyled", [] { DrawTextStyled("text", 0, 150, 150, 1, 2, 3); }},
        {"EndFrame", [] { EndFrame(); }},
    };
    const window_record& record = open_window(320, 200);
    for (const api_call& api : calls) {
        // Unbinds every context before each call, so the call itself must make the window's
        // context current.
        platform::wglMakeCurrent(nullptr, nullptr);
        api.call();
        EXPECT_EQ(platform::wglGetCurrentContext(), record.gl_context) << api.name;
    }
}

TEST_F(drawing_test, BeginFrameResetsWhatTheLastFrameLeft) {
    const window_record& record = open_window(320, 200);
    BeginFrame("", "");
    SetScissor(0, 0, 10, 10);
    // Scissor, a never-passing stencil test and a closed colour mask would each block the red fill
    // if BeginFrame left them in place.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 0, 0xFF);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    BeginFrame("", "");
    DrawRectRgba(0, 150, 320, 50, red.red, red.green, red.blue);
    EXPECT_TRUE(within(pixel_at(record, 300, 190), red, 1));
}

TEST_F(drawing_test, EndFramePresentsAndCountsTheFrame) {
    const window_record& record = open_window(320, 200);
    const int64_t before = frame_statistics_words().presented_frame_count.load();
    BeginFrame("", "");
    SetScissor(0, 0, 10, 10);
    glEnable(GL_STENCIL_TEST);
    // Clears the call log, so the SwapBuffers count covers only EndFrame.
    platform::test::clear_calls();
    EndFrame();
    EXPECT_EQ(platform::test::call_count("SwapBuffers"), 1);
    EXPECT_EQ(frame_statistics_words().presented_frame_count.load(), before + 1);
    // EndFrame also sets frame_presented_bit in the shared state word, alongside the count.
    EXPECT_EQ(frame_statistics_words().frame_state_bits.load() & frame_presented_bit, frame_presented_bit);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    // Drawing between frames is not limited, and the presented frame can still be read.
    EXPECT_TRUE(within(pixel_at(record, 5, 190), frame_background, 1));
}

TEST_F(drawing_test, PresentedFrameCountStopsAtTheLargestValue) {
    open_window(320, 200);
    // One below the maximum, so the first EndFrame reaches INT64_MAX and the second must hold it
    // there.
    frame_statistics_words().presented_frame_count.store(std::numeric_limits<int64_t>::max() - 1);
    BeginFrame("", "");
    EndFrame();
    EndFrame();
    EXPECT_EQ(frame_statistics_words().presented_frame_count.load(), std::numeric_limits<int64_t>::max());
}

} // namespace
} // namespace vuro::testing

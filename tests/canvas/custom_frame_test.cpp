/*
 * Checks the custom window frame in two layers. The first layer calls the pure helpers directly:
 * hit_test_custom_frame maps a client point to a hit code, set_frame_cursor turns a code into a
 * cursor, and frame_drag_rect turns a start rectangle, code and mouse offset into a new window
 * rectangle. The second layer drives the real window procedure through frame_test's press,
 * move_to, release and click helpers. It then reads back the window record, the mouse capture, the
 * cursor and the window rectangle. The last tests cover DPI and monitor tracking on moves and
 * sizes, and context activation on a resize.
 */
#include "canvas/custom_frame.h"
#include "platform/gl.h"
#include "platform/user32.h"
#include "platform/wgl.h"
#include "tests/canvas/frame_fixture.h"

#include <array>
#include <limits>
#include <tuple>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Cursor identifiers as reported by pt::current_cursor_id, so expectations can name the cursor
// shape rather than its numeric id.
constexpr int arrow = IDC_ARROW_ID;
constexpr int size_we = IDC_SIZEWE_ID;
constexpr int size_ns = IDC_SIZENS_ID;
constexpr int size_nwse = IDC_SIZENWSE_ID;
constexpr int size_nesw = IDC_SIZENESW_ID;

// Builds a bare record for the pure hit test with custom_frame switched on. caption_buttons
// decides whether the three button zones exist at all.
window_record client_area(int32_t width, int32_t height, bool caption_buttons = true) {
    window_record record;
    record.client_width = width;
    record.client_height = height;
    record.caption_buttons = caption_buttons;
    record.custom_frame = true;
    return record;
}

// One probe point in client coordinates and the hit code hit_test_custom_frame must return for it.
struct hit_case {
    int x;
    int y;
    uint32_t code;
};

TEST(custom_frame_hit_test, ZonesOfAnEightHundredBySixHundredClientArea) {
    const window_record record = client_area(800, 600);
    const hit_case cases[] = {
        // The documented points.
        {3, 3, 13},
        {796, 300, 11},
        {780, 20, 20},
        {720, 20, 9},
        {670, 20, 8},
        {650, 20, 1},
        {100, 20, 2},
        {100, 53, 2},
        {100, 54, 1},
        {-5, 100, 1},
        {100, -5, 1},
        // Corners win over bands, and the four bands.
        {0, 0, 13},
        {7, 7, 13},
        {792, 0, 14},
        {799, 7, 14},
        {0, 592, 16},
        {7, 599, 16},
        {792, 592, 17},
        {799, 599, 17},
        {0, 300, 10},
        {7, 300, 10},
        {8, 300, 1},
        {791, 300, 1},
        {792, 300, 11},
        {799, 300, 11},
        {400, 0, 12},
        {400, 7, 12},
        {400, 592, 15},
        {400, 599, 15},
        {400, 591, 1},
        // Beyond the client area.
        {800, 300, 1},
        {400, 600, 1},
        {-1, -1, 1},
        {800, 20, 1},
        // The bands come before the buttons: the top band over the close button, the right band beside it.
        {780, 7, 12},
        {795, 20, 11},
        // Button edges: close [754, 800), maximize [708, 754), minimize [662, 708), rows 8..37.
        {754, 20, 20},
        {753, 20, 9},
        {708, 20, 9},
        {707, 20, 8},
        {662, 20, 8},
        {661, 20, 1},
        {780, 8, 20},
        {780, 37, 20},
        {780, 38, 1},
        {670, 38, 1},
        // The caption strip: rows 0..53 (below the top band) left of the last 152 pixels.
        {647, 20, 2},
        {648, 20, 1},
        {647, 40, 2},
        {648, 40, 1},
        {8, 8, 2},
        {8, 53, 2}};
    for (const hit_case& c : cases) {
        EXPECT_EQ(hit_test_custom_frame(record, POINT{c.x, c.y}), c.code) << c.x << "," << c.y;
    }
}

// Without buttons the caption strip keeps its width of w - 152. Columns from 648 on, including
// where the buttons would be, are content (1), not caption.
TEST(custom_frame_hit_test, WithoutCaptionButtonsTheButtonRowIsCaptionOrClient) {
    const window_record record = client_area(800, 600, false);
    const hit_case cases[] = {{780, 20, 1}, {720, 20, 1}, {670, 20, 1},
                              {100, 20, 2}, {647, 20, 2}, {3, 3, 13}};
    for (const hit_case& c : cases) {
        EXPECT_EQ(hit_test_custom_frame(record, POINT{c.x, c.y}), c.code) << c.x << "," << c.y;
    }
}

// In a client area narrower than the zones, the zones overlap and the first rule that matches wins.
TEST(custom_frame_hit_test, TinyAndExtremeClientAreasFollowTheRuleOrder) {
    // In 10 x 10 every band overlaps its opposite. (5, 5) is in all four bands and yields the
    // top-left code 13. (8, 5) is right of the left band but in the top and right bands, so it
    // yields 14. (2, 8) is below the top band, so left plus bottom yields 16.
    const window_record tiny = client_area(10, 10);
    const hit_case tiny_cases[] = {{2, 2, 13}, {9, 9, 17}, {9, 0, 14}, {5, 5, 13}, {8, 5, 14}, {2, 8, 16}};
    for (const hit_case& c : tiny_cases) {
        EXPECT_EQ(hit_test_custom_frame(tiny, POINT{c.x, c.y}), c.code) << c.x << "," << c.y;
    }
    // At width 100 the close zone is [54, 100) and the maximize zone starts at 8. So (20, 20) is
    // maximize and (60, 20) is close. The caption strip would end at 100 - 152 = -52, so nothing
    // is caption.
    const window_record narrow = client_area(100, 600);
    EXPECT_EQ(hit_test_custom_frame(narrow, POINT{60, 20}), 20u);
    EXPECT_EQ(hit_test_custom_frame(narrow, POINT{20, 20}), 9u);
    EXPECT_EQ(hit_test_custom_frame(narrow, POINT{20, 45}), 1u) << "no caption strip left of w - 152 < 0";
    // At a width of INT32_MAX, w - 8, w - 46 and w - 152 stay representable. The right band and
    // the close zone still match, and INT32_MIN falls outside the area without wrapping.
    const window_record huge = client_area(std::numeric_limits<int32_t>::max(), 600);
    const int32_t last = std::numeric_limits<int32_t>::max() - 1;
    EXPECT_EQ(hit_test_custom_frame(huge, POINT{last, 300}), 11u);
    EXPECT_EQ(hit_test_custom_frame(huge, POINT{last - 10, 20}), 20u);
    EXPECT_EQ(hit_test_custom_frame(huge, POINT{std::numeric_limits<int32_t>::min(), 20}), 1u);
}

// The corner pairs that meet on a diagonal share a cursor: 13 and 17 give size_nwse, 14 and 16
// give size_nesw. Codes that are not borders, including 0, 18 and 0xFFFFFFFF, give the arrow.
TEST(custom_frame_cursor, EachCodeShowsItsStandardCursor) {
    const std::pair<uint32_t, int> cases[] = {
        {10, size_we},   {11, size_we},   {12, size_ns}, {15, size_ns},      {13, size_nwse}, {17, size_nwse},
        {14, size_nesw}, {16, size_nesw}, {1, arrow},    {2, arrow},         {8, arrow},      {9, arrow},
        {20, arrow},     {0, arrow},      {18, arrow},   {0xFFFFFFFF, arrow}};
    for (const auto& [code, cursor] : cases) {
        // Sets the cross first, so each expectation shows a cursor that set_frame_cursor itself
        // chose rather than one left over from the previous case.
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CROSS_ID)));
        set_frame_cursor(code);
        EXPECT_EQ(pt::current_cursor_id(), cursor) << code;
    }
}

// A hit code, a mouse offset from the press and the rectangle frame_drag_rect must return. The
// offsets are int64_t so the cases can exceed the 32-bit LONG range.
struct drag_case {
    uint32_t code;
    int64_t dx;
    int64_t dy;
    RECT expected;
};

// Start rectangle 100..500 x 50..350 (400 x 300).
TEST(custom_frame_drag, EachBorderAndCornerMovesItsEdgesAndKeepsTheSmallestSize) {
    // The cases show a smallest size of 320 x 240. Dragging the left edge right by 200 would leave
    // 200 pixels, so left stops at 500 - 320 = 180. Dragging the top down by 200 stops at 350 -
    // 240 = 110. A border code moves only its own axis, so the 99 on the other axis is ignored.
    const RECT start{100, 50, 500, 350};
    const drag_case cases[] = {
        {10, -30, 99, {70, 50, 500, 350}},
        {11, 30, 99, {100, 50, 530, 350}},
        {12, 99, -30, {100, 20, 500, 350}},
        {15, 99, 30, {100, 50, 500, 380}},
        {13, -10, -20, {90, 30, 500, 350}},
        {14, 10, -20, {100, 30, 510, 350}},
        {16, -10, 20, {90, 50, 500, 370}},
        {17, 10, 20, {100, 50, 510, 370}},
        // Too narrow or too low: the dragged edge stops, the opposite edge stays.
        {10, 200, 0, {180, 50, 500, 350}},
        {11, -200, 0, {100, 50, 420, 350}},
        {12, 0, 200, {100, 110, 500, 350}},
        {15, 0, -200, {100, 50, 500, 290}},
        {13, 500, 500, {180, 110, 500, 350}},
        {17, -500, -500, {100, 50, 420, 290}},
        {14, -500, 500, {100, 110, 420, 350}},
        {16, 500, -500, {180, 50, 500, 290}},
        // Dragged past the opposite edge.
        {10, 1000, 0, {180, 50, 500, 350}},
    };
    for (const drag_case& c : cases) {
        const RECT got = frame_drag_rect(start, c.code, c.dx, c.dy);
        EXPECT_EQ((std::array{got.left, got.top, got.right, got.bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << "code " << c.code << " by " << c.dx << "," << c.dy;
    }
}

// A window smaller than the smallest drag size grows to it, whichever edge is dragged.
TEST(custom_frame_drag, ASmallWindowGrowsToTheSmallestSize) {
    // The undragged axis grows away from the origin. A top drag on 200 x 100 moves top to 100 -
    // 240 = -140 and pushes right out to 0 + 320. A left drag moves left to 200 - 320 = -120 and
    // bottom to 0 + 240.
    const RECT start{0, 0, 200, 100};
    const RECT by_top = frame_drag_rect(start, 12, 0, 0);
    EXPECT_EQ((std::array{by_top.left, by_top.top, by_top.right, by_top.bottom}),
              (std::array{0, -140, 320, 100}));
    const RECT by_left = frame_drag_rect(start, 10, 0, 0);
    EXPECT_EQ((std::array{by_left.left, by_left.top, by_left.right, by_left.bottom}),
              (std::array{-120, 0, 200, 240}));
}

TEST(custom_frame_drag, EdgesSaturateInsteadOfOverflowing) {
    constexpr LONG largest = std::numeric_limits<LONG>::max();
    constexpr LONG smallest = std::numeric_limits<LONG>::min();
    // The full span of LONG as a 64-bit offset, large enough to push any edge past either end of
    // the LONG range.
    constexpr int64_t across = int64_t(largest) - smallest;
    // A bottom-right drag by the full span clamps right and bottom at LONG's maximum instead of
    // wrapping to negative coordinates.
    const RECT grown = frame_drag_rect(RECT{largest - 10, 0, largest, 300}, 17, across, across);
    EXPECT_EQ(grown.right, largest);
    EXPECT_EQ(grown.bottom, largest);
    const RECT pulled =
        frame_drag_rect(RECT{smallest, smallest, smallest + 10, smallest + 10}, 13, -across, -across);
    EXPECT_EQ(pulled.left, smallest);
    EXPECT_EQ(pulled.top, smallest);
    // Dragging the right edge down to LONG's minimum first clamps it there. The smallest-width
    // rule then moves it out again to left + 320.
    const RECT shrunk = frame_drag_rect(RECT{smallest, 0, smallest + 10, 300}, 11, -across, 0);
    EXPECT_EQ(shrunk.right, smallest + 320) << "grown to the smallest width from the left edge";
}

// ---- Through the window procedure ----------------------------------------------------------------------

TEST_F(frame_test, TheSystemHitTestAnswersCaptionOnlyForTheCaptionStrip) {
    // Converts a client point to screen coordinates and packs each into a 16-bit word, the form
    // WM_NCHITTEST takes its point in.
    const auto ask = [&](int x, int y) {
        POINT screen{x, y};
        ClientToScreen(window(), &screen);
        return SendMessageW(window(), WM_NCHITTEST, 0, MAKELPARAM(WORD(screen.x), WORD(screen.y)));
    };
    // Only the caption strip answers HTCAPTION, which lets the system move the window. Borders,
    // buttons and points outside the window answer HTCLIENT, so their presses reach the window
    // procedure as client mouse messages.
    const std::tuple<int, int, LRESULT> cases[] = {
        {100, 20, HTCAPTION}, {100, 53, HTCAPTION}, {647, 30, HTCAPTION}, {100, 54, HTCLIENT},
        {3, 3, HTCLIENT},     {796, 300, HTCLIENT}, {780, 20, HTCLIENT},  {720, 20, HTCLIENT},
        {670, 20, HTCLIENT},  {400, 300, HTCLIENT}, {-20, 20, HTCLIENT},  {100, -20, HTCLIENT}};
    for (const auto& [x, y, expected] : cases) {
        EXPECT_EQ(ask(x, y), expected) << x << "," << y;
    }
    // With the custom frame off, the default procedure answers, which is why the point outside the
    // window now gets HTNOWHERE.
    record().custom_frame = false;
    EXPECT_EQ(ask(100, 20), HTCLIENT) << "the platform's own answer for a client point";
    EXPECT_EQ(ask(-20, 20), HTNOWHERE) << "the platform's own answer outside the window";
}

// The layer asks WM_NCHITTEST and then WM_SETCURSOR with its answer whenever the mouse moves.
TEST_F(frame_test, MovingOverTheFrameShowsTheResizeCursors) {
    struct cursor_case {
        int x;
        int y;
        int cursor;
    };
    // Over the caption strip (HTCAPTION) the default procedure shows the arrow.
    const cursor_case cases[] = {{3, 3, size_nwse},   {796, 596, size_nwse}, {796, 3, size_nesw},
                                 {3, 596, size_nesw}, {3, 300, size_we},     {796, 300, size_we},
                                 {400, 3, size_ns},   {400, 596, size_ns},   {780, 20, arrow},
                                 {720, 20, arrow},    {670, 20, arrow},      {400, 300, arrow},
                                 {100, 20, arrow}};
    // Each move starts from the cross cursor, so a case that left the cursor unchanged would fail
    // rather than inherit the previous case's shape.
    for (const cursor_case& c : cases) {
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CROSS_ID)));
        move_to(c.x, c.y);
        EXPECT_EQ(pt::current_cursor_id(), c.cursor) << c.x << "," << c.y;
    }
}

TEST_F(frame_test, SetCursorAnswersOneOverTheFrameAndDefersElsewhere) {
    // Places the system cursor at the client point, then sends WM_SETCURSOR with a chosen hit
    // code. This lets the test separate the hit code in the message from the zone under the
    // cursor.
    const auto set_cursor_at = [&](int x, int y, WORD hit) {
        POINT screen{x, y};
        ClientToScreen(window(), &screen);
        pt::set_cursor_pos(screen.x, screen.y);
        return SendMessageW(window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window()),
                            MAKELPARAM(hit, WORD(WM_MOUSEMOVE)));
    };
    // With HTCLIENT over the left band the frame sets the west-east cursor and returns 1, so the
    // default procedure does not replace it.
    EXPECT_EQ(set_cursor_at(3, 300, WORD(HTCLIENT)), 1);
    EXPECT_EQ(pt::current_cursor_id(), size_we);
    EXPECT_EQ(set_cursor_at(780, 20, WORD(HTCLIENT)), 1);
    EXPECT_EQ(pt::current_cursor_id(), arrow);
    // Resets to the cross so the next check proves the default procedure set the arrow.
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(IDC_CROSS_ID)));
    EXPECT_EQ(set_cursor_at(3, 300, WORD(HTCAPTION)), 1) << "only the client hit code is the frame's";
    EXPECT_EQ(pt::current_cursor_id(), arrow) << "the default procedure's arrow, not the border's cursor";
    EXPECT_EQ(set_cursor_at(100, 20, WORD(HTCLIENT)), 1) << "the default procedure's class cursor";
    EXPECT_EQ(pt::current_cursor_id(), arrow);
}

TEST_F(frame_test, DraggingEachBorderResizesTheWindowFromWhereThePressWas) {
    struct resize_case {
        int press_x;
        int press_y;
        uint32_t code;
        int dx;
        int dy;
        RECT expected; // relative to the window rectangle at the press
    };
    // Expected rectangles are offsets from the window's left and top at the press. The last two
    // cases hit the smallest size: the left edge stops at 800 - 320 = 480, and the bottom stops at
    // 240 instead of 600 - 500.
    const resize_case cases[] = {
        {3, 300, 10, -50, 7, {-50, 0, 800, 600}}, {796, 300, 11, 60, 7, {0, 0, 860, 600}},
        {400, 3, 12, 7, -40, {0, -40, 800, 600}}, {400, 596, 15, 7, 45, {0, 0, 800, 645}},
        {3, 3, 13, 20, 30, {20, 30, 800, 600}},   {796, 3, 14, -20, 30, {0, 30, 780, 600}},
        {3, 596, 16, 20, -30, {20, 0, 800, 570}}, {796, 596, 17, -20, -30, {0, 0, 780, 570}},
        {3, 300, 10, 700, 0, {480, 0, 800, 600}}, {400, 596, 15, 0, -500, {0, 0, 800, 240}},
    };
    for (const resize_case& c : cases) {
        SCOPED_TRACE(c.code);
        // Restores 800 x 600 before each case, because the previous case left the window resized.
        SetWindowPos(window(), nullptr, window_left, window_top, 800, 600, SWP_NOZORDER);
        drain();
        const RECT start = window_rect();
        press(c.press_x, c.press_y);
        EXPECT_TRUE(record().frame_dragging);
        EXPECT_EQ(record().frame_drag_code, c.code);
        EXPECT_EQ(record().drag_start_rect.left, start.left);
        // The press is stored in screen coordinates. Equality with window left plus the client x
        // shows the client area starts at the window's own left edge, with no system border in
        // between.
        EXPECT_EQ(record().drag_start_cursor.x, start.left + c.press_x);
        EXPECT_EQ(GetCapture(), window());
        move_to(c.press_x + c.dx, c.press_y + c.dy);
        const RECT got = window_rect();
        EXPECT_EQ((std::array{got.left - start.left, got.top - start.top, got.right - start.left,
                              got.bottom - start.top}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
        // The client size tracks the full window size during the drag, since the custom frame
        // draws its borders inside the client area.
        EXPECT_EQ(record().client_width, got.right - got.left);
        EXPECT_EQ(record().client_height, got.bottom - got.top);
        // After a left or top drag the client origin has moved, so the release point is recomputed
        // from the actual cursor rather than reused from move_to.
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(window(), &cursor);
        release(cursor.x, cursor.y);
        EXPECT_FALSE(record().frame_dragging);
        EXPECT_EQ(record().frame_drag_code, 0u);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

// Pressing the left band at 400 pixels wide and moving 200 right would leave 200 pixels. The left
// edge stops where the width is 320 and the right edge does not move.
TEST_F(frame_test, DraggingTheLeftBorderOfAFourHundredPixelWindowStopsAtThreeHundredTwenty) {
    SetWindowPos(window(), nullptr, window_left, window_top, 400, 300, SWP_NOZORDER);
    drain();
    press(3, 150);
    move_to(203, 150);
    const RECT got = window_rect();
    EXPECT_EQ(got.right, window_left + 400) << "the right edge stays";
    EXPECT_EQ(got.right - got.left, 320);
    EXPECT_EQ(record().client_width, 320);
}

// A resize drag carries the new size into the viewport: the new surface is cleared to the background.
TEST_F(frame_test, AResizeDragResetsTheViewportToTheNewSize) {
    // A bottom-right press moved by (-100, -50) leaves 800 - 100 = 700 by 600 - 50 = 550.
    press(796, 596);
    move_to(696, 546);
    ASSERT_EQ(record().client_width, 700);
    ASSERT_EQ(record().client_height, 550);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array{viewport[0], viewport[1], viewport[2], viewport[3]}), (std::array{0, 0, 700, 550}));
    // The corner pixel lies in the newly sized surface. Its red byte near 10 and blue byte near 13
    // show the surface was cleared, not left with stale content.
    const uint32_t pixel = pt::read_pixel(window(), 699, 549);
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 10, 1);
    EXPECT_NEAR(int(pixel & 0xFF), 13, 1);
}

TEST_F(frame_test, MovingWithoutADragLeavesTheWindowAlone) {
    const RECT start = window_rect();
    move_to(3, 300);
    move_to(300, 300);
    const RECT after = window_rect();
    EXPECT_EQ((std::array{after.left, after.top, after.right, after.bottom}),
              (std::array{start.left, start.top, start.right, start.bottom}));
    // Without a drag the frame does not consume WM_MOUSEMOVE, so the default procedure's 0 comes
    // back.
    EXPECT_EQ(SendMessageW(window(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 300)), 0)
        << "the default procedure's answer";
}

TEST_F(frame_test, LosingTheCaptureEndsTheDrag) {
    press(796, 300);
    ASSERT_TRUE(record().frame_dragging);
    // Taking the capture away from the window must end the drag the same way a release does. It
    // must also bump pointer_capture_lost, and later moves must no longer resize.
    pt::set_capture(nullptr);
    EXPECT_FALSE(record().frame_dragging);
    EXPECT_EQ(record().frame_drag_code, 0u);
    EXPECT_EQ(record().pointer_capture_lost, 1);
    const RECT start = window_rect();
    move_to(900, 300);
    EXPECT_EQ(window_rect().right, start.right);
}

TEST_F(frame_test, PressingAndReleasingTheCaptionButtonsMinimizeMaximizeRestoreAndClose) {
    // A button press takes the capture but starts no drag, so the action is decided on release.
    press(670, 20);
    EXPECT_EQ(GetCapture(), window()) << "a button press captures the mouse";
    EXPECT_FALSE(record().frame_dragging);
    release(670, 20);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(IsIconic(window()));
    EXPECT_TRUE(record().minimized);

    // Restores and drains the resulting messages, so the maximize click starts from a normal
    // window.
    ShowWindow(window(), SW_RESTORE);
    drain();
    click(720, 20);
    EXPECT_TRUE(IsZoomed(window()));
    click(720, 20);
    EXPECT_FALSE(IsZoomed(window()));
    // The second maximize click restores the window with SW_RESTORE, not with a maximize toggle of
    // some other kind.
    EXPECT_EQ(pt::describe_window(window())->last_show_command, SW_RESTORE);

    click(780, 20);
    EXPECT_FALSE(record().alive);
    EXPECT_TRUE(record().close_requested);
    // Close marks the record dead and requests a close, but the window handle stays valid and is
    // only hidden.
    EXPECT_TRUE(IsWindow(window())) << "closing hides the window";
    EXPECT_FALSE(IsWindowVisible(window()));
}

TEST_F(frame_test, AButtonActsOnTheZoneOfTheRelease) {
    // The action follows the zone under the release, so a press on close and a release on maximize
    // maximizes.
    press(780, 20);
    release(720, 20);
    EXPECT_TRUE(IsZoomed(window())) << "pressed on close, released on maximize";
    EXPECT_TRUE(record().alive);

    press(720, 20);
    // A release over content after a button press does nothing except release the capture. The
    // window stays maximized from the first half.
    EXPECT_EQ(SendMessageW(window(), WM_LBUTTONUP, 0, MAKELPARAM(400, 300)), 0) << "released on content";
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(IsZoomed(window()));
}

// A release over a button closes, minimizes or maximizes only after a press on a button: not at the end
// of a resize drag and not after a press on the content.
TEST_F(frame_test, OnlyAButtonPressLetsAReleaseActOnAButton) {
    // (796, 20) is in both the right band and the close column. The band wins, so the press starts
    // a right-edge drag with code 11.
    press(796, 20);
    ASSERT_EQ(record().frame_drag_code, 11u);
    move_to(300, 20);
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window(), &cursor);
    // Moving to client x 300 asks for a width of 304, which clamps to 320. The close zone becomes
    // [274, 320), which now contains the cursor.
    ASSERT_EQ(hit_test_custom_frame(record(), cursor), 20u) << "the cursor ends over the close zone";
    release(cursor.x, cursor.y);
    EXPECT_TRUE(record().alive);
    EXPECT_FALSE(record().frame_dragging);

    // A content press takes no capture, so the later release over the close zone, sent directly,
    // must be ignored too.
    press(100, 300);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SendMessageW(window(), WM_LBUTTONUP, 0, MAKELPARAM(WORD(record().client_width - 20), 20)), 0);
    EXPECT_TRUE(record().alive);
    EXPECT_FALSE(IsIconic(window()));
}

TEST_F(frame_test, PressesOnTheCaptionAndContentGoToTheDefaultProcedure) {
    EXPECT_EQ(SendMessageW(window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 20)), 0);
    EXPECT_EQ(SendMessageW(window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 300)), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(record().frame_dragging);
    // Passing these presses to the default procedure does not stop the pointer event from being
    // recorded in the window record.
    EXPECT_EQ(record().event_kind, 201) << "the pointer event is still recorded";
}

// With custom_frame off, the left band and the close button are ordinary content: no drag and no
// close.
TEST_F(frame_test, WithoutTheCustomFrameBordersAndButtonsAreContent) {
    record().custom_frame = false;
    press(3, 300);
    EXPECT_FALSE(record().frame_dragging);
    EXPECT_EQ(GetCapture(), nullptr);
    click(780, 20);
    EXPECT_TRUE(record().alive);
}

// DPI and monitor refresh on moves and size changes.
TEST_F(frame_test, DpiChangesAreSeenOnTheNextMoveOrSize) {
    EXPECT_EQ(record().dpi_percent, 100);
    // The percent is DPI * 100 / 96, rounded to nearest and capped at INT32_MAX. For example, 47
    // gives 4700 / 96 = 48.96, recorded as 49, and 50000000 gives 52083333.33, recorded as
    // 52083333.
    const std::pair<UINT, int32_t> cases[] = {
        {96, 100}, {120, 125}, {144, 150}, {168, 175},           {192, 200},
        {72, 75},  {1, 1},     {47, 49},   {50000000, 52083333}, {0xFFFFFFFF, 2147483647}};
    for (const auto& [dpi, percent] : cases) {
        pt::set_window_dpi(window(), dpi);
        // A WM_SIZE is enough to re-read the window's DPI, so each case is observed without moving
        // the window.
        SendMessageW(window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
        EXPECT_EQ(record().dpi_percent, percent) << dpi;
    }
    pt::set_window_dpi(window(), 120);
    // A user move, processed by drain, also refreshes the DPI.
    pt::move_by_user(window(), 300, 200);
    drain();
    EXPECT_EQ(record().dpi_percent, 125) << "a move by the user";
}

TEST_F(frame_test, AWindowWithoutADpiOrMonitorKeepsItsPercentAndHasOrdinalZero) {
    pt::set_window_dpi(window(), 144);
    SendMessageW(window(), WM_MOVE, 0, MAKELPARAM(10, 10));
    ASSERT_EQ(record().dpi_percent, 150);
    pt::set_window_dpi(window(), 192);
    // With both queries failing, the DPI reads as 0 and is ignored, so the old 150 stays. The
    // monitor ordinal becomes 0.
    pt::fail_call("GetDpiForWindow");
    pt::fail_call("MonitorFromWindow");
    SendMessageW(window(), WM_MOVE, 0, MAKELPARAM(20, 10));
    EXPECT_EQ(record().dpi_percent, 150) << "a DPI of 0 changes nothing";
    EXPECT_EQ(record().monitor_ordinal, 0);
    // The failures do not last past that move: the next WM_MOVE finds a monitor again and records
    // ordinal 1.
    SendMessageW(window(), WM_MOVE, 0, MAKELPARAM(30, 10));
    EXPECT_EQ(record().monitor_ordinal, 1);
}

TEST_F(frame_test, MonitorsGetOrdinalsInTheOrderTheyAreFirstSeen) {
    // Each pair is a monitor index and the ordinal expected after moving onto it. Ordinals are
    // handed out from 1 in first-seen order and reused on a return, so monitor 3 gets 3 and
    // monitor 2 gets 4.
    const std::pair<int, int32_t> moves[] = {{0, 1}, {1, 2}, {1, 2}, {3, 3}, {0, 1}, {1, 2}, {3, 3}, {2, 4}};
    int step = 0;
    for (const auto& [monitor, ordinal] : moves) {
        pt::set_window_monitor(window(), monitor);
        // ++step shifts the target by 50 pixels each time, so every step is a real move that
        // triggers the refresh.
        pt::move_by_user(window(), 10 + 50 * ++step, 10);
        drain();
        EXPECT_EQ(record().monitor_ordinal, ordinal) << monitor;
    }
    // The runtime keeps the monitor handles in first-seen order, so its list position matches the
    // ordinal minus one.
    EXPECT_EQ(get_window_runtime_state().monitors,
              (std::vector{pt::monitor_handle(0), pt::monitor_handle(1), pt::monitor_handle(3),
                           pt::monitor_handle(2)}));
}

// A window whose context cannot be made current leaves the current context of another window alone: its
// viewport, its projection and the pixels drawn so far.
TEST_F(canvas_test, AResizeOfAWindowWhoseContextCannotBeActivatedLeavesTheCurrentContextAlone) {
    window_record& closed = open_window(320, 200);
    // Closing the first window leaves it unable to make its context current once wglMakeCurrent is
    // made to fail.
    SendMessageW(closed.window, WM_CLOSE, 0, 0);
    window_record& current = open_window(400, 300);
    ASSERT_NE(&closed, &current);
    ASSERT_EQ(wglGetCurrentContext(), current.gl_context);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The failure is injected after the red clear, so that clear happens in the current window's
    // context.
    pt::fail_call("wglMakeCurrent");
    // The closed window still takes its new size into the record even though its GL work cannot
    // run.
    SendMessageW(closed.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50));
    EXPECT_EQ(closed.client_width, 100);
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "a failed activation leaves no context current";
    // Reactivates the current window's context, so its viewport and pixels can be read back
    // unchanged.
    ASSERT_TRUE(wglMakeCurrent(current.device_context, current.gl_context));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array{viewport[0], viewport[1], viewport[2], viewport[3]}), (std::array{0, 0, 400, 300}));
    GLubyte pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(int(pixel[0]), 255) << "the current window's drawing was cleared";
}

} // namespace
} // namespace vuro::testing

/*
 * Checks that each canvas drawing and mouse-position call throws a qorn_runtime_exception naming
 * itself when no window is open. This holds when none was ever opened, when CloseWindow closed it,
 * or when the user's close request went through, while the key and button queries just answer
 * false. Some calls report another name: DrawHeading and DrawCaption report DrawTextStyled,
 * MouseInRect reports MouseX, and a close handled inside DrawTextStyled reports DrawText.
 */
#include "canvas/drawing.h"
#include "canvas/input.h"
#include "canvas/pixel_drawing.h"
#include "canvas/text.h"
#include "canvas/window_procedure.h"
#include "foundation/runtime_exception.h"
#include "platform/user32.h"
#include "tests/canvas/canvas_fixture.h"

#include <functional>
#include <string>

namespace vuro::testing {
namespace {

using namespace platform;

struct api_call {
    std::string reported_name;
    std::function<void()> call;
};

// Every canvas call that needs an open window, with the name its failure reports.
std::vector<api_call> canvas_calls() {
    // Each entry pairs a call with the name its message must carry, which is not always the call's
    // own.
    return {
        {"BeginFrame", [] { BeginFrame("title", "subtitle"); }},
        {"EndFrame", [] { EndFrame(); }},
        {"SetScissor", [] { SetScissor(0, 0, 10, 10); }},
        {"ClearScissor", [] { ClearScissor(); }},
        {"DrawRectRgba", [] { DrawRectRgba(0, 0, 10, 10, 1, 2, 3); }},
        {"DrawRoundedRectRgba", [] { DrawRoundedRectRgba(0, 0, 10, 1, 2, 3); }},
        {"DrawLineRgba", [] { DrawLineRgba(0, 0, 10, 10, 1, 1, 2, 3, 4); }},
        // Arguments that would draw nothing are not looked at before the window is.
        {"DrawPixelsBgra8", [] { DrawPixelsBgra8(pixel_buffer(), 0, 0, 0, 0); }},
        {"DrawTextStyled", [] { DrawTextStyled("text", 0, 0, 150, 1, 2, 3); }},
        {"DrawTextStyled", [] { DrawTextStyled("", 0, 0, 150, 1, 2, 3); }},
        {"DrawTextStyled", [] { DrawHeading("heading", 0, 0, 210); }},
        {"DrawTextStyled", [] { DrawCaption("caption", 0, 0); }},
        {"MouseX", [] { MouseX(); }},
        {"MouseY", [] { MouseY(); }},
        {"MouseX", [] { MouseInRect(0, 0, 10, 10); }},
    };
}

void expect_every_call_fails_as_not_open() {
    for (const api_call& api : canvas_calls()) {
        // A call that returns normally is a failure. One that throws must carry domain
        // window.canvas, code 0, module qorn_window_input_canvas and an empty detail. Its what()
        // must be the domain, a colon and a space, then the message.
        try {
            api.call();
            ADD_FAILURE() << api.reported_name << " did not throw";
        } catch (const qorn_runtime_exception& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "window.canvas: window/canvas runtime window is not open for " + api.reported_name);
            EXPECT_EQ(failure.record.domain, "window.canvas");
            EXPECT_EQ(failure.record.message,
                      "window/canvas runtime window is not open for " + api.reported_name);
            EXPECT_EQ(failure.record.code, 0);
            EXPECT_EQ(failure.record.module_id, "qorn_window_input_canvas");
            EXPECT_EQ(failure.record.detail, "");
        }
    }
}

// Without a window the key and button queries answer false rather than throw.
void expect_key_queries_are_false() {
    EXPECT_FALSE(KeyPressed("space"));
    EXPECT_FALSE(KeyDown("space"));
    EXPECT_FALSE(MouseDown("left"));
}

TEST_F(canvas_test, EveryCanvasCallNamesItselfBeforeAnyWindowIsOpen) {
    expect_every_call_fails_as_not_open();
    expect_key_queries_are_false();
}

TEST_F(canvas_test, EveryCanvasCallNamesItselfAfterCloseWindow) {
    window_record& record = open_window();
    CloseWindow(record.id);
    expect_every_call_fails_as_not_open();
    expect_key_queries_are_false();
}

TEST_F(canvas_test, EveryCanvasCallNamesItselfAfterTheUserClosedTheWindow) {
    window_record& record = open_window();
    BeginFrame("title", "subtitle");
    platform::test::request_close(record.window);
    expect_every_call_fails_as_not_open();
    expect_key_queries_are_false();
}

TEST_F(canvas_test, ACloseHandledBetweenTheTwoTextChecksIsReportedAsDrawText) {
    window_record& record = open_window();
    BeginFrame("title", "subtitle");
    // The queue is drained completely first, so that exactly the posted messages below are
    // waiting.
    do {
        PumpMessages();
    } while (platform::test::queued_message_count() > 0);
    // The first check pumps 32 messages; the close request is the 33rd and waits for the second check.
    for (int i = 0; i < pump_message_limit; ++i) {
        platform::test::post(record.window, WM_NULL, 0, 0);
    }
    platform::test::post(record.window, WM_CLOSE, 0, 0);
    // The reported name is DrawText, not DrawTextStyled, which shows the close was found by the
    // second check.
    try {
        DrawTextStyled("text", 10, 10, 150, 255, 255, 255);
        ADD_FAILURE() << "DrawTextStyled did not throw";
    } catch (const qorn_runtime_exception& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "window.canvas: window/canvas runtime window is not open for DrawText");
    }
}

} // namespace
} // namespace vuro::testing

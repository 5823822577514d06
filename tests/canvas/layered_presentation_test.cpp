// Translucent windows presented as layered windows: the premultiplied sRGB conversion, the pixels the
// window is given (read back from the layer and from the window's own framebuffer), the size limit, the
// budget of all layered DIBs, the DIB's life and the failures of the calls on the way.

#include "canvas/drawing.h"
#include "canvas/layered_presentation.h"
#include "canvas/window_procedure.h"
#include "platform/gl.h"
#include "platform/test_layered_windows.h"
#include "tests/canvas/translucent_fixture.h"
#include "tests/platform/filled_gl_stacks.h"

#include <optional>
#include <vector>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// One expected output of encode_layered_channel for a colour byte and an alpha byte.
struct encode_case {
    uint8_t channel;
    uint8_t alpha;
    uint8_t encoded;
};

// Alpha 0 always gives 0 and alpha 255 keeps the byte. 255 and 188 at alpha 128 both give 128,
// while 128 at alpha 128 gives 88 rather than the 64 of a plain scale by alpha / 255, so the byte
// is not simply multiplied by the alpha.
TEST(encode_layered_channel, GivesThePremultipliedSrgbByte) {
    // The last four turn on dividing by the alpha in single precision and rounding the product half up.
    const encode_case cases[] = {
        {0, 0, 0},     {255, 0, 0},     {255, 255, 255}, {1, 255, 1},    {128, 255, 128},
        {22, 255, 22}, {255, 128, 128}, {188, 128, 128}, {128, 128, 88}, {64, 128, 45},
        {55, 128, 39}, {100, 64, 47},   {13, 200, 13},   {200, 13, 13},  {1, 1, 0},
        {2, 3, 1},     {28, 4, 3},      {20, 6, 3},      {43, 11, 8},    {50, 26, 15},
    };
    for (const encode_case& wanted : cases) {
        // The trace names the failing pair of inputs; otherwise the failure would show only the
        // two results compared.
        SCOPED_TRACE(std::to_string(wanted.channel) + ", " + std::to_string(wanted.alpha));
        EXPECT_EQ(encode_layered_channel(wanted.channel, wanted.alpha), wanted.encoded);
    }
}

// Runs all 65,536 pairs: at alpha 255 the output equals the input, and no output exceeds its
// alpha, as a premultiplied colour must not.
TEST(encode_layered_channel, KeepsOpaqueBytesAndNeverExceedsAlpha) {
    for (int channel = 0; channel < 256; ++channel) {
        EXPECT_EQ(encode_layered_channel(uint8_t(channel), 255), channel);
        for (int alpha = 0; alpha < 256; ++alpha) {
            ASSERT_LE(encode_layered_channel(uint8_t(channel), uint8_t(alpha)), alpha);
        }
    }
}

// 0xAARRGGBB of a premultiplied pixel from the raw bytes the back buffer held.
uint32_t premultiplied(uint32_t raw) {
    // Alpha passes through unchanged, and each of the bytes at bits 16, 8 and 0 is encoded against
    // it. For example, raw 0x80FF0000 becomes 0x80800000, since the table gives 255 at alpha 128
    // as 128.
    const uint8_t alpha = uint8_t(raw >> 24);
    const auto channel = [&](int shift) {
        return uint32_t(encode_layered_channel(uint8_t(raw >> shift), alpha));
    };
    return uint32_t(alpha) << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

// The bool parameter goes to open_translucent_window and chooses the framebuffer; the instances
// are named Srgb for true and Plain for false.
class layered_pixels_test : public translucent_test, public ::testing::WithParamInterface<bool> {};

// A frame with a transparent band, an opaque band and a half-transparent band, left to right.
void draw_three_bands() {
    // After a clear to transparent black, the left band stays transparent and the rectangle makes
    // the middle band opaque red, with pixel 15 of the first row inside it. The line drawn at
    // alpha 128 covers the right band.
    BeginFrame("", "");
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawRectRgba(10, 0, 10, 20, 255, 0, 0);
    DrawLineRgba(20, 10, 30, 10, 20, 200, 100, 50, 128);
}

TEST_P(layered_pixels_test, TheWindowShowsThePremultipliedFrame) {
    window_record& record = open_translucent_window(30, 20, GetParam());
    draw_three_bands();
    // The raw bytes are read before EndFrame, because the last expectation shows the window's
    // framebuffer holds the premultiplied image after presenting. Clearing the calls makes the
    // counts below cover only this present.
    const std::vector<uint32_t> raw = pt::read_pixels(record.window, 0, 0, 30, 20);
    pt::clear_calls();
    EndFrame();
    EXPECT_TRUE(record.layered_presented);
    EXPECT_EQ(record.layered_present_count, 1u);
    // A translucent window is presented through UpdateLayeredWindow in place of swapping buffers.
    EXPECT_EQ(pt::call_count("SwapBuffers"), 0);
    EXPECT_EQ(pt::call_count("UpdateLayeredWindow"), 1);
    const auto image = pt::layered_image(record.window);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->pixels.size(), raw.size());
    // Every layer pixel must equal its raw pixel after the same per-channel encoding.
    for (size_t i = 0; i < raw.size(); ++i) {
        ASSERT_EQ(image->pixels[i], premultiplied(raw[i])) << "pixel " << i;
    }
    EXPECT_EQ(image->pixels[0], 0x00000000u) << "alpha 0 becomes (0, 0, 0, 0)";
    EXPECT_EQ(image->pixels[15], 0xFFFF0000u) << "opaque red keeps its bytes";
    // Row 10, column 25 lies in the half-transparent band.
    const uint32_t half = image->pixels[10 * 30 + 25];
    EXPECT_NEAR(int(half >> 24), 128, 1);
    // For the plain framebuffer, only this pixel's alpha is checked.
    if (GetParam()) {
        // Blending in linear light and premultiplying in sRGB meet: (200, 100, 50) at alpha 128.
        EXPECT_NEAR(int((half >> 16) & 0xFF), 100, 2);
        EXPECT_NEAR(int((half >> 8) & 0xFF), 50, 2);
        EXPECT_NEAR(int(half & 0xFF), 25, 2);
    }
    // The record's sample is the layer's first pixel, transparent here. Per-pixel alpha in
    // UpdateLayeredWindow takes the ULW_ALPHA flag with an AC_SRC_ALPHA blend.
    EXPECT_EQ(record.layered_sample_pixel, image->pixels[0]);
    EXPECT_EQ(image->position.x, 60);
    EXPECT_EQ(image->position.y, 40);
    EXPECT_EQ(image->blend.AlphaFormat, AC_SRC_ALPHA);
    EXPECT_EQ(image->flags, ULW_ALPHA);
    EXPECT_EQ(pt::read_pixels(record.window, 0, 0, 30, 20), image->pixels) << "the window's own pixels";
}

INSTANTIATE_TEST_SUITE_P(Framebuffers, layered_pixels_test, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Srgb" : "Plain"; });

// A program may have filled OpenGL's attribute and matrix stacks before it ends a translucent window's
// frame: the window is given the same image and the program's state is left the same as with room on the
// stacks, and every level it pushed comes back.
TEST_F(translucent_test, FullStacksPresentTheSameImageAndKeepTheProgramsLevels) {
    // Each pass keeps the layer's pixels and the client and server stack states seen after
    // EndFrame, so the full-stack pass can be compared with the pass that had room.
    struct presented {
        std::vector<uint32_t> pixels;
        filled_client_stack::store client;
        filled_server_stacks::state server;
    };
    window_record& record = open_translucent_window(30, 20);
    std::optional<presented> with_room;
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "full stacks" : "room on the stacks");
        draw_three_bands();
        std::optional<filled_client_stack> client;
        std::optional<filled_server_stacks> server;
        // With fill, both stacks are pushed to at least 16 levels. Without it, the current state
        // is set to the values the full stacks leave on top, so both passes start from the same
        // visible state.
        if (fill) {
            client.emplace();
            server.emplace();
            ASSERT_GE(client->levels(), 16);
            ASSERT_GE(server->attrib_levels(), 16);
        } else {
            filled_client_stack::set(filled_client_stack::top_store());
            filled_server_stacks::set(filled_server_stacks::top_state());
        }
        EndFrame();
        EXPECT_TRUE(record.layered_presented);
        const auto image = pt::layered_image(record.window);
        ASSERT_TRUE(image);
        const presented now{image->pixels, filled_client_stack::current(), filled_server_stacks::current()};
        // The pass with room becomes the reference and must show opaque red in its first row.
        if (!with_room) {
            EXPECT_EQ(now.pixels[15], 0xFFFF0000u);
            with_room = now;
        } else {
            EXPECT_EQ(now.pixels, with_room->pixels);
            EXPECT_EQ(now.client, with_room->client);
            EXPECT_EQ(now.server, with_room->server);
        }
        // Each helper's pop_all must report nothing as it unwinds its own levels. The client state
        // is then reset to its defaults so the next pass starts alike.
        if (fill) {
            EXPECT_EQ(server->pop_all(), "");
            EXPECT_EQ(client->pop_all(), "");
        }
        filled_client_stack::set(filled_client_stack::defaults());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(translucent_test, TheFirstPresentShowsTheWindowAndLaterOnesReuseTheDib) {
    window_record& record = open_translucent_window(40, 30);
    // The window stays hidden until its first present, which shows it with SW_SHOW and creates one
    // DIB of width x height x 4 bytes: 40 x 30 x 4 = 4800, counted in the layered tallies.
    EXPECT_FALSE(pt::describe_window(record.window)->visible);
    BeginFrame("", "");
    EndFrame();
    EXPECT_TRUE(record.visible);
    EXPECT_TRUE(pt::describe_window(record.window)->visible);
    EXPECT_EQ(pt::describe_window(record.window)->last_show_command, SW_SHOW);
    const HBITMAP first = record.capture_bitmap;
    EXPECT_EQ(record.capture_width, 40);
    EXPECT_EQ(record.capture_bytes, 40 * 30 * 4);
    EXPECT_EQ(resource_tallies().layered_dibs, 1);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, 40 * 30 * 4);
    // With the calls cleared, a second frame must neither show the window again nor create a DIB.
    pt::clear_calls();
    BeginFrame("", "");
    EndFrame();
    EXPECT_EQ(record.capture_bitmap, first);
    EXPECT_EQ(record.layered_present_count, 2u);
    EXPECT_EQ(pt::call_count("ShowWindow"), 0);
    EXPECT_EQ(pt::call_count("CreateDIBSection"), 0);
    // The background of a frame is opaque: its pixels keep their bytes.
    EXPECT_EQ(record.layered_sample_pixel, 0xFF111B22u);
}

// The sample is the window's top-left pixel, which the bottom-up DIB holds in its last row.
TEST_F(translucent_test, TheSamplePixelIsTheTopLeftPixel) {
    // Red is drawn at the top-left and blue at the bottom-left of a 16 x 12 window. In the layer,
    // index 11 x 16 = 176 is the first pixel of row 11, the bottom row.
    window_record& record = open_translucent_window(16, 12);
    BeginFrame("", "");
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawRectRgba(0, 0, 1, 1, 255, 0, 0);
    DrawRectRgba(0, 11, 1, 1, 0, 0, 255);
    EndFrame();
    EXPECT_TRUE(record.layered_presented);
    EXPECT_EQ(record.layered_sample_pixel, 0xFFFF0000u);
    // The window shows the frame upright: red at the top-left, blue at the bottom-left.
    const auto image = pt::layered_image(record.window);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[0], 0xFFFF0000u);
    EXPECT_EQ(image->pixels[11 * 16], 0xFF0000FFu);
}

TEST_F(translucent_test, ANewClientSizeGetsANewDibInPlaceOfTheOld) {
    window_record& record = open_translucent_window(40, 30);
    BeginFrame("", "");
    EndFrame();
    // Other GDI objects are counted once the first DIB exists. An unchanged count after the resize
    // and the new present means the 50 x 20 DIB took the old one's place, leaving one DIB of 50 x
    // 20 x 4 = 4000 bytes.
    const int objects = pt::live_resources().other_gdi_objects;
    pt::resize_by_user(record.window, 50, 20);
    BeginFrame("", "");
    EndFrame();
    EXPECT_TRUE(record.layered_presented);
    EXPECT_EQ(record.capture_width, 50);
    EXPECT_EQ(record.capture_height, 20);
    EXPECT_EQ(resource_tallies().layered_dibs, 1);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, 50 * 20 * 4);
    EXPECT_EQ(pt::live_resources().other_gdi_objects, objects) << "the old DIB was deleted";
    EXPECT_EQ(pt::layered_image(record.window)->width, 50);
}

// A minimised window has a client area of 0 x 0, presented as 1 x 1; the size it is restored to stays its
// own, and its first frame after the restore is presented whole.
TEST_F(translucent_test, AFrameWhileMinimisedKeepsTheSizeTheWindowIsRestoredTo) {
    window_record& record = open_translucent_window(40, 30);
    BeginFrame("", "");
    EndFrame();
    ShowWindow(record.window, SW_MINIMIZE);
    PumpMessages();
    // The frame while minimised is still presented, at 1 x 1, and must not overwrite the size kept
    // for the restore.
    ASSERT_TRUE(record.minimized);
    BeginFrame("", "");
    EndFrame();
    EXPECT_TRUE(record.layered_presented);
    EXPECT_EQ(record.capture_width, 1);
    EXPECT_EQ(record.capture_height, 1);
    ShowWindow(record.window, SW_RESTORE);
    PumpMessages();
    // After the restore both the record and the window report 40 x 30, and the next present sizes
    // its DIB and layer to match.
    EXPECT_EQ(record.client_width, 40);
    EXPECT_EQ(record.client_height, 30);
    EXPECT_EQ(pt::describe_window(record.window)->client_width, 40);
    EXPECT_EQ(pt::describe_window(record.window)->client_height, 30);
    BeginFrame("", "");
    EndFrame();
    EXPECT_TRUE(record.layered_presented);
    EXPECT_EQ(record.capture_width, 40);
    EXPECT_EQ(record.capture_height, 30);
    EXPECT_EQ(pt::layered_image(record.window)->width, 40);
    EXPECT_EQ(pt::layered_image(record.window)->height, 30);
}

// A resize clears a translucent window's surface to transparent black once and presents nothing: the next
// frame starts from a clear layer, and the window keeps what it last showed until then.
TEST_F(translucent_test, AResizeClearsTheSurfaceToTransparentWithoutPresenting) {
    window_record& record = open_translucent_window(40, 30);
    BeginFrame("", "");
    EndFrame();
    // The first frame leaves the window non-zero, so an all-zero read after the resize can only
    // come from the resize's own clear.
    ASSERT_NE(pt::read_pixels(record.window, 0, 0, 40, 30), std::vector<uint32_t>(40 * 30, 0u));
    pt::clear_calls();
    pt::resize_by_user(record.window, 50, 20);
    PumpMessages();
    ASSERT_EQ(record.client_width, 50);
    ASSERT_EQ(record.client_height, 20);
    // The resize neither swaps nor updates the layer, and the present count stays at the first
    // frame's 1.
    EXPECT_EQ(pt::call_count("SwapBuffers"), 0);
    EXPECT_EQ(pt::call_count("UpdateLayeredWindow"), 0);
    EXPECT_EQ(record.layered_present_count, 1u);
    EXPECT_EQ(pt::read_pixels(record.window, 0, 0, 50, 20), std::vector<uint32_t>(50 * 20, 0u));
}

struct extent_case {
    int32_t width;
    int32_t height;
    bool presented;
};

TEST_F(translucent_test, ClientAreasAbove2048PixelsAreNeverPresented) {
    // Each side may be at most 2048. A 2049 side in either direction is refused: no bitmap, no
    // present and no showing of the window. 2048 x 2048 is presented.
    const extent_case cases[] = {{2049, 10, false}, {10, 2049, false}, {2048, 2048, true}};
    for (const extent_case& wanted : cases) {
        SCOPED_TRACE(std::to_string(wanted.width) + " x " + std::to_string(wanted.height));
        window_record& record = open_translucent_window(wanted.width, wanted.height);
        pt::clear_calls();
        BeginFrame("", "");
        EndFrame();
        EXPECT_EQ(record.layered_presented, wanted.presented);
        EXPECT_EQ(record.capture_bitmap != nullptr, wanted.presented);
        EXPECT_EQ(pt::call_count("UpdateLayeredWindow"), wanted.presented ? 1 : 0);
        EXPECT_EQ(pt::describe_window(record.window)->visible, wanted.presented);
        // Each window is closed before the next case, so the tallies must be back to zero at the
        // end.
        CloseWindow(record.id);
    }
    EXPECT_EQ(resource_tallies().layered_dibs, 0);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, 0);
}

// A 2048 x 2048 DIB takes 2048 x 2048 x 4 = 16,777,216 bytes. Four fill layered_dib_budget
// exactly, so the fifth gets no bitmap or memory DC and is not presented.
TEST_F(translucent_test, FourLargestWindowsFitTheBudgetExactlyAndAFifthWaits) {
    std::vector<window_record*> records;
    for (int i = 0; i < 5; ++i) {
        records.push_back(&open_translucent_window(2048, 2048));
        BeginFrame("", "");
        EndFrame();
        EXPECT_EQ(records.back()->layered_presented, i < 4) << "window " << i;
    }
    EXPECT_EQ(resource_tallies().layered_dibs, 4);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, layered_dib_budget);
    EXPECT_EQ(records[4]->capture_bitmap, nullptr);
    EXPECT_EQ(records[4]->capture_dc, nullptr);
    // Closing the first window returns its 16,777,216 bytes, leaving three DIBs.
    CloseWindow(records[0]->id);
    EXPECT_EQ(resource_tallies().layered_dibs, 3);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, 3 * 16777216);
    // The fifth window is made the active one so the frame calls act on it; its retry now fits and
    // fills the budget again.
    get_window_runtime_state().active_window_id = records[4]->id;
    BeginFrame("", "");
    EndFrame();
    EXPECT_TRUE(records[4]->layered_presented);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, layered_dib_budget);
    // A window of the full budget that shrinks frees its old DIB's bytes for its new one.
    pt::resize_by_user(records[4]->window, 2048, 2047);
    BeginFrame("", "");
    EndFrame();
    EXPECT_TRUE(records[4]->layered_presented);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, layered_dib_budget - 2048 * 4);
}

// A call made to fail during a present, and whether the DIB created by then is still held
// afterwards.
struct failure_case {
    const char* call;
    bool dib_kept; // the DIB of the failed present stays for the next frame
};

TEST_F(translucent_test, AFailedCallEndsThePresentSilentlyAndTheNextFrameSucceeds) {
    const failure_case cases[] = {
        {"CreateDIBSection", false},
        {"UpdateLayeredWindow", true},
        {"GetDC", true},
    };
    // Whichever call fails, the present ends with the window hidden and no layer. When
    // CreateDIBSection fails, no DC or GDI object outlives the attempt and no DIB is tallied. In
    // every case the next frame presents, with a count of 1.
    for (const failure_case& wanted : cases) {
        SCOPED_TRACE(wanted.call);
        window_record& record = open_translucent_window(16, 12);
        const pt::resource_counts before = pt::live_resources();
        pt::fail_call(wanted.call);
        BeginFrame("", "");
        EndFrame();
        EXPECT_FALSE(record.layered_presented);
        EXPECT_EQ(record.layered_present_count, 0u);
        EXPECT_FALSE(pt::describe_window(record.window)->visible);
        EXPECT_FALSE(pt::layered_image(record.window));
        EXPECT_EQ(record.capture_bitmap != nullptr, wanted.dib_kept);
        if (!wanted.dib_kept) {
            EXPECT_EQ(pt::live_resources().device_contexts, before.device_contexts) << "no memory DC left";
            EXPECT_EQ(pt::live_resources().other_gdi_objects, before.other_gdi_objects);
            EXPECT_EQ(resource_tallies().layered_dibs, 0);
        }
        BeginFrame("", "");
        EndFrame();
        EXPECT_TRUE(record.layered_presented);
        EXPECT_EQ(record.layered_present_count, 1u);
        CloseWindow(record.id);
    }
}

TEST_F(translucent_test, AFailedNewDibKeepsThePreviousOne) {
    window_record& record = open_translucent_window(16, 12);
    BeginFrame("", "");
    EndFrame();
    const HBITMAP previous = record.capture_bitmap;
    // The resize asks for a 20 x 12 DIB. When its creation fails, the 16 x 12 DIB, its width and
    // its 16 x 12 x 4 = 768 tallied bytes all stay.
    pt::resize_by_user(record.window, 20, 12);
    pt::fail_call("CreateDIBSection");
    BeginFrame("", "");
    EndFrame();
    EXPECT_FALSE(record.layered_presented);
    EXPECT_EQ(record.capture_bitmap, previous);
    EXPECT_EQ(record.capture_width, 16);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, 16 * 12 * 4);
}

TEST_F(translucent_test, ClosingTheWindowReleasesItsDibAndMemoryDc) {
    window_record& record = open_translucent_window(16, 12);
    // The counts are taken before the first frame: they include the window's own device context
    // but not the memory DC. After closing, the GDI objects match, and device contexts are one
    // fewer because both DCs are gone.
    const pt::resource_counts before = pt::live_resources();
    BeginFrame("", "");
    EndFrame();
    ASSERT_NE(record.capture_dc, nullptr);
    ASSERT_TRUE(record.layered_presented);
    CloseWindow(record.id);
    EXPECT_FALSE(record.layered_presented);
    EXPECT_EQ(record.capture_dc, nullptr);
    EXPECT_EQ(record.capture_bitmap, nullptr);
    EXPECT_EQ(record.capture_bits, nullptr);
    EXPECT_EQ(record.capture_bytes, 0);
    EXPECT_EQ(resource_tallies().layered_dibs, 0);
    EXPECT_EQ(resource_tallies().layered_dib_bytes, 0);
    EXPECT_EQ(pt::live_resources().other_gdi_objects, before.other_gdi_objects);
    EXPECT_EQ(pt::live_resources().device_contexts, before.device_contexts - 1)
        << "the window's own went too";
}

TEST_F(translucent_test, OnlyAnOpenTranslucentWindowWithItsContextCurrentIsPresented) {
    window_record& opaque = open_window(16, 12);
    // PresentLayered on an opaque window does nothing and creates no memory DC; its frame is
    // swapped once instead.
    PresentLayered(opaque);
    EXPECT_FALSE(opaque.layered_presented);
    EXPECT_EQ(opaque.capture_dc, nullptr);
    pt::clear_calls();
    BeginFrame("", "");
    EndFrame();
    EXPECT_EQ(pt::call_count("SwapBuffers"), 1);
    EXPECT_EQ(pt::call_count("UpdateLayeredWindow"), 0);

    window_record& translucent = open_translucent_window(16, 12);
    // With the opaque window's context current, presenting the translucent window is refused, as
    // it is again after the window is closed. Neither attempt leaves a memory DC or a DIB.
    wglMakeCurrent(opaque.device_context, opaque.gl_context);
    PresentLayered(translucent);
    EXPECT_FALSE(translucent.layered_presented) << "another window's context is current";
    EXPECT_EQ(translucent.capture_dc, nullptr);
    CloseWindow(translucent.id);
    PresentLayered(translucent);
    EXPECT_FALSE(translucent.layered_presented) << "a closed window";
    EXPECT_EQ(translucent.capture_dc, nullptr);
    EXPECT_EQ(resource_tallies().layered_dibs, 0);
}

// Alpha of one pixel drawn with half alpha over a transparent frame, with or without the separate
// blend function.
TEST_F(translucent_test, SeparateAlphaBlendingKeepsTheDestinationAlpha) {
    // From alpha 0 with source alpha 128 / 255, about 0.5, the expected alphas follow a + d(1 - a)
    // with the separate function, giving 128 and then about 192. Without it they follow a x a +
    // d(1 - a), giving about 64 and then 64 + 32 = 96.
    for (const bool separate : {true, false}) {
        SCOPED_TRACE(separate ? "separate" : "ordinary");
        window_record& record = open_translucent_window(8, 8);
        if (!separate) {
            // With the record's pointer cleared, the window is drawn without the separate blend
            // function.
            record.blend_func_separate = nullptr;
        }
        BeginFrame("", "");
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        DrawLineRgba(0, 4, 8, 4, 8, 255, 255, 255, 128);
        EXPECT_NEAR(int(pt::read_pixel(record.window, 4, 4) >> 24), separate ? 128 : 64, 1);
        DrawLineRgba(0, 4, 8, 4, 8, 255, 255, 255, 128);
        EXPECT_NEAR(int(pt::read_pixel(record.window, 4, 4) >> 24), separate ? 192 : 96, 1);
        EndFrame();
        CloseWindow(record.id);
    }
}

} // namespace
} // namespace vuro::testing

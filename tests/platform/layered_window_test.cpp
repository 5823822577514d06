// DIB sections and layered windows: the image a layered window is given, read back from what the layer
// keeps and from the window's own OpenGL framebuffer.

#include "platform/gl.h"
#include "platform/test_layered_windows.h"
#include "tests/platform/filled_gl_stacks.h"
#include "tests/platform/platform_fixture.h"

#include <cstring>
#include <iterator>
#include <optional>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Builds the header for an uncompressed DIB with one plane; a negative height asks for rows stored
// top-down and a positive one for bottom-up, and the bit count defaults to 32 so every row is
// whole 32-bit pixels.
BITMAPINFO dib_header(LONG width, LONG height, WORD bits = 32) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Source-over with a constant alpha of 255, so only each pixel's own alpha decides how it is
// shown.
constexpr BLENDFUNCTION per_pixel_alpha{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// Keeps every window, context, bitmap and memory DC the helpers make, so TearDown can free them in
// an order that lets each deletion succeed.
class layered_window_test : public platform_test {
  protected:
    void SetUp() override {
        platform_test::SetUp();
        make_window(); // registers the logging class
    }

    // The context is made not current before any context is deleted. The default bitmap goes back
    // into the memory DC before the DC is deleted, because a DIB still selected into a DC cannot
    // be deleted (the selection test checks this). Only then are the bitmaps deleted, and the
    // windows last.
    void TearDown() override {
        wglMakeCurrent(nullptr, nullptr);
        for (HGLRC context : contexts_) {
            wglDeleteContext(context);
        }
        if (memory_dc_ != nullptr) {
            SelectObject(memory_dc_, default_bitmap_);
            DeleteDC(memory_dc_);
        }
        for (HBITMAP bitmap : bitmaps_) {
            DeleteObject(bitmap);
        }
        for (HWND window : layered_) {
            DestroyWindow(window);
        }
        platform_test::TearDown();
    }

    // A layered window (with an OpenGL context current on it when asked).
    HWND make_layered_window(int width, int height, bool with_context = false,
                             DWORD ex_style = WS_EX_LAYERED) {
        // The window is made at 40,30, the spot the row-order test passes as its position, so that
        // update does not move it.
        const HWND window = CreateWindowExW(ex_style, class_name, u"layered test", WS_POPUP, 40, 30, width,
                                            height, nullptr, nullptr, nullptr, nullptr);
        // EXPECT rather than ASSERT, so a failed creation is reported but the handle is still kept
        // and returned.
        EXPECT_NE(window, nullptr);
        layered_.push_back(window);
        if (with_context) {
            // Pixel format 1 is described and then set as it stands. The new context is made
            // current because the update shows the image through the window's current OpenGL
            // context, and the read-backs use it too.
            const HDC dc = GetDC(window);
            PIXELFORMATDESCRIPTOR described{};
            EXPECT_NE(DescribePixelFormat(dc, 1, sizeof(described), &described), 0);
            EXPECT_TRUE(SetPixelFormat(dc, 1, &described));
            const HGLRC context = wglCreateContext(dc);
            contexts_.push_back(context);
            EXPECT_TRUE(wglMakeCurrent(dc, context));
        }
        return window;
    }

    // A memory device context holding a 32-bit DIB section of the pixels, given top-down; the DIB stores
    // its rows bottom-up unless asked otherwise.
    HDC dib_dc(LONG width, LONG height, const std::vector<uint32_t>& top_down, bool bottom_up = true) {
        // Passing -height makes the DIB top-down, so stored row 0 is the image's top row.
        const BITMAPINFO info = dib_header(width, bottom_up ? height : -height);
        void* bits = nullptr;
        const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_NE(bitmap, nullptr);
        bitmaps_.push_back(bitmap);
        // The pixels are written into the section's memory that CreateDIBSection hands back
        // through bits.
        auto* pixels = static_cast<uint32_t*>(bits);
        for (LONG row = 0; row < height; ++row) {
            // Maps an image row to its stored row. With height 2 and bottom_up, image row 0 goes
            // to stored row 1 and row 1 to stored row 0. A 32-bit row is width*4 bytes with no
            // padding, so rows sit back to back.
            const LONG stored = bottom_up ? height - 1 - row : row;
            std::memcpy(&pixels[stored * width], &top_down[size_t(row * width)], size_t(width) * 4);
        }
        // The fixture keeps one memory DC, so TearDown restores and deletes the one made by the
        // latest call; each test calls this once per SetUp.
        memory_dc_ = CreateCompatibleDC(nullptr);
        // The bitmap SelectObject hands back is the DC's default, kept so TearDown can select it
        // again before deleting the DC.
        default_bitmap_ = SelectObject(memory_dc_, bitmap);
        return memory_dc_;
    }

  private:
    std::vector<HWND> layered_;
    std::vector<HGLRC> contexts_;
    std::vector<HBITMAP> bitmaps_;
    HDC memory_dc_ = nullptr;
    HGDIOBJ default_bitmap_ = nullptr;
};

// bits starts as a non-null value so the test can see CreateDIBSection write the result back. A 3
// by 2 top-down section holds six 32-bit pixels, and all six must read as zero.
TEST_F(layered_window_test, DibSectionsAreZeroedAndRefuseWhatIsNotOffered) {
    void* bits = reinterpret_cast<void*>(1);
    BITMAPINFO info = dib_header(3, -2);
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + 6), std::vector<uint32_t>(6, 0u));
    EXPECT_TRUE(DeleteObject(bitmap));

    // Each refusal starts from a valid 4 by 4 header and changes one field, then names the error
    // GetLastError must give.
    struct refusal {
        const char* name;
        BITMAPINFO info;
        UINT usage;
        DWORD error;
    };
    // changed runs the given lambda on a fresh valid header and returns the whole BITMAPINFO, so
    // each table row shows only its one change.
    auto changed = [](auto change) {
        BITMAPINFO info = dib_header(4, 4);
        change(info.bmiHeader);
        return info;
    };
    // The last row asks for 32768 by 32768 pixels of 4 bytes each, 4 GiB in all, which must fail
    // for want of memory rather than as a bad parameter.
    const refusal refusals[] = {
        {"zero width", changed([](auto& h) { h.biWidth = 0; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"zero height", changed([](auto& h) { h.biHeight = 0; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"two planes", changed([](auto& h) { h.biPlanes = 2; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"short header", changed([](auto& h) { h.biSize = 12; }), DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
        {"24 bits", changed([](auto& h) { h.biBitCount = 24; }), DIB_RGB_COLORS, ERROR_NOT_SUPPORTED},
        {"bit fields", changed([](auto& h) { h.biCompression = 3; }), DIB_RGB_COLORS, ERROR_NOT_SUPPORTED},
        {"palette", changed([](auto&) {}), DIB_PAL_COLORS, ERROR_NOT_SUPPORTED},
        {"over 2 GiB", changed([](auto& h) { h.biWidth = h.biHeight = 32768; }), DIB_RGB_COLORS,
         ERROR_NOT_ENOUGH_MEMORY},
    };
    // The GDI object count is taken before any refusal, so the final check proves that no refused
    // or failed call left an object alive.
    const int objects = pt::live_resources().other_gdi_objects;
    for (const refusal& wanted : refusals) {
        SCOPED_TRACE(wanted.name);
        // bits is reset to the non-null value for every case, so each refusal must itself set it
        // back to null.
        bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &wanted.info, wanted.usage, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(GetLastError(), wanted.error);
    }
    // A null BITMAPINFO is refused as well; only the null result is checked here, not the error
    // code.
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // After pt::fail_call names CreateDIBSection, the valid 3 by 2 header that succeeded above
    // must now give null.
    pt::fail_call("CreateDIBSection");
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(pt::live_resources().other_gdi_objects, objects);
}

TEST_F(layered_window_test, ADibSectionTakesTheMemoryDcsDefaultBitmapsPlace) {
    const BITMAPINFO info = dib_header(2, 2);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC memory = CreateCompatibleDC(nullptr);
    // Selecting the DIB into a new memory DC hands back the bitmap the DC had before, which must
    // be a real object, not null or HGDI_ERROR.
    const HGDIOBJ default_bitmap = SelectObject(memory, bitmap);
    EXPECT_NE(default_bitmap, nullptr);
    EXPECT_NE(default_bitmap, HGDI_ERROR);
    // While the DIB is selected, DeleteObject refuses it.
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    const HDC window_dc = GetDC(make_window());
    // A window's DC will not take a DIB section; only the memory DC holds it.
    EXPECT_EQ(SelectObject(window_dc, bitmap), HGDI_ERROR);
    // Putting the default bitmap back hands the DIB out again, after which the DC and the DIB can
    // both be deleted and no other GDI object is left.
    EXPECT_EQ(SelectObject(memory, default_bitmap), bitmap);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(pt::live_resources().other_gdi_objects, 0);
}

TEST_F(layered_window_test, TheWindowShowsTheDibTopDownInEitherRowOrder) {
    // Six pixels in two rows, among them partly transparent and fully transparent ones, given
    // top-down as the image should appear.
    const std::vector<uint32_t> top_down = {0xFF0000FF, 0x80400000, 0x00000000,  // top row
                                            0xFF00FF00, 0xFFFFFFFF, 0x40102030}; // bottom row
    for (const bool bottom_up : {true, false}) {
        SCOPED_TRACE(bottom_up ? "bottom-up DIB" : "top-down DIB");
        // Each pass gets a fresh 3 by 2 window with a current context and a DIB whose rows are
        // stored in that pass's order.
        const HWND window = make_layered_window(3, 2, true);
        const HDC source = dib_dc(3, 2, top_down, bottom_up);
        const POINT at{40, 30};
        const SIZE size{3, 2};
        const POINT origin{0, 0};
        // The position equals the window's creation spot and the size matches the DIB, so the
        // whole DIB is shown in place.
        ASSERT_TRUE(UpdateLayeredWindow(window, nullptr, &at, &size, source, &origin, 0, &per_pixel_alpha,
                                        ULW_ALPHA));
        const auto image = pt::layered_image(window);
        ASSERT_TRUE(image);
        // With per-pixel alpha and a constant of 255 the kept image equals the source in top-down
        // order whatever the DIB's row order, and the flags passed are kept with it.
        EXPECT_EQ(image->pixels, top_down);
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->flags, ULW_ALPHA);
        EXPECT_EQ(pt::read_pixels(window, 0, 0, 3, 2), top_down) << "the window's own pixels";
        // TearDown and SetUp between passes free this pass's window, context and DIB DC before the
        // next pass makes its own.
        TearDown();
        SetUp();
    }
}

// Showing the image through the window's current context keeps the program's OpenGL state, also when
// the program has filled the attribute and matrix stacks: every level it pushed comes back, and the
// image is shown the same.
TEST_F(layered_window_test, TheProgramsOpenGlStateAndStackLevelsAreKept) {
    // fill says whether the client and server stacks are filled before the update; raster_valid
    // picks a raster position inside or outside the clip volume.
    struct state_case {
        const char* name;
        bool fill;
        bool raster_valid;
    };
    // The first case leaves the stacks with room but sets both to a known state through the
    // helpers' state_for(5).
    const state_case cases[] = {
        {"room on the stacks", false, true},
        {"full stacks, valid raster position", true, true},
        {"full stacks, invalid raster position", true, false},
    };
    const std::vector<uint32_t> top_down = {0xFF0000FF, 0x80400000, 0x00000000,  // top row
                                            0xFF00FF00, 0xFFFFFFFF, 0x40102030}; // bottom row
    const HWND window = make_layered_window(3, 2, true);
    const HDC source = dib_dc(3, 2, top_down);
    const SIZE size{3, 2};
    const POINT origin{0, 0};
    // All eight capabilities are enabled before the update and must all still be enabled after it.
    const GLenum capabilities[] = {GL_BLEND,      GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST,
                                   GL_ALPHA_TEST, GL_TEXTURE_2D,   GL_DITHER,       GL_COLOR_LOGIC_OP};
    const auto capabilities_enabled = [&] {
        std::vector<GLboolean> enabled;
        for (GLenum capability : capabilities) {
            enabled.push_back(glIsEnabled(capability));
        }
        return enabled;
    };
    // The raster position, placed with identity matrices and put in the program's own place after.
    const auto place_raster = [](bool valid) {
        // Both matrices are read out first so they can be loaded back. With identity matrices,
        // 0.25,-0.5 falls inside the clip volume of -1 to 1 and gives a valid raster position,
        // while 3,3 falls outside and makes it invalid. The model-view matrix is loaded back while
        // model-view is still the mode, then projection, which leaves projection as the matrix
        // mode.
        GLfloat projection[16] = {};
        GLfloat model_view[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, model_view);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        valid ? glRasterPos2f(0.25f, -0.5f) : glRasterPos2f(3.0f, 3.0f);
        glLoadMatrixf(model_view);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
    };
    const auto raster = [] {
        // Nine values: the raster position in slots 0 to 3, the raster colour in 4 to 7, and the
        // validity as 0 or 1 in slot 8.
        std::vector<GLfloat> values(9);
        glGetFloatv(GL_CURRENT_RASTER_POSITION, &values[0]);
        glGetFloatv(GL_CURRENT_RASTER_COLOR, &values[4]);
        GLboolean valid = GL_FALSE;
        glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        values[8] = valid;
        return values;
    };
    // Any error left from the fixture would be blamed on the update, so the GL error state must
    // start clear.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<filled_client_stack> client;
        std::optional<filled_server_stacks> server;
        // When filling, the helpers' constructors fill the stacks, and at least 16 levels must
        // have been pushed for the case to mean anything.
        if (c.fill) {
            client.emplace();
            server.emplace();
            ASSERT_GE(client->levels(), 16);
            ASSERT_GE(server->attrib_levels(), 16);
        } else {
            filled_client_stack::set(filled_client_stack::store_for(5));
            filled_server_stacks::set(filled_server_stacks::state_for(5));
        }
        // The current colour is set before the raster position is placed, so the raster colour
        // takes it and can be checked after the update.
        glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
        place_raster(c.raster_valid);
        for (GLenum capability : capabilities) {
            glEnable(capability);
        }
        // Projection is chosen as the matrix mode before the snapshots, so the update must leave
        // it as the mode the program last chose.
        glMatrixMode(GL_PROJECTION);
        const filled_client_stack::store client_before = filled_client_stack::current();
        const filled_server_stacks::state server_before = filled_server_stacks::current();
        const std::vector<GLfloat> raster_before = raster();
        // Confirms that placing the raster gave the validity this case wants before the update is
        // judged.
        ASSERT_EQ(raster_before[8], c.raster_valid ? 1.0f : 0.0f);

        // No position is passed, so the window is not moved and only the image is shown.
        ASSERT_TRUE(UpdateLayeredWindow(window, nullptr, nullptr, &size, source, &origin, 0, &per_pixel_alpha,
                                        ULW_ALPHA));
        EXPECT_EQ(filled_client_stack::current(), client_before);
        EXPECT_EQ(filled_server_stacks::current(), server_before);
        EXPECT_EQ(capabilities_enabled(), std::vector<GLboolean>(std::size(capabilities), GL_TRUE));
        EXPECT_EQ(gl_integer(GL_MATRIX_MODE), GL_PROJECTION);
        const std::vector<GLfloat> raster_after = raster();
        EXPECT_EQ(raster_after[8], raster_before[8]);
        // An invalid raster position has no meaningful coordinates or colour, so only its validity
        // is compared in that case.
        if (c.raster_valid) {
            EXPECT_EQ(raster_after, raster_before);
        }
        EXPECT_EQ(pt::read_pixels(window, 0, 0, 3, 2), top_down) << "the window's own pixels";
        // Only the filled cases have helper stacks to pop, and each level they pushed must still
        // pop without complaint.
        if (c.fill) {
            EXPECT_EQ(server->pop_all(), "");
            EXPECT_EQ(client->pop_all(), "");
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Puts the state back for the next case: capabilities off, the client store at its
        // defaults, model-view as the matrix mode.
        for (GLenum capability : capabilities) {
            glDisable(capability);
        }
        filled_client_stack::set(filled_client_stack::defaults());
        glMatrixMode(GL_MODELVIEW);
    }
}

// Fog, a texture enabled on any unit and pixel transfer that the program left on do not change the pixels
// the window shows, and are the program's again after the call, with room on the stacks and without.
TEST_F(layered_window_test, TheProgramsFogTexturesAndPixelTransferLeaveTheImageUnchanged) {
    const std::vector<uint32_t> top_down = {0xFF0000FF, 0x80400000, 0x00000000,  // top row
                                            0xFF00FF00, 0xFFFFFFFF, 0x40102030}; // bottom row
    const HWND window = make_layered_window(3, 2, true);
    const HDC source = dib_dc(3, 2, top_down);
    const SIZE size{3, 2};
    const POINT origin{0, 0};
    // One green texel, used for a 1D texture on unit 0 and a 2D texture on unit 1. With
    // GL_REPLACE, any drawing that sampled either would turn the image green.
    const GLubyte green[] = {0, 255, 0, 255};
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    glBindTexture(GL_TEXTURE_1D, textures[0]);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const GLfloat blue[] = {0.0f, 0.0f, 1.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, blue);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 1.0f);
    glFogf(GL_FOG_END, 0.0f); // everything at depth 0 takes the fog colour
    // Turning the state on leaves unit 1 active, as a program might; turning it off disables unit
    // 1's texture and goes back to unit 0.
    const auto set_program_state = [](bool on) {
        on ? glEnable(GL_FOG) : glDisable(GL_FOG);
        on ? glEnable(GL_TEXTURE_1D) : glDisable(GL_TEXTURE_1D);
        glActiveTexture(GL_TEXTURE1);
        on ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        glPixelTransferf(GL_RED_SCALE, on ? 0.5f : 1.0f);
        glPixelTransferf(GL_GREEN_BIAS, on ? 0.25f : 0.0f);
        glPixelTransferi(GL_MAP_COLOR, on ? GL_TRUE : GL_FALSE);
        if (!on) {
            glActiveTexture(GL_TEXTURE0);
        }
    };
    // The layout is fog, the active unit's index, unit 0's 1D and 2D enables, unit 1's 1D and 2D
    // enables, then red scale, green bias and map colour. The active unit is put back after
    // probing, so reading the state does not change it.
    const auto program_state = [] {
        std::vector<GLfloat> values;
        values.push_back(glIsEnabled(GL_FOG));
        values.push_back(GLfloat(gl_integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0));
        for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1}) {
            glActiveTexture(unit);
            values.push_back(glIsEnabled(GL_TEXTURE_1D));
            values.push_back(glIsEnabled(GL_TEXTURE_2D));
        }
        glActiveTexture(GLenum(GL_TEXTURE0 + GLenum(values[1])));
        for (GLenum name : {GL_RED_SCALE, GL_GREEN_BIAS, GL_MAP_COLOR}) {
            GLfloat value = -1.0f;
            glGetFloatv(name, &value);
            values.push_back(value);
        }
        return values;
    };
    // Read against the layout: fog on, unit 1 active, only 1D on unit 0, only 2D on unit 1, red
    // scale 0.5, green bias 0.25, colour mapping on.
    const std::vector<GLfloat> left_on = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 1.0f};
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "full stacks" : "room on the stacks");
        std::optional<filled_client_stack> client;
        std::optional<filled_server_stacks> server;
        // Only the full-stacks pass fills the stacks; the other pass runs with room on them.
        if (fill) {
            client.emplace();
            server.emplace();
        }
        set_program_state(true);
        ASSERT_EQ(program_state(), left_on);
        // The program's fog, textures and pixel transfer are still on when the update runs.
        ASSERT_TRUE(UpdateLayeredWindow(window, nullptr, nullptr, &size, source, &origin, 0, &per_pixel_alpha,
                                        ULW_ALPHA));
        EXPECT_EQ(program_state(), left_on);
        set_program_state(false); // reading the pixels back goes through the pixel transfer too
        EXPECT_EQ(pt::read_pixels(window, 0, 0, 3, 2), top_down) << "the window's own pixels";
        if (fill) {
            EXPECT_EQ(server->pop_all(), "");
            EXPECT_EQ(client->pop_all(), "");
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Puts the client store back at its defaults before the next pass.
        filled_client_stack::set(filled_client_stack::defaults());
    }
    // The two textures were made for this test, so it deletes them itself.
    glDeleteTextures(2, textures);
}

TEST_F(layered_window_test, TheBlendFunctionDecidesThePixelsShown) {
    struct blend_case {
        const char* name;
        BLENDFUNCTION blend;
        DWORD flags;
        std::vector<uint32_t> shown;
    };
    // Premultiplied: alpha 128; then an opaque pixel whose scaled channels round to nearest.
    const std::vector<uint32_t> pixels = {0x80402010, 0xFF7F0301};
    // Each shown pixel is the source channel times the alpha used, over 255, rounded. With a
    // constant of 128, 0x7F becomes 127*128/255 = 63.75, which rounds to 0x40. Without
    // AC_SRC_ALPHA the alpha channel becomes the constant itself, as in 0xFF402010 and 0x80201008.
    // ULW_OPAQUE shows every pixel with alpha 0xFF.
    const blend_case cases[] = {
        {"per-pixel alpha", per_pixel_alpha, ULW_ALPHA, {0x80402010, 0xFF7F0301}},
        {"per-pixel and half constant",
         {AC_SRC_OVER, 0, 128, AC_SRC_ALPHA},
         ULW_ALPHA,
         {0x40201008, 0x80400201}},
        {"constant only", {AC_SRC_OVER, 0, 255, 0}, ULW_ALPHA, {0xFF402010, 0xFF7F0301}},
        {"half constant only", {AC_SRC_OVER, 0, 128, 0}, ULW_ALPHA, {0x80201008, 0x80400201}},
        {"opaque", {AC_SRC_OVER, 0, 0, 0}, ULW_OPAQUE, {0xFF402010, 0xFF7F0301}},
    };
    // No context is made, so only the image the layer keeps is checked.
    const HWND window = make_layered_window(2, 1);
    const HDC source = dib_dc(2, 1, pixels);
    for (const blend_case& wanted : cases) {
        SCOPED_TRACE(wanted.name);
        // A null size and origin take the whole source; each case replaces the image the case
        // before left.
        ASSERT_TRUE(UpdateLayeredWindow(window, nullptr, nullptr, nullptr, source, nullptr, 0, &wanted.blend,
                                        wanted.flags));
        EXPECT_EQ(pt::layered_image(window)->pixels, wanted.shown);
    }
}

TEST_F(layered_window_test, PositionAndSizeMoveAndResizeTheWindow) {
    const HWND window = make_layered_window(4, 4);
    // An 8 by 8 DIB of one colour, so any 6 by 5 part taken from it shows the same pixels.
    const HDC source = dib_dc(8, 8, std::vector<uint32_t>(64, 0xFF112233));
    // Pending messages are pumped and the log cleared, so take_messages sees only what the updates
    // send.
    pump();
    log().clear();
    const POINT at{100, 60};
    const SIZE size{6, 5};
    const POINT origin{2, 3};
    // Origin 2,3 plus size 6,5 ends at 8,8, exactly the DIB's edge; the window goes to 100,60 and
    // becomes 6 by 5, and the image keeps 6*5 = 30 pixels.
    ASSERT_TRUE(
        UpdateLayeredWindow(window, nullptr, &at, &size, source, &origin, 0, &per_pixel_alpha, ULW_ALPHA));
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right, 106);
    EXPECT_EQ(rect.bottom, 65);
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
    EXPECT_EQ(pt::layered_image(window)->position.x, 100);
    EXPECT_EQ(pt::layered_image(window)->pixels.size(), 30u);
    // The same position and size again must send neither message.
    ASSERT_TRUE(
        UpdateLayeredWindow(window, nullptr, &at, &size, source, &origin, 0, &per_pixel_alpha, ULW_ALPHA));
    EXPECT_TRUE(take_messages().empty()) << "nothing moves when nothing changes";
    // Only y changes, from 60 to 70, so only WM_MOVE is sent.
    const POINT lower{100, 70};
    ASSERT_TRUE(
        UpdateLayeredWindow(window, nullptr, &lower, &size, source, &origin, 0, &per_pixel_alpha, ULW_ALPHA));
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 70) << "a move down alone moves the window";
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_MOVE}));
    EXPECT_EQ(pt::layered_image(window)->position.y, 70);
    // Only the height changes, from 5 to 4, so only WM_SIZE is sent.
    const SIZE shorter{6, 4};
    ASSERT_TRUE(UpdateLayeredWindow(window, nullptr, &lower, &shorter, source, &origin, 0, &per_pixel_alpha,
                                    ULW_ALPHA));
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.bottom - rect.top, 4) << "a change of height alone resizes the window";
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_SIZE}));
}

// A window procedure may free the source while the update moves the window: the image shown is the one
// the source held when the call was made.
TEST_F(layered_window_test, AProcedureMayFreeTheSourceWhileTheUpdateMovesTheWindow) {
    // The procedure is a lambda with no captures so it can act as a window procedure, which is why
    // everything it touches is static.
    static HDC source = nullptr;
    static HGDIOBJ default_bitmap = nullptr;
    static HBITMAP dib = nullptr;
    static bool freed = false;
    const auto procedure = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        // On the first WM_MOVE the procedure puts the default bitmap back and deletes the DIB. dib
        // is then set to null so later moves leave the DC alone.
        if (message == WM_MOVE && dib != nullptr) {
            SelectObject(source, default_bitmap);
            freed = DeleteObject(dib) == TRUE;
            dib = nullptr;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    };
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = u"vuro_layered_freeing_window";
    // Registering a class name that is already registered fails, so the result is kept in a static
    // and registration runs once even if the test runs again.
    static const bool registered = RegisterClassExW(&window_class) != 0;
    ASSERT_TRUE(registered);
    const HWND window = CreateWindowExW(WS_EX_LAYERED, u"vuro_layered_freeing_window", u"", WS_POPUP, 40, 30,
                                        2, 2, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    const std::vector<uint32_t> top_down = {0xFF0000FF, 0x80400000, 0xFF00FF00, 0x40102030};
    // A top-down 2 by 2 DIB, so the four pixels copy straight in, in the order given.
    const BITMAPINFO info = dib_header(2, -2);
    void* bits = nullptr;
    dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    std::memcpy(bits, top_down.data(), top_down.size() * 4);
    source = CreateCompatibleDC(nullptr);
    default_bitmap = SelectObject(source, dib);
    freed = false;

    // 120,90 differs from the window's creation spot at 40,30, so the update moves the window and
    // the procedure frees the DIB during the call.
    const POINT at{120, 90};
    EXPECT_TRUE(
        UpdateLayeredWindow(window, nullptr, &at, nullptr, source, nullptr, 0, &per_pixel_alpha, ULW_ALPHA));
    EXPECT_TRUE(freed) << "the procedure freed the DIB during the move";
    const auto image = pt::layered_image(window);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, top_down);
    EXPECT_EQ(image->position.x, 120);
    EXPECT_EQ(image->position.y, 90);
    // The second update is refused with ERROR_INVALID_PARAMETER because the DC now holds its
    // default bitmap and no DIB.
    EXPECT_FALSE(
        UpdateLayeredWindow(window, nullptr, &at, nullptr, source, nullptr, 0, &per_pixel_alpha, ULW_ALPHA));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "the source holds no DIB any more";
    // This window and DC are not kept by the fixture, so the test frees them itself; afterwards no
    // other GDI object may be left.
    EXPECT_TRUE(DeleteDC(source));
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(pt::live_resources().other_gdi_objects, 0);
}

// The image is drawn through the window's current context; while the program compiles a display list that
// drawing would go into the program's list. The update keeps the image and leaves the list as the program
// made it.
TEST_F(layered_window_test, AnUpdateWhileTheProgramCompilesAListLeavesTheListAsItWas) {
    const HWND window = make_layered_window(4, 4, true);
    const std::vector<uint32_t> green(16, 0xFF00FF00);
    const HDC source = dib_dc(4, 4, green);
    const SIZE size{4, 4};
    // One list name is used for both modes; each glNewList compiles it afresh.
    const GLuint list = glGenLists(1);
    for (const GLenum mode : {GLenum(GL_COMPILE), GLenum(GL_COMPILE_AND_EXECUTE)}) {
        SCOPED_TRACE(mode == GL_COMPILE ? "compile" : "compile and execute");
        // The update runs between glNewList and glEndList, the moment when drawing through the
        // current context would go into the program's list.
        glNewList(list, mode);
        EXPECT_TRUE(UpdateLayeredWindow(window, nullptr, nullptr, &size, source, nullptr, 0, &per_pixel_alpha,
                                        ULW_ALPHA));
        glEndList();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_TRUE(pt::layered_image(window));
        EXPECT_EQ(pt::layered_image(window)->pixels, green) << "the image is kept";
        // The framebuffer is cleared to red and the list is called; if the update's drawing had
        // gone into the list, it would turn green here.
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glCallList(list);
        // glFinish makes sure the clear and the list have run before the pixels are read.
        glFinish();
        EXPECT_EQ(pt::read_pixels(window, 0, 0, 4, 4), std::vector<uint32_t>(16, 0xFFFF0000))
            << "the program's list draws nothing";
    }
    glDeleteLists(list, 1);
    // Once the list is deleted, an update outside any list compiling draws the green image into
    // the window's framebuffer.
    ASSERT_TRUE(UpdateLayeredWindow(window, nullptr, nullptr, &size, source, nullptr, 0, &per_pixel_alpha,
                                    ULW_ALPHA));
    EXPECT_EQ(pt::read_pixels(window, 0, 0, 4, 4), green) << "the next update shows the image";
}

TEST_F(layered_window_test, RefusedUpdatesShowNothing) {
    const HWND layered = make_layered_window(4, 4);
    // An extended style of 0 gives a window that is not layered.
    const HWND plain = make_layered_window(4, 4, false, 0);
    const HDC source = dib_dc(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
    const HDC no_dib = CreateCompatibleDC(nullptr);
    // A 5 pixel wide size, an origin of x 1 with the full 4 pixel width, and negative origins all
    // reach outside the 4 by 4 DIB.
    const SIZE too_big{5, 4};
    const SIZE empty{0, 4};
    const POINT outside{1, 0};
    const POINT negative{-1, 0};
    const POINT negative_row{0, -1};
    // The blend operation must be AC_SRC_OVER, the blend flags 0, and the alpha format either 0 or
    // AC_SRC_ALPHA; each of these three breaks exactly one of those rules.
    const BLENDFUNCTION bad_op{1, 0, 255, AC_SRC_ALPHA};
    const BLENDFUNCTION bad_format{AC_SRC_OVER, 0, 255, 2};
    const BLENDFUNCTION bad_flags{AC_SRC_OVER, 1, 255, AC_SRC_ALPHA};
    struct refusal {
        const char* name;
        HWND window;
        HDC source;
        const SIZE* size;
        const POINT* origin;
        const BLENDFUNCTION* blend;
        DWORD flags;
        DWORD error;
    };
    // Each row breaks one rule and names its error; the colour key is the one refused as not
    // supported.
    const refusal refusals[] = {
        {"not layered", plain, source, nullptr, nullptr, &per_pixel_alpha, ULW_ALPHA,
         ERROR_INVALID_PARAMETER},
        {"no DIB", layered, no_dib, nullptr, nullptr, &per_pixel_alpha, ULW_ALPHA, ERROR_INVALID_PARAMETER},
        {"outside the DIB", layered, source, &too_big, nullptr, &per_pixel_alpha, ULW_ALPHA,
         ERROR_INVALID_PARAMETER},
        {"shifted outside", layered, source, nullptr, &outside, &per_pixel_alpha, ULW_ALPHA,
         ERROR_INVALID_PARAMETER},
        {"negative origin", layered, source, nullptr, &negative, &per_pixel_alpha, ULW_ALPHA,
         ERROR_INVALID_PARAMETER},
        {"negative row", layered, source, nullptr, &negative_row, &per_pixel_alpha, ULW_ALPHA,
         ERROR_INVALID_PARAMETER},
        {"empty size", layered, source, &empty, nullptr, &per_pixel_alpha, ULW_ALPHA,
         ERROR_INVALID_PARAMETER},
        {"no blend", layered, source, nullptr, nullptr, nullptr, ULW_ALPHA, ERROR_INVALID_PARAMETER},
        {"blend operation", layered, source, nullptr, nullptr, &bad_op, ULW_ALPHA, ERROR_INVALID_PARAMETER},
        {"blend flags", layered, source, nullptr, nullptr, &bad_flags, ULW_ALPHA, ERROR_INVALID_PARAMETER},
        {"alpha format", layered, source, nullptr, nullptr, &bad_format, ULW_ALPHA, ERROR_INVALID_PARAMETER},
        {"unknown flag", layered, source, nullptr, nullptr, &per_pixel_alpha, 0x10, ERROR_INVALID_PARAMETER},
        {"colour key", layered, source, nullptr, nullptr, &per_pixel_alpha, ULW_COLORKEY,
         ERROR_NOT_SUPPORTED},
        {"no window", pt::other_application_window(), source, nullptr, nullptr, &per_pixel_alpha, ULW_ALPHA,
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const refusal& wanted : refusals) {
        SCOPED_TRACE(wanted.name);
        EXPECT_FALSE(UpdateLayeredWindow(wanted.window, nullptr, nullptr, wanted.size, wanted.source,
                                         wanted.origin, 0, wanted.blend, wanted.flags));
        EXPECT_EQ(GetLastError(), wanted.error);
    }
    // After every refusal neither window holds an image.
    EXPECT_FALSE(pt::layered_image(layered));
    EXPECT_FALSE(pt::layered_image(plain));
    // After pt::fail_call names UpdateLayeredWindow, an otherwise valid update must fail and still
    // leave no image.
    pt::fail_call("UpdateLayeredWindow");
    EXPECT_FALSE(UpdateLayeredWindow(layered, nullptr, nullptr, nullptr, source, nullptr, 0, &per_pixel_alpha,
                                     ULW_ALPHA));
    EXPECT_FALSE(pt::layered_image(layered));
    // no_dib is not kept by the fixture, so the test deletes it.
    DeleteDC(no_dib);
}

} // namespace
} // namespace vuro::testing

#include "platform/gl.h"
#include "tests/platform/filled_gl_stacks.h"
#include "tests/platform/platform_fixture.h"

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

class opengl_test : public platform_test {
  protected:
    void TearDown() override {
        wglMakeCurrent(nullptr, nullptr);
        for (HGLRC context : contexts) {
            wglDeleteContext(context);
        }
        platform_test::TearDown();
    }

    // A window with a pixel format and a current context.
    HDC make_gl_window(int format = 1, int width = 64, int height = 48) {
        window = make_window(width, height);
        HDC dc = GetDC(window);
        PIXELFORMATDESCRIPTOR described{};
        EXPECT_NE(DescribePixelFormat(dc, format, sizeof(described), &described), 0);
        EXPECT_TRUE(SetPixelFormat(dc, format, &described));
        HGLRC context = wglCreateContext(dc);
        EXPECT_NE(context, nullptr);
        contexts.push_back(context);
        EXPECT_TRUE(wglMakeCurrent(dc, context));
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, height, 0, -1, 1);
        return dc;
    }

    HWND window = nullptr;
    std::vector<HGLRC> contexts;
};

PIXELFORMATDESCRIPTOR descriptor(BYTE colour, BYTE alpha, BYTE depth, BYTE stencil, DWORD flags) {
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof(wanted);
    wanted.nVersion = 1;
    wanted.dwFlags = flags;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = colour;
    wanted.cAlphaBits = alpha;
    wanted.cDepthBits = depth;
    wanted.cStencilBits = stencil;
    return wanted;
}

// A blue window with a red block 10 pixels wide and 5 high at its top-left corner.
void draw_red_block_on_blue() {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(10, 0);
    glVertex2f(10, 5);
    glVertex2f(0, 5);
    glEnd();
}

TEST_F(opengl_test, ReadsBackWhatWasDrawnTopDown) {
    const HDC dc = make_gl_window();
    draw_red_block_on_blue();
    ASSERT_TRUE(SwapBuffers(dc));
    EXPECT_EQ(pt::read_pixel(window, 0, 0), 0xFFFF0000u) << "client row 0 is the top row";
    EXPECT_EQ(pt::read_pixel(window, 9, 4), 0xFFFF0000u);
    EXPECT_EQ(pt::read_pixel(window, 10, 4), 0xFF0000FFu);
    EXPECT_EQ(pt::read_pixel(window, 0, 5), 0xFF0000FFu);
    EXPECT_EQ(pt::read_pixel(window, 63, 47), 0xFF0000FFu);
    const std::vector<uint32_t> row = pt::read_pixels(window, 8, 0, 4, 1);
    EXPECT_EQ(row, (std::vector<uint32_t>{0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu}));
}

// The test interface's readback reads the pixels as they lie whatever pack layout the program left, and
// leaves the program's pixel store and every level it pushed as they were, also when it has filled the
// client attribute stack.
TEST_F(opengl_test, ReadingBackKeepsTheProgramsPixelStoreAndItsPushedLevels) {
    make_gl_window();
    draw_red_block_on_blue();
    const std::vector<uint32_t> expected = {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
    ASSERT_EQ(pt::read_pixels(window, 8, 4, 2, 2), expected);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "client stack full" : "client stack empty");
        std::optional<filled_client_stack> filled;
        if (fill) {
            filled.emplace();
            ASSERT_GE(filled->levels(), 16);
        } else {
            filled_client_stack::set(filled_client_stack::store_for(3));
        }
        const filled_client_stack::store before = filled_client_stack::current();
        EXPECT_EQ(pt::read_pixels(window, 8, 4, 2, 2), expected);
        EXPECT_EQ(filled_client_stack::current(), before);
        if (fill) {
            EXPECT_EQ(filled->pop_all(), "");
        }
        filled_client_stack::set(filled_client_stack::defaults());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Only a region inside the 64 x 48 client area is read; any other answers no pixels, whatever its
// coordinates add up to.
TEST_F(opengl_test, ARegionOutsideTheClientAreaReadsNothing) {
    const HDC dc = make_gl_window();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(dc));
    EXPECT_EQ(pt::read_pixels(window, 0, 0, 64, 48), std::vector<uint32_t>(64 * 48, 0xFF00FF00u));
    EXPECT_EQ(pt::read_pixels(window, 63, 47, 1, 1), std::vector<uint32_t>{0xFF00FF00u});
    const std::array<int, 4> outside[] = {
        {0, INT_MAX, 1, 1},
        {INT_MAX, 0, 1, 1},
        {-1, 0, 1, 1},
        {0, -1, 1, 1},
        {64, 0, 1, 1},
        {0, 48, 1, 1},
        {60, 0, 5, 1},
        {0, 40, 1, 9},
        {0, 0, 0, 1},
        {0, 0, 1, -1},
        {1, 1, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const auto& [x, y, width, height] : outside) {
        EXPECT_EQ(pt::read_pixels(window, x, y, width, height), std::vector<uint32_t>{})
            << x << "," << y << " " << width << "x" << height;
    }
    EXPECT_EQ(pt::read_pixel(window, 64, 0), 0u);
}

struct legacy_choice {
    PIXELFORMATDESCRIPTOR wanted;
    int format;
};

TEST_F(opengl_test, ChoosePixelFormatPicksTheFirstFormatThatMeetsTheDescriptor) {
    const HWND window = make_window();
    const HDC dc = GetDC(window);
    const DWORD usual = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    PIXELFORMATDESCRIPTOR colour_index = descriptor(24, 8, 24, 8, usual);
    colour_index.iPixelType = PFD_TYPE_COLORINDEX;
    const legacy_choice choices[] = {
        {descriptor(32, 8, 24, 8, usual), 1},
        {descriptor(24, 8, 24, 8, usual), 1},
        {descriptor(24, 0, 16, 0, usual), 1},
        {descriptor(24, 8, 24, 8, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL), 6},
        {descriptor(24, 8, 32, 8, usual), 1}, // nothing has 32 depth bits: the closest format
        {descriptor(24, 8, 24, 8, usual | PFD_SUPPORT_GDI), 0},
        {descriptor(24, 8, 24, 8, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER_DONTCARE), 1},
        {colour_index, 0},
    };
    for (const legacy_choice& choice : choices) {
        EXPECT_EQ(ChoosePixelFormat(dc, &choice.wanted), choice.format);
    }
    EXPECT_EQ(ChoosePixelFormat(nullptr, &choices[0].wanted), 0);
    EXPECT_EQ(DescribePixelFormat(dc, 1, 0, nullptr), 6);
    PIXELFORMATDESCRIPTOR described{};
    ASSERT_EQ(DescribePixelFormat(dc, 6, sizeof(described), &described), 6);
    EXPECT_EQ(described.nSize, 40);
    EXPECT_EQ(described.nVersion, 1);
    EXPECT_EQ(described.dwFlags, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL);
    EXPECT_EQ(described.cColorBits, 24);
    EXPECT_EQ(described.cAlphaBits, 8);
    EXPECT_EQ(described.cAlphaShift, 24);
    ASSERT_EQ(DescribePixelFormat(dc, 5, sizeof(described), &described), 6);
    EXPECT_EQ(described.cDepthBits, 16);
    EXPECT_EQ(described.cStencilBits, 0);
    ASSERT_EQ(DescribePixelFormat(dc, 3, sizeof(described), &described), 6);
    EXPECT_EQ(described.cAlphaBits, 0);
    EXPECT_EQ(described.cAlphaShift, 0);
    EXPECT_EQ(DescribePixelFormat(dc, 7, sizeof(described), &described), 0);
    EXPECT_EQ(DescribePixelFormat(dc, 0, sizeof(described), &described), 0);
    PIXELFORMATDESCRIPTOR untouched{};
    untouched.nSize = 7;
    EXPECT_EQ(DescribePixelFormat(dc, 1, sizeof(untouched) - 1, &untouched), 6)
        << "a descriptor too small to fill is left alone";
    EXPECT_EQ(untouched.nSize, 7);
    EXPECT_EQ(untouched.cColorBits, 0);
}

TEST_F(opengl_test, APixelFormatIsSetOnce) {
    const HWND window = make_window();
    const HDC dc = GetDC(window);
    EXPECT_EQ(GetPixelFormat(dc), 0);
    ASSERT_TRUE(SetPixelFormat(dc, 2, nullptr));
    EXPECT_TRUE(SetPixelFormat(dc, 2, nullptr));
    EXPECT_FALSE(SetPixelFormat(dc, 1, nullptr));
    EXPECT_EQ(GetPixelFormat(dc), 2);
    const HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    contexts.push_back(context);
    EXPECT_TRUE(wglMakeCurrent(dc, context)) << "a format other than the surface's own makes a new surface";
    const HDC other = GetDC(make_window());
    EXPECT_FALSE(SetPixelFormat(other, 0, nullptr));
    EXPECT_FALSE(SetPixelFormat(other, 7, nullptr));
    EXPECT_EQ(GetPixelFormat(other), 0);
    const HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_FALSE(SetPixelFormat(memory, 1, nullptr)) << "only a window's device context takes a format";
    EXPECT_EQ(GetPixelFormat(memory), 0);
    DeleteDC(memory);
}

TEST_F(opengl_test, TheArbEntryPointsNeedACurrentContext) {
    const HWND window = make_window();
    EXPECT_EQ(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
    const HDC dc = make_gl_window();
    EXPECT_NE(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
    EXPECT_NE(wglGetProcAddress("wglGetPixelFormatAttribivARB"), nullptr);
    EXPECT_NE(wglGetProcAddress("glBlendFuncSeparate"), nullptr);
    EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
    pt::fail_call("wglGetProcAddress(wglChoosePixelFormatARB)", pt::fault_mode::once);
    EXPECT_EQ(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
    (void)window;
    (void)dc;
}

struct arb_case {
    std::vector<int> attributes;
    std::vector<int> formats;
};

TEST_F(opengl_test, TheArbChoiceMatchesBooleansExactlyAndSizesAsMinimums) {
    const HDC dc = make_gl_window();
    const auto choose =
        reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
    ASSERT_NE(choose, nullptr);
    const arb_case cases[] = {
        {{WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB, 1, WGL_STENCIL_BITS_ARB, 8, WGL_DOUBLE_BUFFER_ARB, 1, 0}, {1, 3}},
        {{WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB, 0, 0}, {2, 5}},
        {{WGL_DOUBLE_BUFFER_ARB, 0, 0}, {6}},
        {{WGL_DOUBLE_BUFFER_ARB, 2, WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB, -1, 0}, {1, 3, 4}},
        {{WGL_ALPHA_BITS_ARB, 8, WGL_DEPTH_BITS_ARB, 24, WGL_STENCIL_BITS_ARB, 8, 0}, {1, 2, 6}},
        {{WGL_DEPTH_BITS_ARB, 32, 0}, {}},
        {{0}, {1, 2, 3, 4, 5, 6}},
    };
    for (const arb_case& wanted : cases) {
        int formats[8] = {};
        UINT count = 99;
        ASSERT_TRUE(choose(dc, wanted.attributes.data(), nullptr, 8, formats, &count));
        EXPECT_EQ(std::vector<int>(formats, formats + count), wanted.formats);
    }
    int first = 0;
    UINT count = 0;
    const int unknown[] = {0x2099, 1, 0};
    EXPECT_FALSE(choose(dc, unknown, nullptr, 1, &first, &count));
    const float floats[] = {float(WGL_DEPTH_BITS_ARB), 24.0f, 0.0f};
    EXPECT_FALSE(choose(dc, cases[0].attributes.data(), floats, 1, &first, &count))
        << "float criteria are not understood, so not ignored";
    const float no_floats[] = {0.0f};
    int limited[3] = {-7, -7, -7};
    ASSERT_TRUE(choose(dc, cases[0].attributes.data(), no_floats, 1, limited, &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ((std::vector<int>(limited, limited + 3)), (std::vector<int>{1, -7, -7}))
        << "no more formats are written than were asked for";
}

TEST_F(opengl_test, TheArbQueryDescribesEachFormat) {
    const HDC dc = make_gl_window();
    const auto query = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(
        wglGetProcAddress("wglGetPixelFormatAttribivARB"));
    ASSERT_NE(query, nullptr);
    const int names[] = {WGL_DRAW_TO_WINDOW_ARB, WGL_SUPPORT_OPENGL_ARB, WGL_DOUBLE_BUFFER_ARB,
                         WGL_PIXEL_TYPE_ARB,     WGL_COLOR_BITS_ARB,     WGL_ALPHA_BITS_ARB,
                         WGL_DEPTH_BITS_ARB,     WGL_STENCIL_BITS_ARB,   WGL_FRAMEBUFFER_SRGB_CAPABLE_ARB};
    const std::vector<std::vector<int>> expected = {
        {1, 1, 1, WGL_TYPE_RGBA_ARB, 24, 8, 24, 8, 1}, {1, 1, 1, WGL_TYPE_RGBA_ARB, 24, 8, 24, 8, 0},
        {1, 1, 1, WGL_TYPE_RGBA_ARB, 24, 0, 24, 8, 1}, {1, 1, 1, WGL_TYPE_RGBA_ARB, 24, 8, 24, 0, 1},
        {1, 1, 1, WGL_TYPE_RGBA_ARB, 24, 8, 16, 0, 0}, {1, 1, 0, WGL_TYPE_RGBA_ARB, 24, 8, 24, 8, 1},
    };
    for (int format = 1; format <= 6; ++format) {
        std::vector<int> values(std::size(names));
        ASSERT_TRUE(query(dc, format, 0, UINT(values.size()), names, values.data()));
        EXPECT_EQ(values, expected[size_t(format - 1)]) << format;
    }
    int value = 0;
    const int count_name = WGL_NUMBER_PIXEL_FORMATS_ARB;
    ASSERT_TRUE(query(dc, 0, 0, 1, &count_name, &value));
    EXPECT_EQ(value, 6);
    EXPECT_FALSE(query(dc, 7, 0, 1, names, &value));
    EXPECT_FALSE(query(dc, 1, 1, 1, names, &value)) << "only the main plane";
}

TEST_F(opengl_test, ContextsAreMadeCurrentOnlyOnAWindowOfTheirFormat) {
    const HDC dc = make_gl_window();
    const HGLRC context = wglGetCurrentContext();
    ASSERT_EQ(wglGetCurrentDC(), dc);
    const HWND other = make_window();
    const HDC other_dc = GetDC(other);
    EXPECT_FALSE(wglMakeCurrent(other_dc, context)) << "no pixel format yet";
    ASSERT_TRUE(SetPixelFormat(other_dc, 1, nullptr));
    EXPECT_TRUE(wglMakeCurrent(other_dc, context));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_FALSE(SwapBuffers(dc)) << "not current";
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    DestroyWindow(window);
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << "the window of the current context is gone";
    EXPECT_TRUE(wglDeleteContext(context));
    contexts.clear();
    EXPECT_EQ(pt::live_resources().gl_contexts, 0);
}

// A failed activation leaves no context current, as on the real platform: drawing meant for the context
// that could not be made current does not reach the one that was current before.
TEST_F(opengl_test, AFailedActivationLeavesNoContextCurrent) {
    const HDC dc = make_gl_window();
    const HGLRC context = wglGetCurrentContext();
    const HDC other_format = GetDC(make_window());
    ASSERT_TRUE(SetPixelFormat(other_format, 2, nullptr));
    const HGLRC deleted = wglCreateContext(dc);
    ASSERT_TRUE(wglDeleteContext(deleted));
    const HDC memory = CreateCompatibleDC(nullptr);
    struct failure {
        const char* name;
        HDC dc;
        HGLRC context;
        bool planned;
        DWORD error;
    };
    const failure failures[] = {
        {"planned fault", dc, context, true, 0},
        {"deleted context", dc, deleted, false, ERROR_INVALID_HANDLE},
        {"memory device context", memory, context, false, ERROR_DC_NOT_FOUND},
        {"window of another format", other_format, context, false, ERROR_INVALID_PIXEL_FORMAT},
    };
    for (const failure& wanted : failures) {
        SCOPED_TRACE(wanted.name);
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (wanted.planned) {
            pt::fail_call("wglMakeCurrent");
        }
        SetLastError(0);
        EXPECT_FALSE(wglMakeCurrent(wanted.dc, wanted.context));
        EXPECT_EQ(GetLastError(), wanted.error);
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(wglGetCurrentDC(), nullptr);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        glFinish();
        EXPECT_EQ(pt::read_pixel(window, 5, 5), 0xFF0000FFu) << "the clear after the failure reached nothing";
    }
    EXPECT_TRUE(DeleteDC(memory));
}

// A window of a class without CS_OWNDC hands out a new device context each time, which the program may
// release while a context is current through it; destroying the window still ends that context's use.
TEST_F(opengl_test, DestroyingTheWindowEndsItsContextAfterTheDcWasReleased) {
    static const bool registered = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.lpszClassName = u"vuro_opengl_test_common_dc";
        return RegisterClassExW(&window_class) != 0;
    }();
    ASSERT_TRUE(registered);
    const HWND common = CreateWindowExW(0, u"vuro_opengl_test_common_dc", u"", WS_POPUP, 0, 0, 32, 32,
                                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(common, nullptr);
    const HDC dc = GetDC(common);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    const HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    contexts.push_back(context);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(ReleaseDC(common, dc), 1);
    EXPECT_TRUE(DestroyWindow(common));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    const HDC other_dc = GetDC(make_window());
    ASSERT_TRUE(SetPixelFormat(other_dc, 1, nullptr));
    EXPECT_FALSE(wglUseFontBitmapsA(other_dc, 32, 96, 1)) << "no context is current";
    EXPECT_EQ(wglGetProcAddress("glBlendFuncSeparate"), nullptr);
}

// A procedure that makes a context current on its window and then refuses the window (WM_NCCREATE answers
// FALSE): the window is gone with its surface, so no context is left current.
TEST_F(opengl_test, AWindowRefusedAtCreationEndsTheContextMadeCurrentOnIt) {
    static HGLRC made = nullptr;
    static const bool registered = [] {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            if (message != WM_NCCREATE) {
                return DefWindowProcW(window, message, wparam, lparam);
            }
            const HDC dc = GetDC(window);
            made = SetPixelFormat(dc, 1, nullptr) ? wglCreateContext(dc) : nullptr;
            return made != nullptr && wglMakeCurrent(dc, made) ? FALSE : TRUE;
        };
        window_class.lpszClassName = u"vuro_opengl_test_refused";
        return RegisterClassExW(&window_class) != 0;
    }();
    ASSERT_TRUE(registered);
    EXPECT_EQ(CreateWindowExW(0, u"vuro_opengl_test_refused", u"", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    ASSERT_NE(made, nullptr);
    contexts.push_back(made);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(wglGetCurrentDC(), nullptr);
    EXPECT_EQ(wglGetProcAddress("glBlendFuncSeparate"), nullptr) << "no context is current";
}

TEST_F(opengl_test, FontBitmapsDrawUprightGlyphsAndAdvance) {
    const HDC dc = make_gl_window(1, 96, 48);
    const HFONT font = CreateFontA(-28, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "No Such Face");
    ASSERT_NE(font, nullptr) << "a missing face falls back to the system's sans-serif";
    const HGDIOBJ previous = SelectObject(dc, font);
    ASSERT_NE(previous, nullptr);
    const GLuint base = glGenLists(96);
    ASSERT_TRUE(wglUseFontBitmapsA(dc, 32, 96, base));
    SelectObject(dc, previous);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glRasterPos2f(4, 36);
    glListBase(base - 32);
    glCallLists(3, GL_UNSIGNED_BYTE, "T L");
    glFinish();
    const std::vector<uint32_t> pixels = pt::read_pixels(window, 0, 0, 96, 48);
    const auto ink = [&](int left, int right, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                count += pixels[size_t(y) * 96 + size_t(x)] == 0xFFFFFFFFu ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(ink(0, 96, 37, 48), 0) << "nothing below the baseline for T and L";
    EXPECT_GT(ink(0, 96, 0, 37), 100);
    // T: a bar across its top; L: a bar across its bottom, further right after the space's advance.
    const int top_of_t = ink(4, 24, 14, 19);
    const int bottom_of_t = ink(4, 24, 31, 36);
    EXPECT_GT(top_of_t, bottom_of_t * 2) << "glyphs are upright in the top-down projection";
    EXPECT_GT(ink(36, 60, 31, 36), ink(36, 60, 14, 19) * 2);
    glDeleteLists(base, 96);
    EXPECT_FALSE(DeleteObject(previous) == FALSE) << "stock objects are never deleted";
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(pt::live_resources().fonts, 0);
}

// Glyph lists drawn by glCallLists must give exactly what running each list on its own gives, whatever
// the caller's pixel-store state, and lists that were redefined, deleted or called while compiling must
// behave as display lists do.
class glyph_list_test : public opengl_test {
  protected:
    static constexpr int width = 160;
    static constexpr int height = 48;
    static constexpr const char* text = "Tgjy{|}~ WAVE";

    void SetUp() override {
        opengl_test::SetUp();
        dc = make_gl_window(1, width, height);
        font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "sans");
        ASSERT_NE(font, nullptr);
        const HGDIOBJ previous = SelectObject(dc, font);
        base = glGenLists(96);
        ASSERT_TRUE(wglUseFontBitmapsA(dc, 32, 96, base));
        SelectObject(dc, previous);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    void TearDown() override {
        glDeleteLists(base, 96);
        DeleteObject(font);
        opengl_test::TearDown();
    }

    template <class Draw> std::vector<uint32_t> drawn(Draw draw) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4ub(250, 200, 120, 255);
        glRasterPos2f(3, 30);
        glListBase(base - 32);
        draw();
        glFinish();
        return pt::read_pixels(window, 0, 0, width, height);
    }

    // Each list run on its own: the system's display-list path.
    std::vector<uint32_t> drawn_list_by_list(const char* shown) {
        return drawn([&] {
            for (const char* c = shown; *c != 0; ++c) {
                glCallList(base - 32 + GLuint(static_cast<unsigned char>(*c)));
            }
        });
    }

    std::vector<uint32_t> drawn_by_call_lists(const char* shown) {
        return drawn([&] { glCallLists(GLsizei(std::strlen(shown)), GL_UNSIGNED_BYTE, shown); });
    }

    void redefine_t_as_a_square() {
        glNewList(base - 32 + 'T', GL_COMPILE);
        glBegin(GL_QUADS);
        glVertex2f(100, 5);
        glVertex2f(110, 5);
        glVertex2f(110, 15);
        glVertex2f(100, 15);
        glEnd();
        glEndList();
    }

    static int ink(const std::vector<uint32_t>& pixels) {
        int count = 0;
        for (uint32_t pixel : pixels) {
            count += pixel != 0xFF000000u ? 1 : 0;
        }
        return count;
    }

    HDC dc = nullptr;
    HFONT font = nullptr;
    GLuint base = 0;
};

TEST_F(glyph_list_test, CallListsDrawWhatEachListDrawsWhateverThePixelStore) {
    const std::vector<uint32_t> expected = drawn_list_by_list(text);
    ASSERT_GT(ink(expected), 200);
    struct pixel_store {
        GLint alignment, row_length, skip_rows, skip_pixels, lsb_first;
    };
    for (const pixel_store& store : {pixel_store{4, 0, 0, 0, GL_FALSE}, pixel_store{8, 7, 2, 3, GL_TRUE}}) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, store.alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, store.row_length);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, store.skip_rows);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, store.skip_pixels);
        glPixelStorei(GL_UNPACK_LSB_FIRST, store.lsb_first);
        EXPECT_EQ(drawn_by_call_lists(text), expected) << "alignment " << store.alignment;
        GLint after[5] = {};
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &after[0]);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &after[1]);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &after[2]);
        glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &after[3]);
        glGetIntegerv(GL_UNPACK_LSB_FIRST, &after[4]);
        EXPECT_EQ(std::vector<GLint>(after, after + 5),
                  (std::vector<GLint>{store.alignment, store.row_length, store.skip_rows, store.skip_pixels,
                                      store.lsb_first}))
            << "the caller's pixel store is kept";
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A program may have filled the client attribute stack before it draws glyph lists or makes them: the
// glyphs come out the same, and its pixel store and every level it pushed stay as they were.
TEST_F(glyph_list_test, AFullClientAttributeStackKeepsTheProgramsLevels) {
    const std::vector<uint32_t> expected = drawn_list_by_list(text);
    ASSERT_GT(ink(expected), 200);
    struct entry_point {
        const char* name;
        std::function<std::vector<uint32_t>()> draw;
    };
    const entry_point entry_points[] = {
        {"glCallLists over glyph lists", [&] { return drawn_by_call_lists(text); }},
        {"wglUseFontBitmapsA",
         [&] {
             const HGDIOBJ previous = SelectObject(dc, font);
             EXPECT_TRUE(wglUseFontBitmapsA(dc, 32, 96, base));
             SelectObject(dc, previous);
             return drawn_list_by_list(text);
         }},
    };
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (const entry_point& entry : entry_points) {
        SCOPED_TRACE(entry.name);
        const filled_client_stack filled;
        ASSERT_GE(filled.levels(), 16);
        EXPECT_EQ(entry.draw(), expected);
        EXPECT_EQ(filled_client_stack::current(), filled_client_stack::store_for(filled.levels()));
        EXPECT_EQ(filled.pop_all(), "");
        EXPECT_EQ(drawn_by_call_lists(text), expected);
    }
}

TEST_F(glyph_list_test, ARedefinedGlyphListDrawsItsNewContents) {
    const std::vector<uint32_t> before = drawn_by_call_lists("T");
    redefine_t_as_a_square();
    const std::vector<uint32_t> after = drawn_by_call_lists("T");
    EXPECT_NE(after, before);
    EXPECT_EQ(after, drawn_list_by_list("T"));
    EXPECT_EQ(ink(after), 100) << "the new list draws a 10 x 10 square and no glyph";
}

TEST_F(glyph_list_test, DeletedGlyphListsDrawNothing) {
    glDeleteLists(base + ('T' - 32), 1);
    EXPECT_EQ(drawn_by_call_lists("T"), drawn_by_call_lists(" ")) << "a deleted list does nothing";
    EXPECT_EQ(drawn_by_call_lists("TL"), drawn_by_call_lists("L"));
    EXPECT_EQ(drawn_by_call_lists("TL"), drawn_list_by_list("TL"));
}

// Lists named by 16-bit numbers are those numbers, not their low bytes: 'W' | 'A' << 8 names no list.
TEST_F(glyph_list_test, CallListsOfWiderNamesCallTheWholeNumbers) {
    const GLushort wave[] = {'W', 'A'};
    EXPECT_EQ(drawn([&] { glCallLists(2, GL_UNSIGNED_SHORT, wave); }), drawn_list_by_list("WA"));
    const GLushort unnamed[] = {GLushort('W' | 'A' << 8)};
    EXPECT_EQ(ink(drawn([&] { glCallLists(1, GL_UNSIGNED_SHORT, unnamed); })), 0);
}

// A program that reaches the list functions through wglGetProcAddress gets the layer's own, which keep its
// record of the glyph lists as the direct calls do.
TEST_F(glyph_list_test, ListFunctionsFromWglGetProcAddressKeepTheGlyphListsTrue) {
    const std::pair<const char*, FARPROC> layer_functions[] = {
        {"glCallLists", reinterpret_cast<FARPROC>(&glCallLists)},
        {"glNewList", reinterpret_cast<FARPROC>(&glNewList)},
        {"glDeleteLists", reinterpret_cast<FARPROC>(&glDeleteLists)},
        {"glIsEnabled", reinterpret_cast<FARPROC>(&glIsEnabled)},
        {"glGetTexLevelParameteriv", reinterpret_cast<FARPROC>(&glGetTexLevelParameteriv)},
    };
    for (const auto& [name, function] : layer_functions) {
        EXPECT_EQ(wglGetProcAddress(name), function) << name;
    }
    const auto delete_lists = reinterpret_cast<void (*)(GLuint, GLsizei)>(wglGetProcAddress("glDeleteLists"));
    const auto new_list = reinterpret_cast<void (*)(GLuint, GLenum)>(wglGetProcAddress("glNewList"));
    ASSERT_NE(delete_lists, nullptr);
    ASSERT_NE(new_list, nullptr);
    const std::vector<uint32_t> blank = drawn([] {});
    const std::vector<uint32_t> l_only = drawn_by_call_lists("L");
    ASSERT_NE(l_only, blank);
    delete_lists(base + ('T' - 32), 1);
    EXPECT_EQ(drawn_by_call_lists("TL"), l_only) << "the deleted glyph list draws nothing";
    new_list(base + ('L' - 32), GL_COMPILE);
    glEndList();
    EXPECT_EQ(drawn_by_call_lists("TL"), blank) << "the redefined glyph list draws what it holds now";
}

// The compiled call names the lists, so it draws what they hold when it runs.
TEST_F(glyph_list_test, CallListsWhileCompilingAreCompiledNotDrawn) {
    const GLuint outer = glGenLists(1);
    const std::vector<uint32_t> compiling = drawn([&] {
        glNewList(outer, GL_COMPILE);
        glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
        glEndList();
    });
    EXPECT_EQ(ink(compiling), 0);
    EXPECT_EQ(drawn([&] { glCallList(outer); }), drawn_list_by_list(text));
    redefine_t_as_a_square();
    EXPECT_EQ(drawn([&] { glCallList(outer); }), drawn_list_by_list(text));
    glDeleteLists(outer, 1);
}

// A range of lists that cannot be made is refused before any list is begun: the glyphs would otherwise be
// drawn, or compiled into the program's own list, whose end the layer's glEndList would take.
TEST_F(glyph_list_test, FontBitmapsForListsThatCannotBeMadeChangeNothing) {
    struct refusal {
        const char* name;
        DWORD list_base;
        bool compiling;
    };
    const refusal refusals[] = {
        {"list 0", 0, false},
        {"past the last list name", 0xFFFFFFF0u, false},
        {"while the program compiles a list", base + 96, true},
    };
    const std::vector<uint32_t> blank = drawn([] {});
    const std::vector<uint32_t> glyphs = drawn_list_by_list(text);
    const GLuint program_list = glGenLists(1);
    for (const refusal& wanted : refusals) {
        SCOPED_TRACE(wanted.name);
        GLfloat raster_before[4] = {};
        GLfloat raster_after[4] = {};
        BOOL made = TRUE;
        GLenum end_error = GL_NO_ERROR;
        const std::vector<uint32_t> pixels = drawn([&] {
            glGetFloatv(GL_CURRENT_RASTER_POSITION, raster_before);
            if (wanted.compiling) {
                glNewList(program_list, GL_COMPILE);
            }
            SetLastError(0);
            made = wglUseFontBitmapsA(dc, 'A', 26, wanted.list_base);
            if (wanted.compiling) {
                glEndList();
                end_error = glGetError();
            }
            glGetFloatv(GL_CURRENT_RASTER_POSITION, raster_after);
        });
        EXPECT_FALSE(made);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(pixels, blank) << "nothing drawn";
        EXPECT_EQ(std::vector<GLfloat>(raster_after, raster_after + 4),
                  std::vector<GLfloat>(raster_before, raster_before + 4));
        EXPECT_EQ(end_error, GLenum(GL_NO_ERROR)) << "the program's glEndList ends its own list";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(drawn([&] { glCallList(program_list); }), blank) << "no glyph compiled into it";
        EXPECT_EQ(drawn_list_by_list(text), glyphs) << "the glyph lists are unchanged";
    }
    glDeleteLists(program_list, 1);
}

// Between glBegin and glEnd no list can be made and glGetError reports nothing: the call is refused, and
// lists it could not make do not draw glyphs through glCallLists.
TEST_F(glyph_list_test, FontBitmapsBetweenBeginAndEndAreRefused) {
    const GLuint fresh = base + 96;
    SetLastError(0);
    glBegin(GL_POINTS);
    const BOOL made = wglUseFontBitmapsA(dc, 32, 96, fresh);
    glEnd();
    EXPECT_FALSE(made);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::vector<uint32_t> blank = drawn([] {});
    EXPECT_EQ(drawn([&] {
                  glListBase(fresh - 32);
                  glCallLists(GLsizei(std::strlen(text)), GL_UNSIGNED_BYTE, text);
              }),
              blank)
        << "no list was made to draw a glyph";
    EXPECT_EQ(drawn_by_call_lists(text), drawn_list_by_list(text)) << "the glyph lists are unchanged";
}

TEST_F(opengl_test, FontBitmapsNeedACurrentContextAndASelectedFont) {
    const HWND window = make_window();
    const HDC dc = GetDC(window);
    EXPECT_FALSE(wglUseFontBitmapsA(dc, 32, 96, 1)) << "no current context";
    pt::fail_call("CreateFontA");
    EXPECT_EQ(CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "sans"), nullptr);
}

} // namespace
} // namespace vuro::testing

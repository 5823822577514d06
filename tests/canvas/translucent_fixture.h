#pragma once

// A canvas test with translucent windows. Nothing in the runtime makes one, so the fixture does what such
// an operation would: a window of the translucent class with the per-pixel-alpha layered style, a
// context on an sRGB-encoding or a plain framebuffer, and a record marked translucent with the separate
// blend function loaded. The window stays hidden until its first layered present.

#include "canvas/pixel_format_choice.h"
#include "canvas/window_creation.h"
#include "platform/win32.h"
#include "tests/canvas/canvas_fixture.h"

namespace vuro::testing {

class translucent_test : public canvas_test {
  protected:
    static window_record& open_translucent_window(int32_t width, int32_t height, bool srgb = false) {
        using namespace platform;
        register_window_classes();
        const HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_APPWINDOW, translucent_window_class,
                                            u"translucent", WS_POPUP, 60, 40, width, height, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        const HDC dc = GetDC(window);
        const int arb_format = srgb ? find_arb_pixel_format(dc) : 0;
        PIXELFORMATDESCRIPTOR descriptor = legacy_pixel_format(32);
        const int format = arb_format > 0 ? arb_format : ChoosePixelFormat(dc, &descriptor);
        DescribePixelFormat(dc, format, sizeof(descriptor), &descriptor);
        EXPECT_TRUE(SetPixelFormat(dc, format, &descriptor));
        const HGLRC context = wglCreateContext(dc);
        EXPECT_TRUE(wglMakeCurrent(dc, context));
        const srgb_support support = probe_srgb_framebuffer(dc, arb_format);
        EXPECT_EQ(support.framebuffer, srgb);

        window_runtime_state& state = get_window_runtime_state();
        auto record = std::make_unique<window_record>();
        record->id = state.next_window_id++;
        record->window = window;
        record->device_context = dc;
        record->gl_context = context;
        record->srgb_capable_format = support.capable_format;
        record->srgb_framebuffer = support.framebuffer;
        record->translucent = true;
        record->blend_func_separate =
            reinterpret_cast<blend_func_separate_proc>(wglGetProcAddress("glBlendFuncSeparate"));
        EXPECT_NE(record->blend_func_separate, nullptr);
        record->alive = true;
        record->visible = false;
        record->client_width = width;
        record->client_height = height;
        const int32_t id = record->id;
        window_record& stored = *(state.registry[id] = std::move(record));
        state.primary_window_id = id;
        state.active_window_id = id;
        stamp_window_event(stored, 0);
        return stored;
    }
};

} // namespace vuro::testing

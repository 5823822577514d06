// Layered presentation of a translucent window offscreen (SDL's offscreen driver, llvmpipe): one
// PresentLayered of a finished frame (read-back, premultiplied sRGB conversion, the window's new image),
// at the navigator's size and at the largest presented size, and the channel encoding on its own.

#include "canvas/drawing.h"
#include "canvas/layered_presentation.h"
#include "canvas/pixel_format_choice.h"
#include "canvas/window_creation.h"
#include "canvas/window_registry.h"
#include "platform/win32.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

using namespace vuro::platform;

// A translucent window as an operation that makes one would: the translucent class, the layered style,
// a plain framebuffer and the separate blend function. One per size, kept for the whole run.
vuro::window_record& translucent_window(int32_t width, int32_t height) {
    static std::map<std::pair<int32_t, int32_t>, vuro::window_record*> made;
    if (auto found = made.find({width, height}); found != made.end()) {
        vuro::window_record& record = *found->second;
        wglMakeCurrent(record.device_context, record.gl_context);
        vuro::get_window_runtime_state().active_window_id = record.id;
        return record;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    vuro::register_window_classes();
    const HWND window = CreateWindowExW(WS_EX_LAYERED, vuro::translucent_window_class, u"layered benchmark",
                                        WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    const HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR descriptor = vuro::legacy_pixel_format(32);
    SetPixelFormat(dc, ChoosePixelFormat(dc, &descriptor), &descriptor);
    const HGLRC context = wglCreateContext(dc);
    wglMakeCurrent(dc, context);
    vuro::window_runtime_state& state = vuro::get_window_runtime_state();
    auto record = std::make_unique<vuro::window_record>();
    record->id = state.next_window_id++;
    record->window = window;
    record->device_context = dc;
    record->gl_context = context;
    record->translucent = true;
    record->blend_func_separate =
        reinterpret_cast<vuro::blend_func_separate_proc>(wglGetProcAddress("glBlendFuncSeparate"));
    record->client_width = width;
    record->client_height = height;
    vuro::window_record& stored = *(state.registry[record->id] = std::move(record));
    state.primary_window_id = state.active_window_id = stored.id;
    made[{width, height}] = &stored;
    return stored;
}

void BM_PresentLayered(benchmark::State& state) {
    vuro::window_record& record = translucent_window(int32_t(state.range(0)), int32_t(state.range(1)));
    vuro::BeginFrame("Layered", "one frame");
    vuro::DrawLineRgba(0, 300, 900, 300, 200, 200, 100, 50, 128);
    for (auto _ : state) {
        vuro::PresentLayered(record);
        benchmark::DoNotOptimize(record.layered_sample_pixel);
    }
    if (!record.layered_presented) {
        state.SkipWithError("not presented");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_PresentLayered)->Args({1000, 700})->Args({2048, 2048})->Unit(benchmark::kMillisecond);

// The conversion as the window's pixels need it, channel by channel: every channel and alpha once.
void BM_EncodeLayeredChannel(benchmark::State& state) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int channel = 0; channel < 256; ++channel) {
                sum += vuro::encode_layered_channel(uint8_t(channel), uint8_t(alpha));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_EncodeLayeredChannel);

} // namespace

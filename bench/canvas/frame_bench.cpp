// One canvas frame drawn offscreen (SDL's offscreen driver, llvmpipe): a thousand rectangles, a thousand
// lines and twenty lines of text between BeginFrame and EndFrame, and its parts on their own. "Finished"
// variants wait for the rendering with glFinish; the others measure what the calls cost the caller.

#include "canvas/drawing.h"
#include "canvas/pixel_drawing.h"
#include "canvas/text.h"
#include "canvas/window_creation.h"
#include "canvas/window_registry.h"
#include "platform/gl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int64_t frame_width = 1000;
constexpr int64_t frame_height = 700;

// The window all benchmarks draw into, opened once.
void ensure_window() {
    // The lambda runs only on the first call, so every benchmark in the process shares one window.
    // The 0 passed to setenv keeps any SDL_VIDEODRIVER already set in the environment.
    static const bool opened = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        vuro::OpenWindow("canvas frame benchmark", frame_width, frame_height);
        return true;
    }();
    benchmark::DoNotOptimize(opened);
}

void draw_rectangles(int count) {
    for (int i = 0; i < count; ++i) {
        // x stays within 0..959 and widths reach 39, so each rectangle ends by column 998. y stays
        // within 140..659 and heights reach 35, so it ends by row 694. For i = 30: x = 1110 % 960
        // = 150 and y = 140 + 1590 % 520 = 170.
        const int64_t x = (i * 37) % (frame_width - 40);
        const int64_t y = 140 + (i * 53) % (frame_height - 180);
        vuro::DrawRectRgba(x, y, 24 + i % 16, 12 + i % 24, i % 256, (i * 3) % 256, (i * 7) % 256);
    }
}

void draw_lines(int count) {
    for (int i = 0; i < count; ++i) {
        // Start points cover x 0..999 and y 140..679. The far end lies up to 59 left or 60 right
        // and 29 above or 30 below, so a line can run past the frame's edges. The fifth argument
        // cycles through 1 to 4.
        const int64_t x = (i * 41) % frame_width;
        const int64_t y = 140 + (i * 29) % (frame_height - 160);
        vuro::DrawLineRgba(x, y, x + 60 - i % 120, y + 30 - i % 60, 1 + i % 4, (i * 5) % 256, 200, i % 256,
                           180);
    }
}

void draw_text_lines(int count) {
    for (int i = 0; i < count; ++i) {
        // The string is rebuilt on every call, so building it counts in the measured frame. Twenty
        // lines fill rows 150 to 644, 26 apart.
        vuro::DrawTextStyled("Line " + std::to_string(i) + ": Mercury Venus Earth Mars Jupiter Saturn", 40,
                             150 + i * 26, i % 2 == 0 ? 150 : 250, 221, 233, 230);
    }
}

// A count of zero skips that loop, so draw_frame(0, 0, 0) costs only BeginFrame and EndFrame.
void draw_frame(int rectangles, int lines, int text_lines) {
    vuro::BeginFrame("Solar navigator", "one frame of the canvas benchmark");
    draw_rectangles(rectangles);
    draw_lines(lines);
    draw_text_lines(text_lines);
    vuro::EndFrame();
}

void BM_Frame(benchmark::State& state) {
    ensure_window();
    const bool finished = state.range(0) != 0;
    for (auto _ : state) {
        draw_frame(1000, 1000, 20);
        if (finished) {
            glFinish();
        }
    }
    state.SetLabel(finished ? "1000 rects + 1000 lines + 20 text lines, finished"
                            : "1000 rects + 1000 lines + 20 text lines, submitted");
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameParts(benchmark::State& state) {
    ensure_window();
    const int part = int(state.range(0));
    for (auto _ : state) {
        // Parts 0, 1 and 2 keep one kind of drawing at full count and set the others to zero. Part
        // 3 draws nothing.
        draw_frame(part == 0 ? 1000 : 0, part == 1 ? 1000 : 0, part == 2 ? 20 : 0);
        glFinish();
    }
    // Indexed by part, which DenseRange(0, 3) keeps within these four entries.
    const char* labels[] = {"1000 rectangles", "1000 lines", "20 text lines", "empty frame (header only)"};
    state.SetLabel(std::string(labels[part]) + ", finished");
}
BENCHMARK(BM_FrameParts)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_DrawPixelsBgra8(benchmark::State& state) {
    ensure_window();
    vuro::pixel_buffer sprite;
    // Filled once, before timing, with the same value in every pixel.
    sprite.pixels->assign(size_t(vuro::drawn_image_pixels), 0xFF3366CC);
    for (auto _ : state) {
        vuro::BeginFrame("Sprites", "nine sprites");
        for (int i = 0; i < 9; ++i) {
            vuro::DrawPixelsBgra8(sprite, 40 + i * 100, 300, 96, 96);
        }
        vuro::EndFrame();
        glFinish();
    }
    state.SetLabel("a frame of nine 128 x 128 sprites, finished");
}
BENCHMARK(BM_DrawPixelsBgra8)->Unit(benchmark::kMicrosecond);

} // namespace

// The navigator's frame on SDL's offscreen driver (Mesa llvmpipe): everything a frame does but its
// 16 ms sleep. Reports the median and the 99th percentile of the frame's work and of the part of it
// spent rendering the eight planet sprites.

#include "examples/solar/navigator.h"

#include "canvas/window_creation.h"
#include "foundation/runtime_exception.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace vuro {
namespace {

constexpr int frames = 600;

double percentile_ms(std::vector<int64_t> nanoseconds, double share) {
    if (nanoseconds.empty()) {
        return 0.0;
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const size_t index = std::min(nanoseconds.size() - 1, static_cast<size_t>(share * nanoseconds.size()));
    return static_cast<double>(nanoseconds[index]) / 1e6;
}

// First argument 0: the home view in rotation study; 1: Earth selected (camera following, panel drawn) in
// orbit mode. Second argument 1: paced as the program runs, with the 16 ms sleep after every frame (not
// timed), so that llvmpipe finishes rasterising the previous frame in the meantime; 0: frames back to
// back, each also waiting for what is left of the previous frame's rasterisation.
void BM_NavigatorFrame(benchmark::State& bench) {
    const bool paced = bench.range(1) == 1;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    navigator_state state = start_navigator_state(make_solar_planets());
    if (bench.range(0) == 1) {
        state.selected_index = 2;
        state.zoom_target = SELECTED_ZOOM;
        state.orbit_mode = true;
    }
    OpenWindow(NAVIGATOR_WINDOW_TITLE, NAVIGATOR_WIDTH, NAVIGATOR_HEIGHT);
    std::vector<int64_t> frame_ns;
    std::vector<int64_t> sprite_ns;
    frame_ns.reserve(frames);
    sprite_ns.reserve(frames);
    for (auto _ : bench) {
        frame_profile profile;
        const auto start = std::chrono::steady_clock::now();
        const frame_outcome outcome = run_navigator_frame(state, &profile);
        const auto end = std::chrono::steady_clock::now();
        if (outcome.leave) {
            bench.SkipWithError("the navigator's window closed");
            break;
        }
        if (paced) {
            bench.PauseTiming();
            sleep_cancellable(FRAME_SLEEP_MS);
            bench.ResumeTiming();
        }
        finish_frame(state, outcome.mouse_down, outcome.now_ms, outcome.decisions);
        frame_ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
        sprite_ns.push_back(profile.sprite_nanoseconds);
    }
    close_all_windows();
    int64_t frame_total = 0;
    int64_t sprite_total = 0;
    for (size_t i = 0; i < frame_ns.size(); ++i) {
        frame_total += frame_ns[i];
        sprite_total += sprite_ns[i];
    }
    bench.counters["frame_median_ms"] = percentile_ms(frame_ns, 0.5);
    bench.counters["frame_p99_ms"] = percentile_ms(frame_ns, 0.99);
    bench.counters["sprites_median_ms"] = percentile_ms(sprite_ns, 0.5);
    bench.counters["sprites_p99_ms"] = percentile_ms(sprite_ns, 0.99);
    bench.counters["sprites_share_pct"] =
        frame_total > 0 ? 100.0 * static_cast<double>(sprite_total) / static_cast<double>(frame_total) : 0.0;
    std::string label = bench.range(0) == 1 ? "Earth selected, orbit mode" : "home view, rotation study";
    label += paced ? ", paced" : ", back to back";
    bench.SetLabel(label);
}
BENCHMARK(BM_NavigatorFrame)
    ->ArgNames({"scene", "paced"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(frames)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vuro

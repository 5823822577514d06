// The planet sprite renderer: the one-pixel reference against the lane kernels.

#include "examples/solar/sprite_renderer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace vuro {
namespace {

constexpr float frame_day = 123.456f;

// One frame's work for the navigator: the eight planets at the same simulated day.
void render_eight(sprite_path path, const std::vector<planet_record>& planets, float day) {
    for (const planet_record& planet : planets) {
        pixel_buffer sprite = render_planet_sprite_on(path, planet, day);
        benchmark::DoNotOptimize(sprite.pixel_at(0));
    }
}

void add_paths(benchmark::internal::Benchmark* benchmark) {
    for (sprite_path path : supported_sprite_paths()) {
        benchmark->Arg(static_cast<int>(path));
    }
}

void BM_OneSprite(benchmark::State& state) {
    const sprite_path path = static_cast<sprite_path>(state.range(0));
    const planet_record earth = make_solar_planets()[2];
    state.SetLabel(sprite_path_name(path));
    for (auto _ : state) {
        pixel_buffer sprite = render_planet_sprite_on(path, earth, frame_day);
        benchmark::DoNotOptimize(sprite.pixel_at(0));
    }
}
BENCHMARK(BM_OneSprite)->Apply(add_paths)->Unit(benchmark::kMicrosecond);

void BM_EightSpritesPerFrame(benchmark::State& state) {
    const sprite_path path = static_cast<sprite_path>(state.range(0));
    const std::vector<planet_record> planets = make_solar_planets();
    state.SetLabel(sprite_path_name(path));
    for (auto _ : state) {
        render_eight(path, planets, frame_day);
    }
}
BENCHMARK(BM_EightSpritesPerFrame)->Apply(add_paths)->Unit(benchmark::kMicrosecond);

// The reference and the path render_planet_sprite uses, frame by frame side by side; the reported time
// is the fast path's, the counters give both and their ratio.
void BM_SideBySide(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const std::vector<planet_record> planets = make_solar_planets();
    const sprite_path fast = fastest_sprite_path();
    state.SetLabel(std::string("reference vs ") + sprite_path_name(fast));
    double reference_seconds = 0;
    double fast_seconds = 0;
    float day = frame_day;
    for (auto _ : state) {
        const auto start = clock::now();
        render_eight(sprite_path::reference, planets, day);
        const auto middle = clock::now();
        render_eight(fast, planets, day);
        const auto end = clock::now();
        const double fast_frame = std::chrono::duration<double>(end - middle).count();
        reference_seconds += std::chrono::duration<double>(middle - start).count();
        fast_seconds += fast_frame;
        state.SetIterationTime(fast_frame);
        day += 0.0016f; // one 16 ms frame in orbit mode
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["reference_ms_per_frame"] = 1e3 * reference_seconds / frames;
    state.counters["fast_ms_per_frame"] = 1e3 * fast_seconds / frames;
    state.counters["ratio"] = fast_seconds > 0 ? reference_seconds / fast_seconds : 0;
}
BENCHMARK(BM_SideBySide)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
} // namespace vuro

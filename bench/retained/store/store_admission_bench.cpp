#include "retained/store/retained_resource_store.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {
namespace {

std::vector<paint_descriptor> new_paints(int64_t count) {
    std::vector<paint_descriptor> paints;
    for (int64_t i = 0; i < count; ++i) {
        paints.push_back({"paint." + std::to_string(i), 10, 20, 30, 255, 4, 1, 100});
    }
    return paints;
}

std::vector<image_descriptor> new_images(int64_t count) {
    std::vector<image_descriptor> images;
    for (int64_t i = 0; i < count; ++i) {
        const std::string id = "image." + std::to_string(i);
        images.push_back({id, "image", 1, 1, 1, 4, "bgra8-hex", "srgb", "straight", "ready", true, id,
                          "0a0b0c0d", "bench"});
    }
    return images;
}

// Admits a delta of only new paints into an empty store, as one preflight does: every paint is looked
// up in the staging and the store, then among the paints admitted before it.
void AdmitNewPaints(benchmark::State& state) {
    const std::vector<paint_descriptor> paints = new_paints(state.range(0));
    retained_resource_store store("bench");
    for (auto _ : state) {
        preflight_result pf = preflight_result::construct("owner", 1);
        staging_tables st(1);
        for (const paint_descriptor& paint : paints) {
            if (!store.admit_paint(pf, st, paint)) {
                state.SkipWithError("paint refused");
                break;
            }
        }
        benchmark::DoNotOptimize(pf.new_paints.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AdmitNewPaints)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

// The same with images, which also look for the latest generation of their id.
void AdmitNewImages(benchmark::State& state) {
    const std::vector<image_descriptor> images = new_images(state.range(0));
    retained_resource_store store("bench");
    for (auto _ : state) {
        preflight_result pf = preflight_result::construct("owner", 1);
        staging_tables st(1);
        for (const image_descriptor& image : images) {
            if (!store.admit_image(pf, st, image)) {
                state.SkipWithError("image refused");
                break;
            }
        }
        benchmark::DoNotOptimize(pf.new_images.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AdmitNewImages)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

// Every paint of the delta twice: the second copy is found among the new paints and compared.
void AdmitRepeatedNewPaints(benchmark::State& state) {
    const std::vector<paint_descriptor> paints = new_paints(state.range(0) / 2);
    retained_resource_store store("bench");
    for (auto _ : state) {
        preflight_result pf = preflight_result::construct("owner", 1);
        staging_tables st(1);
        for (int pass = 0; pass < 2; ++pass) {
            for (const paint_descriptor& paint : paints) {
                store.admit_paint(pf, st, paint);
            }
        }
        benchmark::DoNotOptimize(pf.new_paints.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AdmitRepeatedNewPaints)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vuro

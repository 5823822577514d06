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

// A fragment of one plain command, so that the preflight's work is the delta's.
fragment_descriptor one_command_fragment() {
    fragment_descriptor fragment;
    fragment.ownerId = "owner";
    fragment.generation = 1;
    fragment.layout = {0, 0, 10, 10};
    fragment.ink = {0, 0, 10, 10};
    fragment.dependencies = {"k1", "k2", "k3", "k4", "k5", "layout"};
    fragment.source = "bench";
    command_descriptor command;
    command.sequence = 1;
    command.owner = "owner";
    command.kind = "rect";
    fragment.commands.push_back(command);
    return fragment;
}

// The preflight of a bind whose delta is the given one; the admissions inside it find the delta's
// earlier resources through the store's index of new resources.
void preflight_delta(benchmark::State& state, const resource_delta& delta) {
    const fragment_descriptor fragment = one_command_fragment();
    retained_resource_store store("bench");
    for (auto _ : state) {
        const preflight_result pf = store.preflight_single_admission(fragment, delta, 0, true);
        if (!pf.ok) {
            state.SkipWithError(pf.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(pf.new_paints.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A delta of only new paints into an empty store: every paint is looked up in the staging and the
// store, then among the paints admitted before it.
void AdmitNewPaints(benchmark::State& state) {
    resource_delta delta;
    delta.surface = "bench";
    delta.paints = new_paints(state.range(0));
    preflight_delta(state, delta);
}
BENCHMARK(AdmitNewPaints)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

// The same with images, which also look for the latest generation of their id.
void AdmitNewImages(benchmark::State& state) {
    resource_delta delta;
    delta.surface = "bench";
    delta.images = new_images(state.range(0));
    preflight_delta(state, delta);
}
BENCHMARK(AdmitNewImages)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

// Every paint of the delta twice: the second copy is found among the new paints and compared.
void AdmitRepeatedNewPaints(benchmark::State& state) {
    const std::vector<paint_descriptor> paints = new_paints(state.range(0) / 2);
    resource_delta delta;
    delta.surface = "bench";
    delta.paints = paints;
    delta.paints.insert(delta.paints.end(), paints.begin(), paints.end());
    preflight_delta(state, delta);
}
BENCHMARK(AdmitRepeatedNewPaints)->Arg(16384)->Arg(32768)->Arg(65536)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vuro

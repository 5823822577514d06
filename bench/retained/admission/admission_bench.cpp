/*
 * Times bind_owner on retained_resource_store in two cases. One is a single bind of a 4096-command
 * fragment whose delta adds 4096, 16384 or 65535 paints. The other is a fill of one store by 4096
 * owners of 16 commands each. Fragments and paints come from the bench_records helpers.
 */
#include "bench/retained/admission/bench_records.h"
#include "retained/store/retained_resource_store.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vuro {
namespace {

using bench_records::make_fragment;
using bench_records::make_paint;
using bench_records::surface;

// One bind of 4096 commands whose delta brings range(0) new paints; command i references paint
// i mod range(0).
void BindLargeFragment(benchmark::State& state) {
    const int32_t paints = static_cast<int32_t>(state.range(0));
    fragment_descriptor fragment = make_fragment("owner", 1, 0, 4096);
    resource_delta delta;
    delta.surface = surface;
    for (int32_t i = 0; i < paints; ++i) {
        delta.paints.push_back(make_paint("paint." + std::to_string(i)));
    }
    for (int32_t i = 0; i < 4096; ++i) {
        // Command i uses paint.(i mod paints). With 4096 paints each is used once. With 65535,
        // command 4095 uses paint.4095, and paints 4096 to 65534 are never referenced.
        fragment.commands[static_cast<size_t>(i)].paintId = "paint." + std::to_string(i % paints);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<retained_resource_store>(surface);
        // The store is built and later freed outside timing, so only the bind is measured.
        state.ResumeTiming();
        const operation_result result = store->bind_owner(fragment, delta, 0);
        if (!result.ok) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    // Counts both the delta's paints and the fragment's 4096 commands.
    state.SetItemsProcessed(state.iterations() * (paints + 4096));
}
BENCHMARK(BindLargeFragment)->Arg(4096)->Arg(16384)->Arg(65535)->Unit(benchmark::kMillisecond);

// 4096 binds of 16 commands each into one store: every bind tests its range against the owners bound
// before it.
void BindManyOwners(benchmark::State& state) {
    std::vector<fragment_descriptor> fragments;
    for (int32_t k = 0; k < 4096; ++k) {
        // Owner k takes sequences 16k to 16k + 15, so the ranges are adjacent and disjoint: owner
        // 1 has 16..31.
        fragments.push_back(make_fragment("owner." + std::to_string(k), 1, 16 * k, 16));
    }
    resource_delta delta;
    // Surface only, with no paints; make_fragment's commands set no paintId.
    delta.surface = surface;
    for (auto _ : state) {
        // Built inside the timed loop, so constructing and destroying the filled store count too.
        retained_resource_store store(surface);
        for (size_t k = 0; k < fragments.size(); ++k) {
            if (!store.bind_owner(fragments[k], delta, static_cast<int32_t>(k)).ok) {
                state.SkipWithError("bind refused");
                break;
            }
        }
        benchmark::DoNotOptimize(store.get_command_count());
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BindManyOwners)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vuro

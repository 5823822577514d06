// The cost curve of candidate batches: preparing and committing 256, 1024 and 4096 updates, each item
// a fragment of 16 commands with a delta of 16 new paints (4096 items = 65536 commands and 65536 delta
// entries). The per_item counter is the time per item; a flat curve keeps it level across the sizes.

#include "bench/retained/admission/bench_records.h"
#include "retained/admission/prepared_candidate_batch.h"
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

constexpr const char* surface = "bench";
constexpr int32_t commands_per_item = 16;

// A store of n bound owners and a batch updating all of them; item k brings 16 new paints that its own
// commands and, for odd commands, the next item's commands reference.
struct batch_case {
    int32_t items = 0;
    std::vector<fragment_descriptor> fragments;
    std::vector<resource_delta> deltas;

    explicit batch_case(int32_t n) : items(n) {
        for (int32_t k = 0; k < n; ++k) {
            fragment_descriptor fragment =
                make_fragment("owner." + std::to_string(k), 2, commands_per_item * k, commands_per_item);
            resource_delta delta;
            delta.surface = surface;
            for (int32_t i = 0; i < commands_per_item; ++i) {
                delta.paints.push_back(make_paint("paint." + std::to_string(commands_per_item * k + i)));
                const int32_t referenced =
                    k > 0 && i % 2 == 1 ? commands_per_item * (k - 1) + i : commands_per_item * k + i;
                fragment.commands[static_cast<size_t>(i)].paintId = "paint." + std::to_string(referenced);
            }
            fragments.push_back(std::move(fragment));
            deltas.push_back(std::move(delta));
        }
    }

    std::unique_ptr<retained_resource_store> bound_store() const {
        auto store = std::make_unique<retained_resource_store>(surface);
        resource_delta empty;
        empty.surface = surface;
        for (int32_t k = 0; k < items; ++k) {
            store->bind_owner(
                make_fragment("owner." + std::to_string(k), 1, commands_per_item * k, commands_per_item),
                empty, k);
        }
        return store;
    }
};

void count_items(benchmark::State& state, int32_t items) {
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(items),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BatchPrepare(benchmark::State& state) {
    const batch_case batch(static_cast<int32_t>(state.range(0)));
    const std::unique_ptr<retained_resource_store> store = batch.bound_store();
    for (auto _ : state) {
        const std::shared_ptr<prepared_candidate_batch> prepared =
            store->prepare_candidate_batch(batch.fragments, batch.deltas, batch.items);
        if (!prepared->is_ok()) {
            state.SkipWithError(prepared->get_message().c_str());
            break;
        }
    }
    count_items(state, batch.items);
}
BENCHMARK(BatchPrepare)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// Only the commit is timed; each iteration commits a fresh preparation against a fresh store.
void BatchCommit(benchmark::State& state) {
    const batch_case batch(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<retained_resource_store> store = batch.bound_store();
        std::shared_ptr<prepared_candidate_batch> prepared =
            store->prepare_candidate_batch(batch.fragments, batch.deltas, batch.items);
        state.ResumeTiming();
        const operation_result result =
            store->commit_candidate_batch(prepared, batch.fragments, batch.deltas);
        if (!result.ok) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        state.PauseTiming();
        prepared.reset();
        store.reset();
        state.ResumeTiming();
    }
    count_items(state, batch.items);
}
BENCHMARK(BatchCommit)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vuro

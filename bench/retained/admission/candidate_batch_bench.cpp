// The cost curve of candidate batches: preparing and committing 256, 1024 and 4096 updates, each item
// a fragment of 16 commands with a delta of 16 new paints (4096 items = 65536 commands and 65536 delta
// entries). The per_item counter is the time per item; a flat curve keeps it level across the sizes.

#include "bench/retained/admission/bench_records.h"
#include "retained/admission/prepared_candidate_batch.h"
#include "retained/store/retained_resource_store.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vuro {
namespace {

using bench_records::batch_case;

// Each iteration frees everything the previous one made, some 20 MB at 4096 items. With glibc's
// defaults, whether that memory is handed back to the system, and faulted in again page by page in the
// next iteration, depends on whether some small block happens to sit at the top of the heap, which any
// change can move; the figures would then measure page faults instead of the batch code. The heap is
// therefore kept, and blocks up to 32 MB come from it rather than from fresh mappings.
const bool heap_kept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

// Between timed calls the cold variants read a buffer twice the size of the last-level cache, so that
// every call finds its inputs, the store and the heap out of the cache, as a call at 4096 items does
// anyway: its inputs alone (65536 commands of 552 bytes) do not fit. Their per_item shows the cost per
// item apart from how much of a smaller batch stays cached between calls.
void evict_caches() {
    static std::vector<char> buffer(64 << 20, 1);
    int sum = 0;
    for (size_t i = 0; i < buffer.size(); i += 64) {
        buffer[i] = static_cast<char>(buffer[i] + 1);
        sum += buffer[i];
    }
    benchmark::DoNotOptimize(sum);
}

// Outside the timing, empties the caches before a cold variant's call.
void start_call(benchmark::State& state, bool cold) {
    if (cold) {
        state.PauseTiming();
        evict_caches();
        state.ResumeTiming();
    }
}

void count_items(benchmark::State& state, int32_t items) {
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(items),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void prepare_batches(benchmark::State& state, bool cold) {
    const batch_case batch(static_cast<int32_t>(state.range(0)));
    const std::unique_ptr<retained_resource_store> store = batch.bound_store();
    for (auto _ : state) {
        start_call(state, cold);
        const std::shared_ptr<prepared_candidate_batch> prepared =
            store->prepare_candidate_batch(batch.fragments, batch.deltas, batch.items);
        if (!prepared->is_ok()) {
            state.SkipWithError(prepared->get_message().c_str());
            break;
        }
    }
    count_items(state, batch.items);
}

// Only the commit is timed; each iteration commits a fresh preparation against a fresh store.
void commit_batches(benchmark::State& state, bool cold) {
    const batch_case batch(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<retained_resource_store> store = batch.bound_store();
        std::shared_ptr<prepared_candidate_batch> prepared =
            store->prepare_candidate_batch(batch.fragments, batch.deltas, batch.items);
        if (cold) {
            evict_caches();
        }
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

// The machine's own curves for the same inputs, to read the batch curves against: touching every cache
// line of the commands and paints once, and copying the lists (what any store that keeps the inputs
// does at least).
void read_inputs(benchmark::State& state, bool cold) {
    const batch_case batch(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        start_call(state, cold);
        uint64_t sum = 0;
        for (const fragment_descriptor& fragment : batch.fragments) {
            for (const command_descriptor& command : fragment.commands) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(&command);
                for (size_t i = 0; i < sizeof(command); i += 64) {
                    sum += bytes[i];
                }
            }
        }
        for (const resource_delta& delta : batch.deltas) {
            for (const paint_descriptor& paint : delta.paints) {
                sum += static_cast<uint64_t>(paint.red);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    count_items(state, batch.items);
}

// Only the copy is timed, not freeing it.
void copy_inputs(benchmark::State& state, bool cold) {
    const batch_case batch(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        start_call(state, cold);
        std::vector<fragment_descriptor> fragments = batch.fragments;
        std::vector<resource_delta> deltas = batch.deltas;
        benchmark::DoNotOptimize(fragments.data());
        benchmark::DoNotOptimize(deltas.data());
        state.PauseTiming();
        fragments = {};
        deltas = {};
        state.ResumeTiming();
    }
    count_items(state, batch.items);
}

// Every curve at the three batch sizes.
const bool registered = [] {
    using runner = void (*)(benchmark::State&, bool);
    const struct {
        const char* name;
        runner run;
        bool cold;
    } curves[] = {
        {"BatchPrepare", prepare_batches, false},    {"BatchCommit", commit_batches, false},
        {"BatchPrepareCold", prepare_batches, true}, {"BatchCommitCold", commit_batches, true},
        {"InputsRead", read_inputs, false},          {"InputsCopy", copy_inputs, false},
        {"InputsReadCold", read_inputs, true},       {"InputsCopyCold", copy_inputs, true},
    };
    for (const auto& curve : curves) {
        benchmark::RegisterBenchmark(curve.name, curve.run, curve.cold)
            ->Arg(256)
            ->Arg(1024)
            ->Arg(4096)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
} // namespace vuro

/*
 * Times a native_ui_host_provider at three kinds of work. The first is accessibility batches of 64
 * to 32768 nodes: a begin, one update_accessibility_node per node, then a commit. The others are
 * single requests on a ready provider: an action, a text-input begin, a request from another
 * owner, and describe. Every provider comes from ready_provider, which constructs it and calls
 * initialize for owner 1 before any request.
 */
#include "host/native_ui_host_provider.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vuro {
namespace {

// Passed to the constructor, to initialize and to each request. RefusedRequest alone passes owner
// + 1.
constexpr int32_t owner = 1;

std::unique_ptr<native_ui_host_provider> ready_provider() {
    // The contract id and version constants, the name "bench" and seven flags, all true.
    const host_provider_config config = {host_capability_contract_id,
                                         host_capability_contract_version,
                                         "bench",
                                         {true, true, true, true, true, true, true}};
    auto provider = std::make_unique<native_ui_host_provider>(config, owner);
    provider->initialize(true, false, owner, 0, 0);
    return provider;
}

// Ids run "window/panel/node.0" to node.(count - 1), all distinct. They are built before timing,
// so string building is not measured.
std::vector<std::string> node_ids(int64_t count) {
    std::vector<std::string> ids;
    for (int64_t i = 0; i < count; ++i) {
        ids.push_back("window/panel/node." + std::to_string(i));
    }
    return ids;
}

// Publishes a whole accessibility tree of new nodes in one batch into a fresh provider.
void PublishNewTree(benchmark::State& state) {
    const std::vector<std::string> ids = node_ids(state.range(0));
    for (auto _ : state) {
        // Construction and initialize are paused out, and the reset below is too. Only the begin,
        // the updates and the commit are timed, so freeing the tree is not.
        state.PauseTiming();
        auto provider = ready_provider();
        state.ResumeTiming();
        provider->begin_accessibility_batch(owner, 0, 0);
        for (const std::string& id : ids) {
            provider->update_accessibility_node(id, 1, "button", "Label", owner);
        }
        provider->commit_accessibility_batch(owner, 0, 0);
        state.PauseTiming();
        provider.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Multiplier 8 gives 64, 512, 4096 and 32768 nodes.
BENCHMARK(PublishNewTree)->RangeMultiplier(8)->Range(64, 32768);

// Republishes every node of a known tree with a newer generation, as a frame that changed them all.
void RepublishKnownTree(benchmark::State& state) {
    const std::vector<std::string> ids = node_ids(state.range(0));
    auto provider = ready_provider();
    // The provider persists across iterations. The first batch therefore inserts the nodes at
    // generation 1, and each later batch updates them at 2, 3 and so on.
    int32_t generation = 1;
    for (auto _ : state) {
        provider->begin_accessibility_batch(owner, 0, 0);
        for (const std::string& id : ids) {
            provider->update_accessibility_node(id, generation, "button", "Label", owner);
        }
        provider->commit_accessibility_batch(owner, 0, 0);
        // Raised after the commit, so each batch carries a generation one above the last.
        ++generation;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RepublishKnownTree)->RangeMultiplier(8)->Range(64, 32768);

// An action on a node of a large tree.
void ActionOnLargeTree(benchmark::State& state) {
    const std::vector<std::string> ids = node_ids(state.range(0));
    auto provider = ready_provider();
    // The tree is published once, before timing, at generation 1.
    provider->begin_accessibility_batch(owner, 0, 0);
    for (const std::string& id : ids) {
        provider->update_accessibility_node(id, 1, "button", "Label", owner);
    }
    provider->commit_accessibility_batch(owner, 0, 0);
    // The last id, node.32767. It refers into ids, which outlives the loop.
    const std::string& target = ids.back();
    for (auto _ : state) {
        // The same action on the same node at generation 1, repeated against a tree that does not
        // change.
        benchmark::DoNotOptimize(
            provider->perform_accessibility_action(target, 1, "invoke", false, owner, 0, 0));
    }
}
BENCHMARK(ActionOnLargeTree)->Arg(32768);

// One accepted text-input step: the composition's begin with its four-group detail line.
void BeginTextInput(benchmark::State& state) {
    auto provider = ready_provider();
    for (auto _ : state) {
        benchmark::DoNotOptimize(provider->begin_text_input("main-window", "ka", 0, 0, 0, 0, 10, 20, 2, 16,
                                                            10, 36, "text", "none", false, true, owner, 0,
                                                            0));
    }
}
BENCHMARK(BeginTextInput);

// A refused request: the wrong thread, caught by the common precondition.
void RefusedRequest(benchmark::State& state) {
    auto provider = ready_provider();
    for (auto _ : state) {
        // Same provider, but owner + 1 rather than the owner it was made and initialized with.
        benchmark::DoNotOptimize(
            provider->set_clipboard("app", "image/rgba8", "px", false, true, owner + 1, 0, 0));
    }
}
BENCHMARK(RefusedRequest);

void Describe(benchmark::State& state) {
    auto provider = ready_provider();
    for (auto _ : state) {
        benchmark::DoNotOptimize(provider->describe());
    }
}
BENCHMARK(Describe);

} // namespace
} // namespace vuro

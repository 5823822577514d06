#pragma once

// Records the admission benchmarks build their fragments and deltas from.

#include "retained/records/commands.h"
#include "retained/records/resource_descriptors.h"

#include "retained/store/retained_resource_store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vuro::bench_records {

inline paint_descriptor make_paint(const std::string& id) {
    return {id, 10, 20, 30, 255, 4, 1, 100};
}

// A fragment of command_count "rect" commands with consecutive sequences from first_sequence.
inline fragment_descriptor make_fragment(const std::string& owner, int32_t generation, int32_t first_sequence,
                                         int32_t command_count) {
    fragment_descriptor fragment;
    fragment.ownerId = owner;
    fragment.generation = generation;
    fragment.layout = {0, 0, 10, 10};
    fragment.ink = {0, 0, 10, 10};
    fragment.dependencies = {"k1", "k2", "k3", "k4", "k5", "layout"};
    fragment.source = "bench";
    for (int32_t i = 0; i < command_count; ++i) {
        command_descriptor command;
        command.sequence = first_sequence + i;
        command.owner = owner;
        command.kind = "rect";
        fragment.commands.push_back(command);
    }
    return fragment;
}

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

} // namespace vuro::bench_records

#pragma once

// Records the admission benchmarks build their fragments and deltas from.

#include "retained/records/commands.h"
#include "retained/records/resource_descriptors.h"

#include <cstdint>
#include <string>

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

} // namespace vuro::bench_records

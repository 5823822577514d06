#pragma once

#include "retained/records/preflight_result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vuro {

// Why a commit cannot move the revision on, or "" when it can: at the largest int32 revision a step
// would wrap, and a wrapped revision could make an old prepared handle look current again.
std::string revision_exhausted(int32_t revision);

// "" when the binding's five row lists hold one entry per command, else why the result cannot be
// written into the store.
std::string binding_misfit(const owner_binding& binding);
// The same for a binding whose commands, count of them, are held apart from it.
std::string binding_misfit(const owner_binding& binding, size_t count);

} // namespace vuro

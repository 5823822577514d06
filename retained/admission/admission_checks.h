#pragma once

#include "retained/records/preflight_result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vuro {

// Why a commit cannot move the revision on, or "" when it can: at the largest int32 revision a step
// would wrap, and a wrapped revision could make an old prepared handle look current again.
std::string revision_exhausted(int32_t revision);

// The refusal of work checked against a revision that is no longer the store's.
std::string stale_revision(int32_t expected_revision, int32_t current_revision);

// "" when the binding's five row lists hold one entry per command, else why the result cannot be
// written into the store.
std::string binding_misfit(const owner_binding& binding);
// The same for a binding whose commands, count of them, are held apart from it.
std::string binding_misfit(const owner_binding& binding, size_t count);

// Counts one more piece of work under way for the life of the scope, however it ends. A depth rather
// than a flag, so that work an override runs inside another does not end the outer one's mark.
class depth_scope {
  public:
    explicit depth_scope(int32_t& depth) : depth_(depth) { ++depth_; }
    depth_scope(const depth_scope&) = delete;
    depth_scope& operator=(const depth_scope&) = delete;
    ~depth_scope() { --depth_; }

  private:
    int32_t& depth_;
};

} // namespace vuro

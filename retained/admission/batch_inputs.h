#pragma once

#include "retained/records/commands.h"
#include "retained/records/resource_delta.h"

#include <optional>
#include <utility>
#include <vector>

namespace vuro {

// The lists a candidate batch reads while it is prepared or committed: the caller's own when nothing
// but the store's own code runs during the call, and otherwise copies of them as they stand when the
// call begins, since an override may change or free the caller's lists while the loop reads them.
class batch_inputs {
  public:
    batch_inputs(const std::vector<fragment_descriptor>& fragments, const std::vector<resource_delta>& deltas,
                 bool own_code_only)
        : copies_(own_code_only ? std::nullopt : std::optional(std::pair(fragments, deltas))),
          fragments(copies_ ? copies_->first : fragments), deltas(copies_ ? copies_->second : deltas) {}

    batch_inputs(const batch_inputs&) = delete;
    batch_inputs& operator=(const batch_inputs&) = delete;

  private:
    const std::optional<std::pair<std::vector<fragment_descriptor>, std::vector<resource_delta>>> copies_;

  public:
    const std::vector<fragment_descriptor>& fragments;
    const std::vector<resource_delta>& deltas;
};

} // namespace vuro

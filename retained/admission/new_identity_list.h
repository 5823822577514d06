#pragma once

#include "retained/admission/identity_list.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vuro {

// The identities of the resources a preflight admitted as new, in order. A new resource is normally a
// copy of a resource of the delta, whose identity the handle records already: such an entry is kept as
// that resource's position in the delta's identity list instead of a second copy of the text. Any
// other resource has its identity written here.
class new_identity_list {
  public:
    new_identity_list() = default;

    // The entries of new_items, each matched with the first equal delta resource after the one matched
    // before it; delta_identities are those of delta_items.
    template <typename Item>
    static new_identity_list of(const std::vector<Item>& new_items, const std::vector<Item>& delta_items,
                                identity_span delta_identities);

    size_t size() const { return entries_.size(); }

    // The identity of entry k, for the delta identities the list was made with.
    std::string_view identity(size_t k, identity_span delta_identities) const {
        const int32_t entry = entries_[k];
        return entry >= 0 ? delta_identities[static_cast<size_t>(entry)]
                          : written_[static_cast<size_t>(-1 - entry)];
    }

    // Whether entry k is the delta resource at position j.
    bool is_delta_position(size_t k, size_t j) const {
        return entries_[k] >= 0 && static_cast<size_t>(entries_[k]) == j;
    }

  private:
    std::vector<int32_t> entries_; // a delta position, or -1 - i for written_[i]
    identity_list written_;
};

template <typename Item>
new_identity_list new_identity_list::of(const std::vector<Item>& new_items,
                                        const std::vector<Item>& delta_items,
                                        identity_span delta_identities) {
    new_identity_list list;
    list.entries_.reserve(new_items.size());
    std::optional<identity_list::builder> written;
    int32_t written_count = 0;
    size_t next_delta = 0;
    for (const Item& item : new_items) {
        size_t j = next_delta;
        while (j < delta_items.size() && !Item::equals(delta_items[j], item)) {
            ++j;
        }
        if (j < delta_items.size() && j < delta_identities.size() && j <= INT32_MAX) {
            list.entries_.push_back(static_cast<int32_t>(j));
            next_delta = j + 1;
        } else {
            if (!written) {
                written.emplace(new_items.size());
            }
            written->add(item);
            list.entries_.push_back(-1 - written_count);
            ++written_count;
        }
    }
    if (written) {
        list.written_ = written->finish();
    }
    return list;
}

} // namespace vuro

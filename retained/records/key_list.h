#pragma once

#include "retained/records/fetch_ahead.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// A list of keys whose bytes lie back to back in one buffer, for indexes that only ever add keys or drop
// them all: adding a key allocates nothing once the buffer has room, and the keys take no more memory
// than their bytes and one end offset each.
class key_list {
  public:
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    std::string_view operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(begin, ends_[i] - begin);
    }

    void push_back(std::string_view key) {
        fetch_append_room(bytes_, ends_);
        bytes_.append(key);
        ends_.push_back(bytes_.size());
    }

    size_t byte_count() const { return bytes_.size(); }

    // Room for this many keys and key bytes in all.
    void reserve(size_t keys, size_t bytes) {
        ends_.reserve(keys);
        bytes_.reserve(bytes);
    }

    void clear() {
        ends_.clear();
        bytes_.clear();
    }

  private:
    std::vector<size_t> ends_; // end of key i in bytes_
    std::string bytes_;
};

} // namespace vuro

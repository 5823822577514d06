#include "retained/store/key_buffers.h"

#include "foundation/format.h"

namespace vuro {

// A deque keeps the lent buffers in place when a nested call adds one.
std::string& key_buffers::take() {
    if (in_use_ == buffers_.size()) {
        buffers_.emplace_back();
    }
    std::string& buffer = buffers_[in_use_++];
    buffer.clear();
    return buffer;
}

key_buffers::lent::lent(key_buffers& pool, std::string_view kind, std::string_view id, int32_t number)
    : pool_(pool), key_(pool.take()) {
    append_identity_key(key_, kind, id, number);
}

} // namespace vuro

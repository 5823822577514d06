#include "retained/admission/identity_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vuro {

namespace {

// Large payloads pass through the thread's buffer too; it is not kept with room for them afterwards.
constexpr size_t kept_buffer_bytes = 65536;

// Taken by a builder while it writes, so that a second builder alive at the same time starts from an
// empty buffer of its own instead of sharing it.
thread_local std::string kept_buffer;

} // namespace

identity_list::builder::builder(size_t entries) : buffer_(std::move(kept_buffer)) {
    buffer_.clear();
    ends_.reserve(entries);
}

identity_list::builder::~builder() {
    if (buffer_.capacity() <= kept_buffer_bytes) {
        kept_buffer = std::move(buffer_);
    }
}

identity_list identity_list::builder::finish() {
    identity_list list;
    list.count_ = ends_.size();
    if (list.count_ > 0) {
        constexpr size_t word = sizeof(uint64_t);
        list.block_ =
            std::make_unique_for_overwrite<uint64_t[]>(list.count_ + (buffer_.size() + word - 1) / word);
        std::copy(ends_.begin(), ends_.end(), list.block_.get());
        std::memcpy(list.block_.get() + list.count_, buffer_.data(), buffer_.size());
    }
    ends_.clear();
    buffer_.clear();
    return list;
}

} // namespace vuro

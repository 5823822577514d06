#pragma once

#include "retained/records/canonical_identity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// A list of canonical identity strings kept back to back in one block, behind the list of where each
// ends, so that a prepared handle's fingerprints cost one allocation per list instead of one per
// identity, and an empty list none.
class identity_list {
  public:
    // Writes a list's identities into a buffer kept for the thread, whose room carries over from list
    // to list, and gives the list its own buffer at the exact size, allocated once: the lists hold no
    // room planned for wider fields and leave no outgrown buffers behind.
    class builder {
      public:
        // Room for the given number of identities.
        explicit builder(size_t entries);
        builder(const builder&) = delete;
        builder& operator=(const builder&) = delete;
        ~builder();

        // Appends the identity of record.
        template <typename Record> void add(const Record& record) {
            append_identity(buffer_, record);
            ends_.push_back(buffer_.size());
        }

        // The list of the identities added.
        identity_list finish();

      private:
        std::string buffer_;
        std::vector<size_t> ends_;
    };

    size_t size() const { return count_; }
    std::string_view operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : block_[i - 1];
        return {reinterpret_cast<const char*>(block_.get() + count_) + begin, block_[i] - begin};
    }

  private:
    // The end of each identity in the text, then the text.
    std::unique_ptr<uint64_t[]> block_;
    size_t count_ = 0;
};

// A view of count consecutive identities of a list, from its identity first on; the list must outlive
// the view.
class identity_span {
  public:
    identity_span(const identity_list& list, size_t first, size_t count)
        : list_(&list), first_(first), count_(count) {}

    size_t size() const { return count_; }
    std::string_view operator[](size_t i) const { return (*list_)[first_ + i]; }

  private:
    const identity_list* list_;
    size_t first_;
    size_t count_;
};

// Whether record's identity is the given text; scratch is a buffer the caller reuses between calls.
template <typename Record>
bool has_identity(const Record& record, std::string_view identity, std::string& scratch) {
    return identity_in(scratch, record) == identity;
}

} // namespace vuro

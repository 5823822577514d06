#pragma once

#include "retained/records/canonical_identity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// A list of canonical identity strings kept back to back in one buffer, so that a prepared handle's
// fingerprints cost two allocations per list instead of one per identity.
class identity_list {
  public:
    // Room for the given number of identities, without a reallocation per identity.
    void reserve(size_t entries);

    // Appends the identity of record.
    template <typename Record> void add(const Record& record) {
        append_identity(bytes_, record);
        close_entry();
    }

    // Appends an identity already written.
    void add_text(std::string_view identity);

    size_t size() const { return ends_.size(); }
    std::string_view operator[](size_t i) const;

  private:
    void close_entry();

    std::string bytes_;
    std::vector<size_t> ends_;
};

// Whether record's identity is the given text; scratch is a buffer the caller reuses between calls.
template <typename Record>
bool has_identity(const Record& record, std::string_view identity, std::string& scratch) {
    return identity_in(scratch, record) == identity;
}

} // namespace vuro

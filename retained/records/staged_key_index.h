#pragma once

#include "retained/records/fingerprint_filter.h"
#include "retained/records/id_index.h"
#include "retained/records/key_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// A chained index from keys to int32 values with the buckets, chains, answers and probe counts of an
// id_index of the same bucket count, without the slot table and chain ordinals an id_index keeps to
// find a key without walking its chain: for the resource keys a candidate batch stages, which nothing
// but the batch reads and which are all dropped together.
class staged_key_index {
  public:
    // A bucket count below 1 is raised to 1.
    explicit staged_key_index(int32_t bucket_count);

    int32_t bucket_count() const { return bucket_count_; }

    // Room for this many nodes and key bytes in all.
    void reserve(size_t nodes, size_t key_bytes);

    // The value stored for key, or -1, adding the chain nodes a walk from the chain's head visits to
    // probes: up to the key's node, or the whole chain when the key is absent. A key hashed for
    // another bucket count is hashed again.
    int32_t find_key(const id_index::hashed_key& key, int64_t& probes) const;

    // Overwrites the value of key's node, or adds the key at the head of its chain. Counts nothing.
    void assign_key(const id_index::hashed_key& key, int32_t value);

  private:
    // The node holding key and the nodes visited to reach it; -1 and the chain's length when absent.
    struct located {
        int32_t node;
        int64_t walked;
    };
    bool hashed_here(const id_index::hashed_key& key) const;
    located locate(const id_index::hashed_key& key) const;
    void rebuild_filter(size_t nodes);

    int32_t bucket_count_;
    std::vector<int32_t> heads_;
    std::vector<int32_t> chain_lengths_;
    std::vector<int32_t> next_;
    std::vector<int32_t> values_;
    std::vector<uint32_t> fingerprints_;
    key_list keys_;
    // Sized for at least eight bits per node.
    fingerprint_filter filter_;
};

} // namespace vuro

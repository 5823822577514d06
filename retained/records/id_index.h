#pragma once

#include "retained/records/fingerprint_filter.h"
#include "retained/records/key_list.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vuro {

// The bucket of a key in an index of bucket_count buckets: h starts at 17 and takes, for each byte,
// h = (h * 33 + code(byte)) mod bucket_count, where code is 1 + the byte's position in
// "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-:/@" and 71 for any other byte.
// The result is always a valid bucket: a bucket count below 1 counts as 1, and the empty key's
// start value 17 is reduced too.
int32_t hash_index_key(std::string_view key, int32_t bucket_count);

// A chained hash index from key strings to int32 values with a fixed number of buckets. Nodes are
// numbered in insertion order and never removed or moved; each chain runs from its newest node to its
// oldest. Lookups through find_key count the chain nodes they visit.
//
// The fields are open for reading; nodes are added and changed only through assign_key and clear.
struct id_index {
    // A bucket count below 1 is raised to 1.
    explicit id_index(int32_t bucket_count);

    int32_t bucket_count = 1;
    std::vector<int32_t> heads;  // first node of each bucket's chain, -1 = empty
    key_list keys;               // key of node i
    std::vector<int32_t> values; // value of node i
    std::vector<int32_t> next;   // next node of node i's chain, -1 = end
    int64_t probes = 0;          // nodes visited by find_key since construction (or as copied)

    int32_t compute_bucket(std::string_view key) const;

    // A key with its bucket and fingerprint for one bucket count, so that every index of that bucket
    // count finds it without hashing it again; an index of another bucket count hashes the key itself.
    // Valid while the key's bytes are.
    struct hashed_key {
        std::string_view key;
        int32_t bucket_count = 0;
        int32_t bucket = 0;
        uint32_t fingerprint = 0;
    };
    hashed_key hash(std::string_view key) const;
    // The same for an index of bucket_count buckets (a count below 1 counting as 1).
    static hashed_key hash(std::string_view key, int32_t bucket_count);

    // The value stored for key, or -1. Adds the visited chain nodes to probes.
    int32_t find_key(std::string_view key);

    // Inserts key with value at the head of its chain, or overwrites the value of the existing node.
    // Does not count probes.
    void assign_key(std::string_view key, int32_t value);

    // find_key, then assign_key(key, value) when the key was absent, with one hash and one lookup; the
    // probes counted are find_key's. Returns what find_key returns.
    int32_t find_or_add(std::string_view key, int32_t value);

    // The same, adding the chain nodes walked to visited (which may be this index's own probes).
    void assign_key(std::string_view key, int32_t value, int64_t& visited);

    // The node holding key, or -1, adding the visited chain nodes to visited; for callers that count
    // lookups somewhere other than probes. An index whose lists were emptied or moved from finds
    // nothing.
    int32_t find_node(std::string_view key, int64_t& visited) const;

    // find_key and find_node for a key hashed beforehand.
    int32_t find_key(const hashed_key& key);
    int32_t find_node(const hashed_key& key, int64_t& visited) const;

    // Room for this many nodes in all, so that adding them reallocates nothing.
    void reserve(size_t nodes);

    // Lookups walk the chains from then on, behind the bit filter, instead of keeping the slot table:
    // for an index whose lookups mostly miss or find recently added keys near the head of their chain,
    // where a walk is short and adding a key should not write a slot at random. Answers and probe
    // counts are the same either way.
    void walk_chains_for_lookups();

    // Removes every key; the bucket count and probes stay.
    void clear();

    // Number of nodes and the probe counter, clamped to the int32 range.
    int32_t node_count() const;
    int32_t get_probes() const;

  private:
    struct located {
        size_t bucket;
        int32_t node; // -1 when the key is absent
        int64_t walked;
        uint32_t fingerprint;
    };

    located locate(std::string_view key) const;
    located locate(const hashed_key& key) const;
    located locate_by_slot(std::string_view key, size_t bucket, uint32_t fingerprint) const;
    located walk_chain(std::string_view key, size_t bucket, uint32_t fingerprint, size_t oldest = 0) const;
    located locate_by_chain(std::string_view key, size_t bucket, uint32_t fingerprint) const;
    bool side_tables_in_step() const;
    void add_node(std::string_view key, int32_t value, const located& absent);
    void link_side_tables(size_t node, size_t bucket);
    void rebuild_slots(size_t slot_count, size_t entered);
    void add_slot(size_t node);
    size_t unslotted_limit() const;
    void enter_unslotted();
    void rebuild_filter(size_t slot_count, size_t entered);
    size_t filter_slot_count() const;
    bool may_hold(uint32_t fingerprint) const;
    bool lists_consistent() const;
    void restore_lists();

    // A fingerprint of each node's key, compared before the key itself so that a chain walk mostly
    // stays in two small arrays instead of reaching every key's bytes.
    std::vector<uint32_t> fingerprints_;

    // Side tables that find a node without walking its chain and still count the walk: the chain
    // length of each bucket, the length of its node's chain when each node was added, and an
    // open-addressed table of nodes by fingerprint, which holds the fingerprints too so that a probe
    // past other keys reads nothing else, and a bit filter of the fingerprints in use, which turns most
    // absent keys away before the slot table. Lookups use them while they are in step with the lists,
    // and walk the chains otherwise.
    struct index_slot {
        uint32_t fingerprint = 0;
        int32_t node = -1; // -1 = empty
    };
    std::vector<int32_t> chain_lengths_;
    std::vector<int32_t> ordinals_;
    std::vector<index_slot> slots_;
    fingerprint_filter filter_;
    size_t slotted_ = 0; // nodes below this number have their slots; the others lead their chains
    bool keeps_slots_ = true;
};

} // namespace vuro

#include "retained/records/id_index.h"

#include "retained/records/fetch_ahead.h"
#include "retained/records/saturating.h"

#include <algorithm>
#include <array>
#include <bit>

namespace vuro {

namespace {

constexpr std::string_view key_alphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-:/@";
constexpr uint32_t other_byte_code = 71;

constexpr std::array<uint8_t, 256> make_code_table() {
    std::array<uint8_t, 256> table{};
    for (auto& code : table) {
        code = other_byte_code;
    }
    for (size_t i = 0; i < key_alphabet.size(); ++i) {
        table[static_cast<unsigned char>(key_alphabet[i])] = static_cast<uint8_t>(i + 1);
    }
    return table;
}

constexpr std::array<uint8_t, 256> code_table = make_code_table();

struct key_hash {
    int32_t bucket;
    uint32_t fingerprint;
};

// The hash steps run in 64 bits so that any bucket count is safe; h stays below the bucket count, so
// the result is the one of the 32-bit formula wherever that does not overflow. The start value 17 is
// reduced as well: without that the empty key would land in bucket 17 of an index of 17 buckets or
// fewer, past its end. For every other key the first step's remainder is the same either way.
// The fingerprint (FNV-1a) is computed in the same pass.
template <typename Reduce> key_hash hash_with(std::string_view key, Reduce reduce) {
    uint64_t h = reduce(17);
    uint32_t fingerprint = 2166136261u;
    for (const char byte : key) {
        const auto value = static_cast<unsigned char>(byte);
        h = reduce(h * 33 + code_table[value]);
        fingerprint = (fingerprint ^ value) * 16777619u;
    }
    return {static_cast<int32_t>(h), fingerprint};
}

// For a power-of-two bucket count: a power of two divides 2^64, so wrapping 64-bit steps reduced once
// at the end leave the same remainder as reducing after every step. The bits above the bucket tell the
// keys of one chain apart, so the fingerprint is taken from the whole wrapped value instead of a second
// pass.
key_hash hash_with_mask(std::string_view key, uint64_t mask) {
    uint64_t h = 17;
    // Two steps at a time, h * 33^2 + (code * 33 + next code), which is the same wrapped value with
    // half as long a chain of dependent multiplications.
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    size_t i = 0;
    for (; i + 1 < key.size(); i += 2) {
        h = h * (33 * 33) + (uint64_t{code_table[bytes[i]]} * 33 + code_table[bytes[i + 1]]);
    }
    if (i < key.size()) {
        h = h * 33 + code_table[bytes[i]];
    }
    return {static_cast<int32_t>(h & mask), static_cast<uint32_t>((h * 0x9E3779B97F4A7C15ull) >> 32)};
}

// The smallest power of two of slots that holds the nodes at most three quarters full.
size_t slot_count_for(size_t nodes) {
    return std::bit_ceil(std::max<size_t>(16, nodes + nodes / 3 + 1));
}

bool over_full(size_t nodes, size_t slots) {
    return 4 * nodes > 3 * slots;
}

key_hash hash_key(std::string_view key, int32_t bucket_count) {
    const uint64_t n = bucket_count < 1 ? 1 : static_cast<uint64_t>(bucket_count);
    if ((n & (n - 1)) == 0) {
        return hash_with_mask(key, n - 1);
    }
    constexpr uint64_t largest_for_32_bits = (UINT32_MAX - 71) / 33;
    if (n <= largest_for_32_bits) {
        // Values stay at most 33 * (n - 1) + 71 < 2^32: a 32-bit division gives the same remainder.
        const uint32_t n32 = static_cast<uint32_t>(n);
        return hash_with(key,
                         [n32](uint64_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v) % n32); });
    }
    return hash_with(key, [n](uint64_t v) { return v % n; });
}

} // namespace

int32_t hash_index_key(std::string_view key, int32_t bucket_count) {
    return hash_key(key, bucket_count).bucket;
}

id_index::id_index(int32_t requested_bucket_count)
    : bucket_count(requested_bucket_count < 1 ? 1 : requested_bucket_count),
      heads(static_cast<size_t>(bucket_count), -1), chain_lengths_(static_cast<size_t>(bucket_count), 0) {}

int32_t id_index::compute_bucket(std::string_view key) const {
    return hash_index_key(key, bucket_count);
}

id_index::hashed_key id_index::hash(std::string_view key) const {
    return hash(key, bucket_count);
}

id_index::hashed_key id_index::hash(std::string_view key, int32_t bucket_count) {
    const int32_t buckets = bucket_count < 1 ? 1 : bucket_count;
    const key_hash hashed = hash_key(key, buckets);
    return {key, buckets, hashed.bucket, hashed.fingerprint};
}

id_index::located id_index::locate(std::string_view key) const {
    return locate(hash(key));
}

id_index::located id_index::locate(const hashed_key& hashed) const {
    if (hashed.bucket_count != bucket_count) {
        // hash() raises a count below 1 to 1, so compare against what it would give.
        const int32_t buckets = bucket_count < 1 ? 1 : bucket_count;
        if (hashed.bucket_count != buckets) {
            return locate(hash(hashed.key, buckets));
        }
    }
    const std::string_view key = hashed.key;
    const size_t bucket = static_cast<size_t>(hashed.bucket);
    if (bucket >= heads.size()) {
        return {bucket, -1, 0, hashed.fingerprint};
    }
    if (side_tables_in_step()) {
        return keeps_slots_ ? locate_by_slot(key, bucket, hashed.fingerprint)
                            : locate_by_chain(key, bucket, hashed.fingerprint);
    }
    return walk_chain(key, bucket, hashed.fingerprint);
}

// Node numbers are checked against the lists, so an emptied index reads nothing outside them. The walk
// stops at the first node numbered below oldest.
id_index::located id_index::walk_chain(std::string_view key, size_t bucket, uint32_t fingerprint,
                                       size_t oldest) const {
    const size_t nodes = std::min({keys.size(), values.size(), next.size(), fingerprints_.size()});
    int64_t walked = 0;
    for (int32_t node = heads[bucket];
         node >= 0 && static_cast<size_t>(node) < nodes && static_cast<size_t>(node) >= oldest;
         node = next[static_cast<size_t>(node)]) {
        ++walked;
        if (fingerprints_[static_cast<size_t>(node)] == fingerprint &&
            keys[static_cast<size_t>(node)] == key) {
            return {bucket, node, walked, fingerprint};
        }
    }
    return {bucket, -1, walked, fingerprint};
}

// A key the filter turns away is absent, and the walk would have visited the whole chain.
id_index::located id_index::locate_by_chain(std::string_view key, size_t bucket, uint32_t fingerprint) const {
    if (!may_hold(fingerprint)) {
        return {bucket, -1, chain_lengths_[bucket], fingerprint};
    }
    return walk_chain(key, bucket, fingerprint);
}

// The chain walk's answer without the walk: the node comes from the slot table, and the nodes the walk
// would visit are those added to the bucket after it, and itself; all of them when the key is absent.
id_index::located id_index::locate_by_slot(std::string_view key, size_t bucket, uint32_t fingerprint) const {
    const int64_t chain = chain_lengths_[bucket];
    if (!may_hold(fingerprint)) {
        return {bucket, -1, chain, fingerprint};
    }
    // Nodes not yet entered in the slot table are the newest, so they lead their chains.
    if (const located waiting = walk_chain(key, bucket, fingerprint, slotted_); waiting.node >= 0) {
        return waiting;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t slot = fingerprint & mask;; slot = (slot + 1) & mask) {
        const index_slot& entry = slots_[slot];
        if (entry.node < 0) {
            return {bucket, -1, chain, fingerprint};
        }
        const size_t n = static_cast<size_t>(entry.node);
        if (entry.fingerprint == fingerprint && keys[n] == key) {
            return {bucket, entry.node, chain - ordinals_[n], fingerprint};
        }
    }
}

bool id_index::may_hold(uint32_t fingerprint) const {
    return filter_.may_hold(fingerprint);
}

bool id_index::side_tables_in_step() const {
    const size_t nodes = keys.size();
    return heads.size() == static_cast<size_t>(bucket_count) && chain_lengths_.size() == heads.size() &&
           values.size() == nodes && next.size() == nodes && fingerprints_.size() == nodes &&
           ordinals_.size() == nodes && (!keeps_slots_ || (slots_.size() > nodes && slotted_ <= nodes)) &&
           !filter_.empty();
}

int32_t id_index::find_node(std::string_view key, int64_t& visited) const {
    return find_node(hash(key), visited);
}

int32_t id_index::find_key(std::string_view key) {
    return find_key(hash(key));
}

int32_t id_index::find_node(const hashed_key& key, int64_t& visited) const {
    const located found = locate(key);
    visited = saturating_add(visited, found.walked);
    return found.node;
}

int32_t id_index::find_key(const hashed_key& key) {
    const int32_t node = find_node(key, probes);
    return node < 0 ? -1 : values[static_cast<size_t>(node)];
}

void id_index::assign_key(std::string_view key, int32_t value) {
    int64_t uncounted = 0;
    assign_key(key, value, uncounted);
}

void id_index::assign_key(std::string_view key, int32_t value, int64_t& visited) {
    restore_lists();
    const located found = locate(key);
    visited = saturating_add(visited, found.walked);
    if (found.node >= 0) {
        values[static_cast<size_t>(found.node)] = value;
        return;
    }
    add_node(key, value, found);
}

int32_t id_index::find_or_add(std::string_view key, int32_t value) {
    const located found = locate(key);
    probes = saturating_add(probes, found.walked);
    if (found.node >= 0) {
        return values[static_cast<size_t>(found.node)];
    }
    if (lists_consistent()) {
        add_node(key, value, found);
    } else {
        assign_key(key, value);
    }
    return -1;
}

// A new node at the head of the chain that locate found the key missing from.
void id_index::add_node(std::string_view key, int32_t value, const located& absent) {
    const int32_t node = static_cast<int32_t>(keys.size());
    fetch_append_room(values, next, fingerprints_, ordinals_);
    keys.push_back(key);
    values.push_back(value);
    next.push_back(heads[absent.bucket]);
    fingerprints_.push_back(absent.fingerprint);
    heads[absent.bucket] = node;
    link_side_tables(static_cast<size_t>(node), absent.bucket);
}

// Records the node's place in its chain and enters it in the filter; the slot table doubles before it
// is more than three quarters full. The node gets its slot later, with the nodes added after it: a slot
// written at once is mostly a cache miss of its own, while many slots written together, each fetched
// ahead, overlap their misses. Until then lookups find it near the head of its chain.
void id_index::link_side_tables(size_t node, size_t bucket) {
    ordinals_.push_back(chain_lengths_[bucket]);
    chain_lengths_[bucket] += 1;
    if (keeps_slots_) {
        if (slots_.empty() || over_full(keys.size(), slots_.size())) {
            rebuild_slots(std::max(slot_count_for(keys.size()), 2 * slots_.size()), node);
        }
    } else if (filter_.empty() || over_full(keys.size(), filter_slot_count())) {
        rebuild_filter(std::max(slot_count_for(keys.size()), 2 * filter_slot_count()), node);
    }
    filter_.add(fingerprints_[node]);
    if (keeps_slots_ && keys.size() - slotted_ >= unslotted_limit()) {
        enter_unslotted();
    }
}

// Bounds the nodes a lookup walks before the slot table: about four per chain, and no more than a
// quarter of the slots, so that entering them stays a small part of the table.
size_t id_index::unslotted_limit() const {
    return std::max<size_t>(16, std::min(4 * heads.size(), slots_.size() / 4));
}

void id_index::enter_unslotted() {
    constexpr size_t fetch_ahead = 8;
    const size_t nodes = keys.size();
    const size_t mask = slots_.size() - 1;
    for (size_t n = slotted_; n < nodes; ++n) {
        if (n + fetch_ahead < nodes) {
            __builtin_prefetch(&slots_[fingerprints_[n + fetch_ahead] & mask], 1);
        }
        add_slot(n);
    }
    slotted_ = nodes;
}

// Gives the slot table and the filter the given number of slots and enters nodes 0 to entered - 1:
// those the table held before (when it held any), then the ones still waiting for a slot.
void id_index::rebuild_slots(size_t slot_count, size_t entered) {
    std::vector<index_slot> previous(slot_count, index_slot{});
    previous.swap(slots_);
    rebuild_filter(slot_count, entered);
    size_t first_unentered = 0;
    if (!previous.empty()) {
        // In the order of the previous table, a node's new slot lies near its old one or its old one
        // plus the old size: the table is written front to back instead of at random.
        for (const index_slot& entry : previous) {
            if (entry.node >= 0 && static_cast<size_t>(entry.node) < entered) {
                add_slot(static_cast<size_t>(entry.node));
            }
        }
        first_unentered = std::min(slotted_, entered);
    }
    for (size_t n = first_unentered; n < entered; ++n) {
        add_slot(n);
    }
    slotted_ = entered;
}

void id_index::add_slot(size_t node) {
    const uint32_t fingerprint = fingerprints_[node];
    const size_t mask = slots_.size() - 1;
    size_t slot = fingerprint & mask;
    while (slots_[slot].node >= 0) {
        slot = (slot + 1) & mask;
    }
    slots_[slot] = {fingerprint, static_cast<int32_t>(node)};
}

// The filter of a slot table of slot_count slots, holding nodes 0 to entered - 1. Eight filter bits per
// slot, more than ten per node: a lookup of an absent key mostly ends at a bit in a table small enough
// to stay in the cache, not at a slot in a large one.
void id_index::rebuild_filter(size_t slot_count, size_t entered) {
    filter_.reset(slot_count * 8 / 64);
    for (size_t n = 0; n < entered; ++n) {
        filter_.add(fingerprints_[n]);
    }
}

size_t id_index::filter_slot_count() const {
    return filter_.bits() / 8;
}

void id_index::walk_chains_for_lookups() {
    if (!keeps_slots_) {
        return;
    }
    keeps_slots_ = false;
    std::vector<index_slot>().swap(slots_);
    slotted_ = 0;
    if (lists_consistent()) {
        rebuild_filter(slot_count_for(keys.size()), keys.size());
    } else {
        filter_.clear();
    }
}

void id_index::reserve(size_t nodes) {
    // The new keys' bytes are taken to be as long as the keys held so far, on average.
    const size_t held = keys.size();
    const size_t average_bytes = held == 0 ? 0 : (keys.byte_count() + held - 1) / held;
    keys.reserve(nodes, keys.byte_count() + (nodes > held ? nodes - held : 0) * average_bytes);
    values.reserve(nodes);
    next.reserve(nodes);
    fingerprints_.reserve(nodes);
    ordinals_.reserve(nodes);
    if (!lists_consistent()) {
        return;
    }
    if (keeps_slots_ && slot_count_for(nodes) > slots_.size()) {
        rebuild_slots(slot_count_for(nodes), keys.size());
    }
    if (!keeps_slots_ && slot_count_for(nodes) > filter_slot_count()) {
        rebuild_filter(slot_count_for(nodes), keys.size());
    }
}

void id_index::clear() {
    if (bucket_count < 1) {
        bucket_count = 1;
    }
    heads.assign(static_cast<size_t>(bucket_count), -1);
    keys.clear();
    values.clear();
    next.clear();
    fingerprints_.clear();
    chain_lengths_.assign(static_cast<size_t>(bucket_count), 0);
    ordinals_.clear();
    slots_.clear();
    filter_.clear();
    slotted_ = 0;
}

int32_t id_index::node_count() const {
    return count_sizes_saturated({keys.size()});
}

int32_t id_index::get_probes() const {
    return saturate_to_int32(probes);
}

bool id_index::lists_consistent() const {
    if (bucket_count < 1 || heads.size() != static_cast<size_t>(bucket_count) ||
        values.size() != keys.size() || next.size() != keys.size() || fingerprints_.size() != keys.size() ||
        chain_lengths_.size() != heads.size() || ordinals_.size() != keys.size()) {
        return false;
    }
    if (!keys.empty()) {
        return true;
    }
    return std::all_of(heads.begin(), heads.end(), [](int32_t head) { return head == -1; });
}

// An index whose lists were emptied or moved from gets consistent chains back before a key is added:
// every remaining node is relinked in insertion order, which rebuilds the newest-first chains it had.
void id_index::restore_lists() {
    if (lists_consistent()) {
        return;
    }
    if (bucket_count < 1) {
        bucket_count = 1;
    }
    heads.assign(static_cast<size_t>(bucket_count), -1);
    chain_lengths_.assign(static_cast<size_t>(bucket_count), 0);
    ordinals_.clear();
    const size_t nodes = keys.size();
    values.resize(nodes, -1);
    next.resize(nodes);
    fingerprints_.resize(nodes);
    for (size_t node = 0; node < nodes; ++node) {
        const key_hash hash = hash_key(keys[node], bucket_count);
        const size_t bucket = static_cast<size_t>(hash.bucket);
        next[node] = heads[bucket];
        fingerprints_[node] = hash.fingerprint;
        heads[bucket] = static_cast<int32_t>(node);
    }
    for (size_t node = 0; node < nodes; ++node) {
        const size_t bucket = static_cast<size_t>(hash_key(keys[node], bucket_count).bucket);
        ordinals_.push_back(chain_lengths_[bucket]);
        chain_lengths_[bucket] += 1;
    }
    slots_.clear();
    if (keeps_slots_) {
        rebuild_slots(slot_count_for(nodes), nodes);
    } else {
        rebuild_filter(slot_count_for(nodes), nodes);
    }
}

} // namespace vuro

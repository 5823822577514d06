/*
 * Implements a chained hash index for staged keys. locate takes a key's bucket, or rehashes it for
 * this bucket count, screens its fingerprint with the filter, then walks the bucket's chain.
 * find_key and assign_key both go through locate. next_, values_, fingerprints_ and keys_ are
 * parallel arrays indexed by one node number. The filter is rebuilt from fingerprints_ whenever
 * the node count outgrows it, and each new fingerprint is added, so stored keys are not screened
 * out.
 */
#include "retained/records/staged_key_index.h"

#include "retained/records/fetch_ahead.h"
#include "retained/records/saturating.h"

#include <algorithm>
#include <bit>

namespace vuro {

namespace {

// Words of filter for at least eight bits per node, a power of two of them.
size_t filter_words_for(size_t nodes) {
    // 100 nodes give 800 / 64 + 1 = 13 words, rounded up to 16 (1024 bits); 0 nodes give 1 word.
    return std::bit_ceil(std::max<size_t>(1, nodes * 8 / 64 + 1));
}

} // namespace

staged_key_index::staged_key_index(int32_t bucket_count)
    : bucket_count_(bucket_count < 1 ? 1 : bucket_count), heads_(static_cast<size_t>(bucket_count_), -1),
      chain_lengths_(static_cast<size_t>(bucket_count_), 0) {
    filter_.reset(filter_words_for(0));
}

void staged_key_index::reserve(size_t nodes, size_t key_bytes) {
    next_.reserve(nodes);
    values_.reserve(nodes);
    fingerprints_.reserve(nodes);
    keys_.reserve(nodes, key_bytes);
    // The filter only grows here; bits() / 64 is its current word count, so a smaller request
    // keeps it.
    if (filter_words_for(nodes) > filter_.bits() / 64) {
        rebuild_filter(nodes);
    }
}

void staged_key_index::rebuild_filter(size_t nodes) {
    filter_.reset(filter_words_for(nodes));
    // Reset drops the old bits, so every stored fingerprint is added again.
    for (const uint32_t fingerprint : fingerprints_) {
        filter_.add(fingerprint);
    }
}

// A hashed key's fields are open, so its bucket is trusted only when it lies within this index.
bool staged_key_index::hashed_here(const id_index::hashed_key& key) const {
    return key.bucket_count == bucket_count_ && key.bucket >= 0 && key.bucket < bucket_count_;
}

staged_key_index::located staged_key_index::locate(const id_index::hashed_key& key) const {
    if (!hashed_here(key)) {
        return locate(id_index::hash(key.key, bucket_count_));
    }
    const size_t bucket = static_cast<size_t>(key.bucket);
    // A filter miss proves absence without walking, yet reports the chain's length so the probe
    // count equals that of a walk that found nothing.
    if (!filter_.may_hold(key.fingerprint)) {
        return {-1, chain_lengths_[bucket]};
    }
    int64_t walked = 0;
    // New nodes are pushed at the head, so recently added keys are reached first.
    for (int32_t node = heads_[bucket]; node >= 0; node = next_[static_cast<size_t>(node)]) {
        ++walked;
        const size_t n = static_cast<size_t>(node);
        // The fingerprint check rejects most non-matching nodes before any key bytes are compared.
        if (fingerprints_[n] == key.fingerprint && keys_[n] == key.key) {
            return {node, walked};
        }
    }
    return {-1, walked};
}

int32_t staged_key_index::find_key(const id_index::hashed_key& key, int64_t& probes) const {
    const located found = locate(key);
    // Saturating, so many walks added to one counter stop at the int64 maximum instead of
    // wrapping.
    probes = saturating_add(probes, found.walked);
    return found.node < 0 ? -1 : values_[static_cast<size_t>(found.node)];
}

void staged_key_index::assign_key(const id_index::hashed_key& key, int32_t value) {
    if (!hashed_here(key)) {
        assign_key(id_index::hash(key.key, bucket_count_), value);
        return;
    }
    const located found = locate(key);
    if (found.node >= 0) {
        values_[static_cast<size_t>(found.node)] = value;
        return;
    }
    const size_t bucket = static_cast<size_t>(key.bucket);
    // The new node's number is the current count, since all four arrays grow together.
    const int32_t node = static_cast<int32_t>(values_.size());
    fetch_append_room(values_, fingerprints_, next_);
    keys_.push_back(key.key);
    values_.push_back(value);
    fingerprints_.push_back(key.fingerprint);
    // The old head becomes this node's successor; chain_lengths_ keeps the count that a filter
    // miss reports.
    next_.push_back(heads_[bucket]);
    heads_[bucket] = node;
    chain_lengths_[bucket] += 1;
    // Rebuilds when nodes exceed 3/32 of the filter's bits: with 1024 bits, the 97th node (388 >
    // 384) rebuilds for 194 nodes, which gives 194 * 8 / 64 + 1 = 25, rounded up to 32 words.
    if (4 * values_.size() > 3 * filter_.bits() / 8) {
        rebuild_filter(2 * values_.size());
    }
    filter_.add(key.fingerprint);
}

} // namespace vuro

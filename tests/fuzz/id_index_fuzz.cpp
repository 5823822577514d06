// id_index, staged_key_index and key_list against plain models. Two id_index slots run a sequence of
// lookups, assignments, find-or-adds, reserves, switches to chain walks, clears, copies, moves and
// lists emptied or moved out by hand; after every step their answers, nodes, chains and probe counters
// must be those of a chained hash with the documented hash, newest-first chains and probe counting. A
// staged_key_index runs beside an id_index of its bucket count, and a key_list beside a vector of
// strings.

#include "records_fuzz_input.h"

#include "retained/records/id_index.h"
#include "retained/records/key_list.h"
#include "retained/records/staged_key_index.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vuro::records_fuzz {
namespace {

constexpr std::string_view hash_alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-:/@";

// The documented hash, literally: h starts at 17 and takes h = (h * 33 + code) mod n per byte, with the
// start value reduced too; a count below 1 counts as 1.
int32_t reference_hash(std::string_view key, int32_t bucket_count) {
    const uint64_t n = bucket_count < 1 ? 1 : static_cast<uint64_t>(bucket_count);
    uint64_t h = 17 % n;
    for (const char byte : key) {
        const size_t at = hash_alphabet.find(byte);
        const uint64_t code = at == std::string_view::npos ? 71 : at + 1;
        h = (h * 33 + code) % n;
    }
    return static_cast<int32_t>(h);
}

int64_t add_saturated(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// A plain chained hash. It mirrors the open lists of an id_index, including lists emptied or moved out
// by hand: such an index finds nothing and counts nothing until a key is assigned, which relinks the
// keys that remain (a missing value reads -1).
struct model_index {
    int32_t bucket_count = 1;
    std::vector<std::string> keys;
    std::vector<int32_t> buckets; // bucket of each key
    std::vector<int32_t> values;
    size_t next_size = 0;
    bool heads_whole = true; // heads holds bucket_count entries
    size_t private_nodes = 0;
    int64_t probes = 0;

    explicit model_index(int32_t count) : bucket_count(count < 1 ? 1 : count) {}

    bool consistent() const {
        return heads_whole && values.size() == keys.size() && next_size == keys.size() &&
               private_nodes == keys.size();
    }

    int32_t bucket(std::string_view key) const { return reference_hash(key, bucket_count); }

    // The node holding key and the chain nodes a walk from the head visits.
    std::pair<int32_t, int64_t> locate(std::string_view key) const {
        if (!consistent()) {
            return {-1, 0};
        }
        const int32_t b = bucket(key);
        int64_t walked = 0;
        for (size_t n = keys.size(); n-- > 0;) {
            if (buckets[n] != b) {
                continue;
            }
            ++walked;
            if (keys[n] == key) {
                return {static_cast<int32_t>(n), walked};
            }
        }
        return {-1, walked};
    }

    void restore() {
        if (consistent()) {
            return;
        }
        values.resize(keys.size(), -1);
        next_size = keys.size();
        heads_whole = true;
        private_nodes = keys.size();
    }

    void add(std::string_view key, int32_t value) {
        keys.emplace_back(key);
        buckets.push_back(bucket(key));
        values.push_back(value);
        next_size += 1;
        private_nodes += 1;
    }

    int32_t find_key(std::string_view key) {
        const auto [node, walked] = locate(key);
        probes = add_saturated(probes, walked);
        return node < 0 ? -1 : values[static_cast<size_t>(node)];
    }

    int32_t find_node(std::string_view key, int64_t& visited) const {
        const auto [node, walked] = locate(key);
        visited = add_saturated(visited, walked);
        return node;
    }

    void assign_key(std::string_view key, int32_t value, int64_t& visited) {
        restore();
        const auto [node, walked] = locate(key);
        visited = add_saturated(visited, walked);
        if (node >= 0) {
            values[static_cast<size_t>(node)] = value;
        } else {
            add(key, value);
        }
    }

    void assign_key(std::string_view key, int32_t value) {
        int64_t uncounted = 0;
        assign_key(key, value, uncounted);
    }

    int32_t find_or_add(std::string_view key, int32_t value) {
        const auto [node, walked] = locate(key);
        probes = add_saturated(probes, walked);
        if (node >= 0) {
            return values[static_cast<size_t>(node)];
        }
        assign_key(key, value);
        return -1;
    }

    void clear() {
        keys.clear();
        buckets.clear();
        values.clear();
        next_size = 0;
        heads_whole = true;
        private_nodes = 0;
    }

    // What a move leaves behind: every list empty, the two integers kept.
    void moved_from() {
        keys.clear();
        buckets.clear();
        values.clear();
        next_size = 0;
        heads_whole = false;
        private_nodes = 0;
    }
};

// The open lists of the index are those of the model; a consistent index has the model's chains.
void check_index(const id_index& index, const model_index& model, bool all_heads) {
    RECORDS_CHECK(index.bucket_count == model.bucket_count);
    RECORDS_CHECK(index.probes == model.probes);
    RECORDS_CHECK(index.get_probes() ==
                  static_cast<int32_t>(std::clamp<int64_t>(model.probes, INT32_MIN, INT32_MAX)));
    RECORDS_CHECK(index.keys.size() == model.keys.size());
    RECORDS_CHECK(index.node_count() == static_cast<int32_t>(model.keys.size()));
    RECORDS_CHECK(index.keys.empty() == model.keys.empty());
    RECORDS_CHECK(index.values == model.values);
    RECORDS_CHECK(index.next.size() == model.next_size);
    RECORDS_CHECK((index.heads.size() == static_cast<size_t>(index.bucket_count)) == model.heads_whole);
    size_t bytes = 0;
    for (size_t n = 0; n < model.keys.size(); ++n) {
        RECORDS_CHECK(index.keys[n] == model.keys[n]);
        bytes += model.keys[n].size();
    }
    RECORDS_CHECK(index.keys.byte_count() == bytes);
    if (!model.consistent()) {
        return;
    }
    // Each node links to the newest older node of its bucket; each head is its bucket's newest node.
    std::unordered_map<int32_t, int32_t> newest;
    for (size_t n = 0; n < model.keys.size(); ++n) {
        const int32_t b = model.buckets[n];
        RECORDS_CHECK(index.compute_bucket(model.keys[n]) == b);
        const auto found = newest.find(b);
        RECORDS_CHECK(index.next[n] == (found == newest.end() ? -1 : found->second));
        newest[b] = static_cast<int32_t>(n);
    }
    if (all_heads) {
        for (size_t b = 0; b < index.heads.size(); ++b) {
            const auto found = newest.find(static_cast<int32_t>(b));
            RECORDS_CHECK(index.heads[b] == (found == newest.end() ? -1 : found->second));
        }
    } else {
        for (const auto& [b, node] : newest) {
            RECORDS_CHECK(index.heads[static_cast<size_t>(b)] == node);
        }
    }
}

int32_t pick_bucket_count(fuzz_input& in) {
    static constexpr std::array<int32_t, 16> counts = {1, 2, 3, 7, 8192, 5, 6, 17, 16, 64, 100, 0, -5, 4096, 9, 33};
    return counts[in.byte() % counts.size()];
}

// Any int32 for hashing alone (nothing is allocated for it).
int32_t pick_hash_count(fuzz_input& in) {
    const uint8_t b = in.byte();
    switch (b % 8) {
    case 0:
        return INT32_MAX;
    case 1:
        return INT32_MIN;
    case 2:
        return 1 << (b / 8 % 31);
    case 3:
        return static_cast<int32_t>(in.u32());
    case 4:
        return static_cast<int32_t>((UINT32_MAX - 71) / 33) + static_cast<int32_t>(b / 8) - 16;
    default:
        return pick_bucket_count(in);
    }
}

int32_t pick_value(fuzz_input& in) {
    return in.small_int();
}

struct slot {
    std::optional<id_index> index;
    std::optional<model_index> model;
};

void check_hash(fuzz_input& in, const std::string& key) {
    const int32_t count = pick_hash_count(in);
    const int32_t expected = reference_hash(key, count);
    RECORDS_CHECK(hash_index_key(key, count) == expected);
    const id_index::hashed_key hashed = id_index::hash(key, count);
    RECORDS_CHECK(hashed.bucket == expected);
    RECORDS_CHECK(hashed.bucket_count == (count < 1 ? 1 : count));
    RECORDS_CHECK(hashed.key.data() == key.data() && hashed.key.size() == key.size());
}

void run_id_index_step(fuzz_input& in, std::array<slot, 2>& slots, std::vector<std::string>& pool) {
    const uint8_t op = in.byte();
    slot& s = slots[op & 1];
    slot& other = slots[(op & 1) ^ 1];
    id_index& index = *s.index;
    model_index& model = *s.model;
    // Keys repeat: half the time one used before.
    std::string key = (in.byte() & 1) && !pool.empty() ? pool[in.byte() % pool.size()] : in.key();
    if (pool.size() < 32) {
        pool.push_back(key);
    } else {
        pool[in.byte() % pool.size()] = key;
    }
    switch ((op >> 1) % 21) {
    case 0:
    case 1: {
        const int32_t value = pick_value(in);
        index.assign_key(key, value);
        model.assign_key(key, value);
        break;
    }
    case 2:
    case 3:
        RECORDS_CHECK(index.find_key(key) == model.find_key(key));
        break;
    case 4: {
        const int32_t value = pick_value(in);
        RECORDS_CHECK(index.find_or_add(key, value) == model.find_or_add(key, value));
        break;
    }
    case 5: {
        int64_t visited = in.byte() & 1 ? 0 : std::numeric_limits<int64_t>::max() - in.byte();
        int64_t expected_visited = visited;
        RECORDS_CHECK(index.find_node(key, visited) == model.find_node(key, expected_visited));
        RECORDS_CHECK(visited == expected_visited);
        break;
    }
    case 6: {
        // Counting into a counter of the caller's, or into the index's own probes.
        const int32_t value = pick_value(in);
        if (in.byte() & 1) {
            index.assign_key(key, value, index.probes);
            model.assign_key(key, value, model.probes);
        } else {
            int64_t visited = 5;
            int64_t expected_visited = 5;
            index.assign_key(key, value, visited);
            model.assign_key(key, value, expected_visited);
            RECORDS_CHECK(visited == expected_visited);
        }
        break;
    }
    case 7: {
        // A key hashed for this or for any other bucket count is found as by its text.
        const int32_t count = in.byte() & 1 ? index.bucket_count : pick_hash_count(in);
        const id_index::hashed_key hashed = id_index::hash(key, count);
        if (in.byte() & 1) {
            RECORDS_CHECK(index.find_key(hashed) == model.find_key(key));
        } else {
            int64_t visited = 0;
            int64_t expected_visited = 0;
            RECORDS_CHECK(index.find_node(hashed, visited) == model.find_node(key, expected_visited));
            RECORDS_CHECK(visited == expected_visited);
        }
        const id_index::hashed_key own = index.hash(key);
        RECORDS_CHECK(own.bucket_count == model.bucket_count && own.bucket == model.bucket(key));
        break;
    }
    case 8:
        index.reserve(in.byte() % 2 ? in.byte() : index.keys.size() + in.byte() % 8);
        break;
    case 9:
        index.walk_chains_for_lookups();
        break;
    case 10:
        if (in.byte() % 4 == 0) {
            index.clear();
            model.clear();
        }
        break;
    case 11:
    case 12: {
        // Lists emptied or moved out by hand.
        const uint8_t which = in.byte();
        const bool move = which & 4;
        switch (which % 4) {
        case 0:
            if (move) {
                [[maybe_unused]] auto taken = std::move(index.heads);
            } else {
                index.heads.clear();
            }
            model.heads_whole = false;
            break;
        case 1:
            if (move) {
                [[maybe_unused]] auto taken = std::move(index.keys);
            } else {
                index.keys.clear();
            }
            model.keys.clear();
            model.buckets.clear();
            break;
        case 2:
            if (move) {
                [[maybe_unused]] auto taken = std::move(index.values);
            } else {
                index.values.clear();
            }
            model.values.clear();
            break;
        default:
            if (move) {
                [[maybe_unused]] auto taken = std::move(index.next);
            } else {
                index.next.clear();
            }
            model.next_size = 0;
            break;
        }
        break;
    }
    case 13: {
        // Whole indexes copied, moved, or made anew.
        const uint8_t how = in.byte() % 5;
        if (how == 0) {
            *s.index = *other.index;
            *s.model = *other.model;
        } else if (how == 1) {
            *s.index = std::move(*other.index);
            *s.model = *other.model;
            other.model->moved_from();
        } else if (how == 2) {
            id_index taken(std::move(*s.index));
            model_index taken_model = *s.model;
            s.model->moved_from();
            other.index.emplace(std::move(taken));
            other.model.emplace(taken_model);
        } else if (how == 3) {
            const id_index copy(*other.index);
            s.index.emplace(copy);
            s.model.emplace(*other.model);
        } else {
            const int32_t buckets = pick_bucket_count(in);
            s.index.emplace(buckets);
            s.model.emplace(buckets);
        }
        break;
    }
    case 14: {
        // A probe counter near the int64 limit saturates.
        const int64_t probes = in.byte() & 1 ? std::numeric_limits<int64_t>::max() - in.byte()
                                             : int64_t{std::numeric_limits<int32_t>::max()} - in.byte();
        index.probes = probes;
        model.probes = probes;
        break;
    }
    case 15: {
        // A key whose bytes are another index's own.
        if (!other.index->keys.empty() && other.model->keys.size() == other.index->keys.size()) {
            const size_t n = in.byte() % other.index->keys.size();
            const std::string_view borrowed = other.index->keys[n];
            const int32_t value = pick_value(in);
            model.assign_key(borrowed, value);
            index.assign_key(borrowed, value);
        }
        break;
    }
    case 16:
    case 17: {
        // Runs of keys, long enough for the slot table to grow and to take in the nodes waiting for a
        // slot; then lookups of those keys and of absent ones.
        // At most a few hundred nodes in all, so that an input stays quick to check.
        const size_t room = model.keys.size() < 300 ? 300 - model.keys.size() : 0;
        const size_t count = std::min<size_t>(in.byte() % 100, room);
        const bool lookups = (op >> 1) % 21 == 17;
        for (size_t n = 0; n < count; ++n) {
            const std::string run_key = key + std::to_string(n);
            if (lookups) {
                RECORDS_CHECK(index.find_key(run_key) == model.find_key(run_key));
            } else {
                index.assign_key(run_key, static_cast<int32_t>(n));
                model.assign_key(run_key, static_cast<int32_t>(n));
            }
        }
        break;
    }
    default:
        check_hash(in, key);
        break;
    }
    check_index(*slots[0].index, *slots[0].model, slots[0].model->bucket_count <= 64);
    check_index(*slots[1].index, *slots[1].model, slots[1].model->bucket_count <= 64);
}

// staged_key_index beside an id_index of its bucket count: the same answers and probe counts, for keys
// hashed for any bucket count, and for hashed keys whose open bucket lies outside the index.
void run_staged_step(fuzz_input& in, staged_key_index& staged, id_index& shadow, model_index& model,
                     int64_t& staged_probes, const std::vector<std::string>& pool) {
    const uint8_t op = in.byte();
    const std::string key = (op & 1) && !pool.empty() ? pool[in.byte() % pool.size()] : in.key();
    id_index::hashed_key hashed =
        id_index::hash(key, (op & 2) ? staged.bucket_count() : pick_hash_count(in));
    if (op & 4) {
        const uint8_t how = in.byte();
        hashed.bucket = how & 1 ? -1 - static_cast<int32_t>(how >> 1) : staged.bucket_count() + (how >> 1);
        hashed.fingerprint = in.u32();
    }
    switch ((op >> 3) % 4) {
    case 0:
    case 1: {
        const int32_t value = pick_value(in);
        staged.assign_key(hashed, value);
        shadow.assign_key(key, value);
        model.assign_key(key, value);
        break;
    }
    case 2: {
        int64_t visited = 0;
        const int32_t node = shadow.find_node(key, visited);
        const int32_t expected = node < 0 ? -1 : shadow.values[static_cast<size_t>(node)];
        int64_t model_visited = 0;
        const int32_t model_node = model.find_node(key, model_visited);
        RECORDS_CHECK(model_node == node && model_visited == visited);
        RECORDS_CHECK(expected == (model_node < 0 ? -1 : model.values[static_cast<size_t>(model_node)]));
        const int64_t before = staged_probes;
        RECORDS_CHECK(staged.find_key(hashed, staged_probes) == expected);
        RECORDS_CHECK(staged_probes - before == visited);
        break;
    }
    default:
        staged.reserve(in.byte(), in.byte() * 4u);
        break;
    }
}

// key_list beside a vector of strings, with keys added from the list's own bytes.
void run_key_list_step(fuzz_input& in, key_list& list, std::vector<std::string>& expected) {
    const uint8_t op = in.byte();
    switch (op % 8) {
    case 0:
        list.reserve(in.byte(), in.byte() * 3u);
        break;
    case 1:
        if (in.byte() % 4 == 0) {
            list.clear();
            expected.clear();
        }
        break;
    case 2:
    case 3:
        if (!expected.empty()) {
            const size_t n = in.byte() % expected.size();
            const std::string_view own = list[n];
            const size_t from = in.byte() % (own.size() + 1);
            const std::string_view part = own.substr(from);
            expected.emplace_back(part);
            list.push_back(part);
            break;
        }
        [[fallthrough]];
    default: {
        const std::string key = in.key();
        list.push_back(key);
        expected.push_back(key);
        break;
    }
    }
    RECORDS_CHECK(list.size() == expected.size());
    RECORDS_CHECK(list.empty() == expected.empty());
    size_t bytes = 0;
    for (size_t n = 0; n < expected.size(); ++n) {
        RECORDS_CHECK(list[n] == expected[n]);
        bytes += expected[n].size();
    }
    RECORDS_CHECK(list.byte_count() == bytes);
}

} // namespace
} // namespace vuro::records_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vuro;
    using namespace vuro::records_fuzz;
    fuzz_input in(data, size);
    const uint8_t part = in.byte();
    std::vector<std::string> pool;
    constexpr int max_steps = 300;
    if (part % 3 == 0) {
        std::array<slot, 2> slots;
        for (slot& s : slots) {
            const int32_t buckets = pick_bucket_count(in);
            s.index.emplace(buckets);
            s.model.emplace(buckets);
        }
        for (int step = 0; step < max_steps && in.more(); ++step) {
            run_id_index_step(in, slots, pool);
        }
        for (slot& s : slots) {
            check_index(*s.index, *s.model, true);
        }
    } else if (part % 3 == 1) {
        const int32_t buckets = pick_bucket_count(in);
        staged_key_index staged(buckets);
        RECORDS_CHECK(staged.bucket_count() == (buckets < 1 ? 1 : buckets));
        id_index shadow(buckets);
        model_index model(buckets);
        int64_t staged_probes = 0;
        for (int step = 0; step < max_steps && in.more(); ++step) {
            if (pool.size() < 32) {
                pool.push_back(in.key());
            }
            run_staged_step(in, staged, shadow, model, staged_probes, pool);
        }
        check_index(shadow, model, true);
    } else {
        key_list list;
        std::vector<std::string> expected;
        for (int step = 0; step < max_steps && in.more(); ++step) {
            run_key_list_step(in, list, expected);
        }
    }
    return 0;
}

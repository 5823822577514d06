#include "retained/admission/batch_duplicates.h"

#include "foundation/format.h"
#include "retained/records/fetch_ahead.h"
#include "retained/records/saturating.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vuro {

namespace {

std::string duplicate_owner(const std::string& owner_id) {
    return format_placeholders("retained resource candidate batch duplicates owner {0}", {owner_id});
}

std::string duplicate_sequence(int32_t sequence) {
    return format_placeholders("retained resource candidate batch duplicates command sequence {0}",
                               {std::to_string(sequence)});
}

// The "command-sequence" key of sequence, written over key.
std::string_view sequence_key(std::string& key, int32_t sequence) {
    key.clear();
    append_identity_key(key, "command-sequence", "", sequence);
    return key;
}

// find_or_add of an id_index over keys of one type that the caller keeps alive, with the index's
// answers and probe counts: a lookup of an absent key walks its bucket's whole chain, and one of a
// present key the nodes added to the bucket after it, and itself. The keys are found through an
// open-addressed table of their own, so only their chain lengths and places are kept.
template <typename Key> class chain_tally {
  public:
    chain_tally(int32_t bucket_count, size_t keys)
        : chain_lengths_(static_cast<size_t>(bucket_count < 1 ? 1 : bucket_count), 0),
          slots_(std::bit_ceil(std::max<size_t>(2 * keys, 2)), -1) {
        nodes_.reserve(keys);
    }

    // The value stored for key, or -1 after adding it with value; the walk is added to probes.
    int32_t find_or_add(const Key& key, int32_t bucket, int32_t value, int64_t& probes) {
        const size_t mask = slots_.size() - 1;
        size_t slot = slot_of(key) & mask;
        for (; slots_[slot] >= 0; slot = (slot + 1) & mask) {
            const node& found = nodes_[static_cast<size_t>(slots_[slot])];
            if (found.key == key) {
                probes =
                    saturating_add(probes, chain_lengths_[static_cast<size_t>(found.bucket)] - found.ordinal);
                return found.value;
            }
        }
        int32_t& length = chain_lengths_[static_cast<size_t>(bucket)];
        probes = saturating_add(probes, length);
        slots_[slot] = static_cast<int32_t>(nodes_.size());
        nodes_.push_back({key, bucket, length, value});
        length += 1;
        return -1;
    }

  private:
    struct node {
        Key key;
        int32_t bucket;
        int32_t ordinal; // the chain's length before the node was added
        int32_t value;
    };

    static size_t slot_of(const Key& key) {
        return static_cast<size_t>((uint64_t{std::hash<Key>{}(key)} * 0x9E3779B97F4A7C15ull) >> 20);
    }

    std::vector<int32_t> chain_lengths_;
    std::vector<node> nodes_;
    std::vector<int32_t> slots_; // node numbers, -1 = empty; at most half full
};

} // namespace

std::string find_batch_duplicates(const std::vector<fragment_descriptor>& fragments, staging_tables& st) {
    std::string key;
    for (size_t k = 0; k < fragments.size(); ++k) {
        const int32_t item = static_cast<int32_t>(k);
        const fragment_descriptor& fragment = fragments[k];
        if (st.owner_ids.find_or_add(fragment.ownerId, item) >= 0) {
            return duplicate_owner(fragment.ownerId);
        }
        for (const command_descriptor& command : fragment.commands) {
            if (st.command_sequences.find_or_add(sequence_key(key, command.sequence), item) >= 0) {
                return duplicate_sequence(command.sequence);
            }
        }
    }
    return "";
}

std::string count_batch_duplicates(const std::vector<fragment_descriptor>& fragments, staging_tables& st) {
    size_t commands = 0;
    for (const fragment_descriptor& fragment : fragments) {
        commands += fragment.commands.size();
    }
    chain_tally<std::string_view> owners(st.owner_ids.bucket_count, fragments.size());
    chain_tally<int32_t> sequences(st.command_sequences.bucket_count, commands);
    std::string key;
    for (size_t k = 0; k < fragments.size(); ++k) {
        const int32_t item = static_cast<int32_t>(k);
        const fragment_descriptor& fragment = fragments[k];
        if (k + 1 < fragments.size()) {
            // Only the sequences are read here, one line of each command.
            for (const command_descriptor& command : fragments[k + 1].commands) {
                fetch_line(reinterpret_cast<const char*>(&command.sequence));
            }
        }
        const int32_t owner_bucket = hash_index_key(fragment.ownerId, st.owner_ids.bucket_count);
        if (owners.find_or_add(fragment.ownerId, owner_bucket, item, st.owner_ids.probes) >= 0) {
            return duplicate_owner(fragment.ownerId);
        }
        for (const command_descriptor& command : fragment.commands) {
            const int32_t bucket =
                hash_index_key(sequence_key(key, command.sequence), st.command_sequences.bucket_count);
            if (sequences.find_or_add(command.sequence, bucket, item, st.command_sequences.probes) >= 0) {
                return duplicate_sequence(command.sequence);
            }
        }
    }
    return "";
}

} // namespace vuro

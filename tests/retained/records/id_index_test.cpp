/*
 * Checks id_index, a set of bucket heads over parallel key, value and next lists, against a slow
 * 64-bit copy of its hash and against a standard map. Keys hash by a base-33 polynomial over
 * per-byte codes, taken modulo the bucket count. New keys are linked at the head of their bucket's
 * chain, so keys added later are found in fewer probes. find_key and find_or_add add the nodes
 * they visit to an int64 probe counter, reported clamped to int32; assign_key changes it only when
 * handed it as its counter. Further tests cover lookup by a precomputed hash, the chain-walking
 * lookup mode, copies, clearing and lists emptied by hand.
 */
#include "retained/records/id_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vuro {
namespace {

// The hash written out the slow way, in 64-bit arithmetic, to check the fast paths against.
int32_t reference_hash(const std::string& key, int64_t n) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-:/@";
    // The start value is 17, reduced so it already lies below n.
    int64_t h = 17 % n;
    for (const char byte : key) {
        const size_t position = alphabet.find(byte);
        // Listed bytes code as their 1-based position, so a is 1 and @ is 68; any other byte, such
        // as a space, NUL or a lone UTF-8 lead byte, codes as 71.
        const int64_t code = position == std::string::npos ? 71 : static_cast<int64_t>(position) + 1;
        h = (h * 33 + code) % n;
    }
    // h always stays below n, so it fits in int32.
    return static_cast<int32_t>(h);
}

TEST(HashIndexKey, MatchesTheWorkedBuckets) {
    // Worked example: a starts at 17 and becomes 17 * 33 + 1 = 562, which is 50 modulo 64. ab then
    // gives 562 * 33 + 2 = 18548, which is 52 modulo 64 and 2164 modulo 8192. Every byte outside
    // the alphabet adds 71, so a space, |, NUL and 0xC3 all land at 561 + 71 = 632.
    const struct {
        std::string key;
        int32_t buckets;
        int32_t expected;
    } cases[] = {
        {"a", 64, 50},       {"ab", 64, 52},   {"a", 8192, 562},
        {"ab", 8192, 2164},  {"z", 8192, 587}, {"A", 8192, 588},
        {"Z", 8192, 613},    {"0", 8192, 614}, {"9", 8192, 623},
        {".", 8192, 624},    {"_", 8192, 625}, {"-", 8192, 626},
        {":", 8192, 627},    {"/", 8192, 628}, {"@", 8192, 629},
        {" ", 8192, 632},    {"|", 8192, 632}, {std::string(1, '\0'), 8192, 632},
        {"\xc3", 8192, 632},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(hash_index_key(row.key, row.buckets), row.expected) << row.key << " in " << row.buckets;
    }
}

TEST(HashIndexKey, EmptyKeyFallsIntoAValidBucketForEveryBucketCount) {
    // An empty key hashes to the start value 17 modulo the count, and counts of one or less give
    // bucket 0: 2 and 16 give 1, 17 gives 0, 18 gives 17.
    const struct {
        int32_t buckets;
        int32_t expected;
    } cases[] = {
        {std::numeric_limits<int32_t>::min(), 0},
        {-5, 0},
        {0, 0},
        {1, 0},
        {2, 1},
        {16, 1},
        {17, 0},
        {18, 17},
        {64, 17},
        {8192, 17},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(hash_index_key("", row.buckets), row.expected) << row.buckets;
    }
}

TEST(HashIndexKey, AgreesWithTheFormulaForAnyBucketCount) {
    // The fixed seed makes any failure repeat.
    std::mt19937 random(7);
    const std::string bytes = "abAZ09._-:/@ |{}\xc3\xa9";
    // Counts run from 1 up to int32 max, where h * 33 no longer fits in 32 bits, so any fast path
    // must still match the 64-bit formula.
    const std::vector<int32_t> bucket_counts = {
        1,         2,         3,         17,        18,        64,         100,       8192,      10007,
        0x7ffffff, 130150521, 130150522, 130150523, 0x8000000, 0x7fffffff, 123456789, 999999937, 1 << 30};
    for (int i = 0; i < 2000; ++i) {
        // Keys are 0 to 39 bytes, mixing alphabet bytes with bytes coded 71, including both bytes
        // of é.
        std::string key(random() % 40, ' ');
        for (char& byte : key) {
            byte = bytes[random() % bytes.size()];
        }
        for (const int32_t buckets : bucket_counts) {
            ASSERT_EQ(hash_index_key(key, buckets), reference_hash(key, buckets)) << key << " in " << buckets;
        }
    }
}

TEST(IdIndex, BucketCountBelowOneIsRaisedToOne) {
    // Zero and negative requests, down to int32 min, yield one bucket that still stores and finds
    // keys.
    for (const int32_t requested : {0, -1, std::numeric_limits<int32_t>::min()}) {
        id_index index(requested);
        EXPECT_EQ(index.bucket_count, 1);
        EXPECT_EQ(index.heads.size(), 1u);
        index.assign_key("k", 4);
        EXPECT_EQ(index.find_key("k"), 4);
    }
}

TEST(IdIndex, FreshIndexFindsNothingAndCountsNoProbes) {
    id_index index(8192);
    // Every head starts at -1, marking an empty chain, and lookups in empty chains visit no nodes.
    EXPECT_EQ(index.heads, std::vector<int32_t>(8192, -1));
    for (const char* key : {"", "5:paint:2:p1:0", "x"}) {
        EXPECT_EQ(index.find_key(key), -1);
    }
    EXPECT_EQ(index.probes, 0);
    EXPECT_EQ(index.node_count(), 0);
}

TEST(IdIndex, OverwriteKeepsOneNode) {
    id_index index(8192);
    index.assign_key("k", 5);
    // Assigning an existing key replaces its value in place: one node, one stored key, and the
    // lookup finds it at the chain head for one probe.
    index.assign_key("k", 9);
    EXPECT_EQ(index.node_count(), 1);
    ASSERT_EQ(index.keys.size(), 1u);
    EXPECT_EQ(index.keys[0], "k");
    EXPECT_EQ(index.find_key("k"), 9);
    EXPECT_EQ(index.probes, 1);
}

TEST(IdIndex, OneBucketChainIsNewestFirst) {
    id_index index(1);
    index.assign_key("x", 10);
    index.assign_key("y", 11);
    index.assign_key("z", 12);
    // With one bucket, the head is the newest node, z at index 2, and each next points to the node
    // added before it, with -1 ending the chain at x.
    EXPECT_EQ(index.heads, std::vector<int32_t>{2});
    EXPECT_EQ(index.next, (std::vector<int32_t>{-1, 0, 1}));

    const struct {
        std::string key;
        int32_t value;
        int64_t probes;
    } cases[] = {{"x", 10, 3}, {"y", 11, 2}, {"z", 12, 1}, {"w", -1, 3}};
    for (const auto& row : cases) {
        const int64_t before = index.probes;
        EXPECT_EQ(index.find_key(row.key), row.value) << row.key;
        EXPECT_EQ(index.probes - before, row.probes) << row.key;
    }
    // Overwriting x leaves the total at 9.
    index.assign_key("x", 20);
    EXPECT_EQ(index.probes, 9) << "assign_key counts no probes";
}

TEST(IdIndex, CountingAssignAddsTheNodesItWalks) {
    id_index index(1);
    int64_t walked = 0;
    // Each new key walks the whole existing chain to rule out a duplicate, visiting 0, then 1,
    // then 2 nodes.
    index.assign_key("x", 1, walked);
    index.assign_key("y", 2, walked);
    index.assign_key("z", 3, walked);
    EXPECT_EQ(walked, 0 + 1 + 2);
    // Overwriting x walks z, y and x, three nodes, while z at the head costs one more.
    index.assign_key("x", 9, index.probes);
    EXPECT_EQ(index.probes, 3) << "the overwritten node is the last of three";
    index.assign_key("z", 8, index.probes);
    EXPECT_EQ(index.probes, 4);
    EXPECT_EQ(index.node_count(), 3);
    EXPECT_EQ(index.find_key("x"), 9);
    EXPECT_EQ(index.find_key("z"), 8);
}

TEST(IdIndex, KeysSharingABucketAreToldApartByTheirBytes) {
    id_index index(64);
    // Space and | share code 71, so these two keys land in one bucket and only the byte comparison
    // tells them apart.
    ASSERT_EQ(index.compute_bucket("a b"), index.compute_bucket("a|b"));
    index.assign_key("a b", 1);
    index.assign_key("a|b", 2);
    EXPECT_EQ(index.find_key("a b"), 1);
    EXPECT_EQ(index.find_key("a|b"), 2);
    // The literal is split so the hex escape ends after 01; byte 0x01 also codes as 71, so this
    // key shares the bucket yet matches neither entry.
    EXPECT_EQ(index.find_key("a\x01"
                             "b"),
              -1);
    // A and a have different codes, 27 and 1.
    EXPECT_NE(index.compute_bucket("A"), index.compute_bucket("a"));
}

TEST(IdIndex, EmptyKeyWorksInSmallIndexes) {
    // These counts put the empty key's bucket, 17 % n, at 0, 1, 1, 0, 17 and 17, covering both the
    // first and the last bucket.
    for (const int32_t buckets : {1, 2, 16, 17, 18, 64}) {
        id_index index(buckets);
        index.assign_key("", 3);
        index.assign_key("a", 4);
        EXPECT_EQ(index.find_key(""), 3) << buckets;
        EXPECT_EQ(index.find_key("a"), 4) << buckets;
    }
}

TEST(IdIndex, CopiesCarryTheirOwnProbeCounter) {
    id_index original(1);
    original.assign_key("x", 1);
    original.assign_key("y", 2);
    // x sits second in the chain y, x, so this lookup costs two probes; the copy starts from that
    // count, and from then on the two counters advance separately.
    original.find_key("x");
    id_index copy = original;
    EXPECT_EQ(copy.probes, 2);
    copy.find_key("x");
    original.find_key("y");
    EXPECT_EQ(copy.probes, 4);
    EXPECT_EQ(original.probes, 3);

    // Nodes added to the copy do not appear in the original, and copy-assignment takes on the
    // source's single bucket.
    copy.assign_key("z", 3);
    EXPECT_EQ(original.find_key("z"), -1);
    id_index assigned(64);
    assigned = copy;
    EXPECT_EQ(assigned.bucket_count, 1);
    EXPECT_EQ(assigned.find_key("z"), 3);
}

TEST(IdIndex, ProbeCountIsReportedSaturated) {
    id_index index(1);
    index.assign_key("x", 1);
    index.assign_key("y", 2);
    // Two probes from int32 max minus 1 push the stored int64 counter past int32 max, while
    // get_probes reports the clamped value.
    index.probes = std::numeric_limits<int32_t>::max() - 1;
    EXPECT_EQ(index.find_key("x"), 1);
    EXPECT_EQ(index.probes, int64_t{std::numeric_limits<int32_t>::max()} + 1);
    EXPECT_EQ(index.get_probes(), std::numeric_limits<int32_t>::max());

    // Near the int64 limit the counter itself saturates instead of wrapping.
    index.probes = std::numeric_limits<int64_t>::max() - 1;
    EXPECT_EQ(index.find_key("x"), 1);
    EXPECT_EQ(index.probes, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(index.get_probes(), std::numeric_limits<int32_t>::max());
}

TEST(IdIndex, ClearRemovesKeysButKeepsBucketsAndProbes) {
    id_index index(8192);
    index.assign_key("5:paint:2:p1:0", 0);
    index.find_key("5:paint:2:p1:0");
    // clear drops every node but keeps the 8192 heads and the one probe already counted, and the
    // index takes keys again afterwards.
    index.clear();
    EXPECT_EQ(index.node_count(), 0);
    EXPECT_EQ(index.bucket_count, 8192);
    EXPECT_EQ(index.probes, 1);
    EXPECT_EQ(index.find_key("5:paint:2:p1:0"), -1);
    index.assign_key("5:paint:2:p1:0", 7);
    EXPECT_EQ(index.find_key("5:paint:2:p1:0"), 7);
}

TEST(IdIndex, EmptiedOrMovedFromListsFindNothingAndStayUsable) {
    // Each index below is left with lists that disagree with its heads or its bucket count, by
    // moving from it, emptying lists, clearing heads or zeroing the count. Every one must miss y,
    // accept it, find it, and end with heads sized to bucket_count.
    id_index moved_from(1);
    moved_from.assign_key("x", 1);
    id_index target = std::move(moved_from);
    EXPECT_EQ(target.find_key("x"), 1);

    id_index emptied(1);
    emptied.assign_key("x", 1);
    emptied.assign_key("y", 2);
    emptied.keys.clear();
    emptied.values.clear();
    emptied.next.clear();

    id_index headless(8);
    headless.assign_key("x", 1);
    headless.heads.clear();

    id_index walking(8);
    walking.walk_chains_for_lookups();
    walking.assign_key("x", 1);
    walking.assign_key("y", 2);
    walking.keys.clear();

    id_index uncounted(8);
    uncounted.assign_key("x", 1);
    uncounted.bucket_count = 0;

    for (id_index* index : {&moved_from, &emptied, &headless, &walking, &uncounted}) {
        EXPECT_EQ(index->find_key("y"), -1);
        index->assign_key("y", 5);
        EXPECT_EQ(index->find_key("y"), 5);
        EXPECT_EQ(index->heads.size(), static_cast<size_t>(index->bucket_count));
    }
    EXPECT_EQ(headless.find_key("x"), 1) << "nodes kept by hand are relinked";
}

// A key hashed by one index serves every index: one of the same bucket count uses the hash, any other
// hashes the key itself; answers and probe counts are those of a lookup by the key.
TEST(IdIndex, KeysHashedByAnotherIndexAreFoundAsByTheirText) {
    for (const int32_t hashed_with : {1, 64, 8192}) {
        id_index hasher(hashed_with);
        for (const int32_t buckets : {1, 64, 8192}) {
            SCOPED_TRACE(testing::Message() << hashed_with << " -> " << buckets);
            id_index by_text(buckets);
            id_index by_hash(buckets);
            // Values are insertion positions 0 to 4, so each value identifies its key.
            for (const char* key : {"5:paint:2:p1:0", "5:paint:2:p2:0", "a b", "a|b", ""}) {
                by_text.assign_key(key, static_cast<int32_t>(by_text.node_count()));
                by_hash.assign_key(key, static_cast<int32_t>(by_hash.node_count()));
            }
            // The last key is never inserted, so misses are compared too.
            for (const char* key : {"5:paint:2:p1:0", "a|b", "", "5:paint:2:p3:0"}) {
                EXPECT_EQ(by_hash.find_key(hasher.hash(key)), by_text.find_key(key)) << key;
                int64_t visited_by_hash = 0;
                int64_t visited_by_text = 0;
                // find_node reports the nodes it visits through the counter it is given.
                EXPECT_EQ(by_hash.find_node(hasher.hash(key), visited_by_hash),
                          by_text.find_node(key, visited_by_text));
                EXPECT_EQ(visited_by_hash, visited_by_text) << key;
            }
            EXPECT_EQ(by_hash.probes, by_text.probes);
        }
    }
}

// Random inserts, overwrites, lookups and find-or-adds against a standard map for the values and a chain
// model for the probe counts, so both the answers and the newest-first chain order are checked; with
// the slot table, walking chains from the start, and switching to chain walks half way.
TEST(IdIndex, AgreesWithAStandardMapAndTheChainModel) {
    // slot_table is the default lookup; chain_walks switches before any insert, and switched
    // switches after half the steps, so lookups over keys added before the switch are checked as
    // well.
    enum class lookups { slot_table, chain_walks, switched };
    std::mt19937 random(2024);
    const std::string bytes = "abcAB01:|. \xc3";
    for (const lookups mode : {lookups::slot_table, lookups::chain_walks, lookups::switched})
        for (const int32_t buckets : {1, 3, 64, 8192}) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", buckets " << buckets);
            id_index index(buckets);
            if (mode == lookups::chain_walks) {
                index.walk_chains_for_lookups();
            }
            std::unordered_map<std::string, int32_t> expected;
            // Each bucket's keys mirrored newest first.
            std::vector<std::vector<std::string>> chains(static_cast<size_t>(buckets));
            int64_t expected_probes = 0;
            for (int step = 0; step < 20000; ++step) {
                if (mode == lookups::switched && step == 10000) {
                    index.walk_chains_for_lookups();
                }
                // Keys of 0 to 3 bytes from a small set, so repeats, overwrites and shared buckets
                // are frequent.
                std::string key(random() % 4, ' ');
                for (char& byte : key) {
                    byte = bytes[random() % bytes.size()];
                }
                auto& chain = chains[static_cast<size_t>(hash_index_key(key, buckets))];
                const uint32_t operation = random() % 3;
                if (operation == 0) {
                    const int32_t value = static_cast<int32_t>(random());
                    if (expected.find(key) == expected.end()) {
                        // Only a new key gets a node, at the chain front; an overwrite keeps the
                        // key's position.
                        chain.insert(chain.begin(), key);
                    }
                    expected[key] = value;
                    index.assign_key(key, value);
                } else {
                    const auto found = expected.find(key);
                    size_t position = 0;
                    while (position < chain.size() && chain[position] != key) {
                        ++position;
                    }
                    // A hit costs its 1-based position and a miss the full chain length; assign
                    // steps add nothing.
                    expected_probes += position < chain.size() ? static_cast<int64_t>(position) + 1
                                                               : static_cast<int64_t>(chain.size());
                    const int32_t expected_value = found == expected.end() ? -1 : found->second;
                    if (operation == 1) {
                        ASSERT_EQ(index.find_key(key), expected_value) << key;
                    } else {
                        // find_or_add counts like find_key and adds an absent key like assign_key.
                        const int32_t value = static_cast<int32_t>(random());
                        ASSERT_EQ(index.find_or_add(key, value), expected_value) << key;
                        if (found == expected.end()) {
                            chain.insert(chain.begin(), key);
                            expected[key] = value;
                        }
                    }
                    ASSERT_EQ(index.probes, expected_probes);
                }
            }
            // After all steps the node count equals the number of distinct keys.
            EXPECT_EQ(index.node_count(), static_cast<int32_t>(expected.size()));
            for (const auto& [key, value] : expected) {
                EXPECT_EQ(index.find_key(key), value);
            }
        }
}

} // namespace
} // namespace vuro

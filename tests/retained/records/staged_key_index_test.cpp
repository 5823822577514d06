#include "retained/records/staged_key_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace vuro {
namespace {

// Random lookups and assignments, most of them of keys from a small pool so that keys repeat and are
// overwritten, in indexes whose chains grow long: every answer and the probe total after each lookup
// are those of an id_index with the same bucket count. Keys come hashed for the index's own bucket
// count or for another one.
TEST(StagedKeyIndex, AnswersAndCountsLikeAnIdIndex) {
    std::mt19937 random(23);
    for (const int32_t buckets : {0, 1, 3, 64, 8192}) {
        id_index reference(buckets);
        staged_key_index staged(buckets);
        if (buckets == 64) {
            staged.reserve(100, 100);
        }
        int64_t probes = 0;
        int found = 0;
        for (int step = 0; step < 20000; ++step) {
            const uint32_t pool = step % 3 == 0 ? 1000000 : 3000;
            const std::string key =
                "5:paint:" + std::to_string(random() % pool) + (random() % 7 == 0 ? "" : ":0");
            const int32_t other_buckets = random() % 4 == 0 ? 128 : buckets;
            const id_index::hashed_key hashed = id_index::hash(key, other_buckets);
            if (random() % 2 == 0) {
                const int32_t value = static_cast<int32_t>(random() % 100000);
                reference.assign_key(key, value);
                staged.assign_key(hashed, value);
                continue;
            }
            const int32_t expected = reference.find_key(key);
            ASSERT_EQ(staged.find_key(hashed, probes), expected) << buckets << " " << key;
            ASSERT_EQ(probes, reference.probes) << buckets << " " << key;
            found += expected >= 0 ? 1 : 0;
        }
        EXPECT_GT(found, 1000) << buckets;
        EXPECT_GT(probes, 5000) << buckets;
    }
}

TEST(StagedKeyIndex, KeysDifferingInOneByteOrLengthAreApart) {
    staged_key_index staged(1);
    const std::string keys[] = {"", "a", "ab", "b", std::string("ab\0", 3), std::string(300, 'k')};
    for (int32_t i = 0; i < 6; ++i) {
        staged.assign_key(id_index::hash(keys[i], 1), i);
    }
    staged.assign_key(id_index::hash("a", 1), 10);
    int64_t probes = 0;
    const int32_t expected[] = {0, 10, 2, 3, 4, 5};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(staged.find_key(id_index::hash(keys[i], 1), probes), expected[i]) << keys[i];
    }
    // Newest first in the one chain: "", "a", "ab", "b", "ab" with a zero byte and the long key are at 6
    // .. 1.
    EXPECT_EQ(probes, 6 + 5 + 4 + 3 + 2 + 1);
    EXPECT_EQ(staged.find_key(id_index::hash("c", 1), probes), -1);
    EXPECT_EQ(probes, 21 + 6);
}

// A hashed key whose bucket was changed by hand to one outside the index is hashed again, so it is
// found and assigned like the key hashed properly.
TEST(StagedKeyIndex, BucketOutsideTheIndexIsHashedAgain) {
    for (const int32_t bucket : {-1, 64, 65, 1 << 30, INT32_MIN}) {
        staged_key_index staged(64);
        staged.assign_key(id_index::hash("a", 64), 5);
        id_index::hashed_key forged = id_index::hash("a", 64);
        forged.bucket = bucket;
        int64_t probes = 0;
        EXPECT_EQ(staged.find_key(forged, probes), 5) << bucket;
        EXPECT_EQ(probes, 1) << bucket;
        staged.assign_key(forged, 7);
        forged.key = "b";
        staged.assign_key(forged, 8);
        EXPECT_EQ(staged.find_key(id_index::hash("a", 64), probes), 7) << bucket;
        EXPECT_EQ(staged.find_key(id_index::hash("b", 64), probes), 8) << bucket;
    }
}

} // namespace
} // namespace vuro

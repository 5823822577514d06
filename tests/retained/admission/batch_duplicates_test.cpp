/*
 * Tests the two batch duplicate searches against each other. find_batch_duplicates keys owners and
 * sequences into staging tables; count_batch_duplicates must give the same message and probe
 * counts while adding no nodes. run_search gives each search its own staging tables with a chosen
 * bucket count, then reads back the message, the probe counters and the node counts. A random test
 * compares the two searches over thousands of batches, and a table test fixes which duplicate is
 * reported first.
 */
#include "retained/admission/batch_duplicates.h"

#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vuro {
namespace {

// What one search run leaves: its message, which is empty when no duplicate is found, and the
// probes and nodes of each staging table.
struct search_outcome {
    std::string message;
    int64_t owner_probes = 0;
    int64_t sequence_probes = 0;
    int32_t owner_nodes = 0;
    int32_t sequence_nodes = 0;
};

template <typename Search>
search_outcome run_search(Search search, const std::vector<fragment_descriptor>& fragments, int32_t buckets) {
    // Fresh tables for each run, so two searches never share probe counts or nodes.
    staging_tables st(buckets);
    search_outcome outcome;
    outcome.message = search(fragments, st);
    outcome.owner_probes = st.owner_ids.probes;
    outcome.sequence_probes = st.command_sequences.probes;
    outcome.owner_nodes = st.owner_ids.node_count();
    outcome.sequence_nodes = st.command_sequences.node_count();
    return outcome;
}

// Items over small pools of owners and sequences, so that duplicates come at any place, including deep in
// a long chain.
std::vector<fragment_descriptor> random_items(std::mt19937& random, int32_t items, int32_t owner_pool,
                                              int32_t sequence_pool) {
    std::vector<fragment_descriptor> fragments;
    for (int32_t k = 0; k < items; ++k) {
        std::vector<int32_t> sequences;
        // Zero to four sequences per item, from -3 up to sequence_pool - 4, so some items have no
        // commands.
        for (uint32_t i = random() % 5; i > 0; --i) {
            sequences.push_back(static_cast<int32_t>(random() % static_cast<uint32_t>(sequence_pool)) - 3);
        }
        fragments.push_back(
            make_fragment("o" + std::to_string(random() % static_cast<uint32_t>(owner_pool)), 2, sequences));
    }
    return fragments;
}

// Counting without keys gives the keyed search's message and probe counts, and adds no key.
TEST(BatchDuplicates, CountingAgreesWithTheKeyedSearch) {
    std::mt19937 random(5);
    int refused_owner = 0;
    int refused_sequence = 0;
    int passed = 0;
    for (int round = 0; round < 3000; ++round) {
        // Bucket counts run from one, which puts every key in a single chain, to 8192.
        const int32_t buckets = std::vector<int32_t>{1, 3, 7, 64, 8192}[static_cast<size_t>(random() % 5)];
        const int32_t items = 1 + static_cast<int32_t>(random() % 400);
        // Pools from as many ids as there are keys to ten thousand times as many.
        const int32_t spread = std::vector<int32_t>{1, 10, 10000}[static_cast<size_t>(random() % 3)];
        // For example, 100 items with spread 1 draw owners from 100 ids and sequences from 203
        // values, so duplicates are near certain; with spread 10000 the pools hold a million
        // owners and about two million sequences, and most batches pass.
        const std::vector<fragment_descriptor> fragments =
            random_items(random, items, items * spread, items * 2 * spread + 3);
        const search_outcome keyed = run_search(find_batch_duplicates, fragments, buckets);
        const search_outcome counted = run_search(count_batch_duplicates, fragments, buckets);
        ASSERT_EQ(counted.message, keyed.message) << "round " << round;
        ASSERT_EQ(counted.owner_probes, keyed.owner_probes) << "round " << round;
        ASSERT_EQ(counted.sequence_probes, keyed.sequence_probes) << "round " << round;
        // Counting must leave both tables with no nodes.
        ASSERT_EQ(counted.owner_nodes, 0);
        ASSERT_EQ(counted.sequence_nodes, 0);
        // Message substrings tally the outcomes, and the thresholds below require each of the
        // three to occur often in 3000 rounds.
        refused_owner += keyed.message.find("owner") != std::string::npos ? 1 : 0;
        refused_sequence += keyed.message.find("sequence") != std::string::npos ? 1 : 0;
        passed += keyed.message.empty() ? 1 : 0;
    }
    EXPECT_GT(refused_owner, 300);
    EXPECT_GT(refused_sequence, 300);
    EXPECT_GT(passed, 300);
}

// Duplicates are reported in item order, and within an item its owner is checked before its
// command sequences; an empty message means no duplicate.
TEST(BatchDuplicates, FirstDuplicateInItemAndCommandOrderDecides) {
    struct row {
        std::vector<fragment_descriptor> fragments;
        std::string message;
    };
    // Second row: owner a repeats, and it wins over the repeated sequence 1 of the same item.
    // Third row: sequence 2 repeats in item 1 before owner a repeats in item 2. A repeated empty
    // owner id gives a message ending in a space. INT32_MIN and INT32_MIN + 1 must not be taken
    // for equal.
    const std::vector<row> rows = {
        {{make_fragment("a", 2, {1, 2}), make_fragment("b", 2, {3, -7})}, ""},
        {{make_fragment("a", 2, {1, 2}), make_fragment("a", 2, {1})},
         "retained resource candidate batch duplicates owner a"},
        {{make_fragment("a", 2, {1, 2}), make_fragment("b", 2, {2}), make_fragment("a", 2, {})},
         "retained resource candidate batch duplicates command sequence 2"},
        {{make_fragment("a", 2, {-7, 5, -7})},
         "retained resource candidate batch duplicates command sequence -7"},
        {{make_fragment("", 2, {}), make_fragment("", 2, {})},
         "retained resource candidate batch duplicates owner "},
        // Bytes beyond the key alphabet all hash alike: these owners share a chain but differ.
        {{make_fragment("o\x01", 2, {INT32_MIN}), make_fragment("o\x02", 2, {INT32_MAX}),
          make_fragment("o\x01", 2, {})},
         "retained resource candidate batch duplicates owner o\x01"},
        {{make_fragment("o\x01", 2, {INT32_MAX}), make_fragment("o\x02", 2, {INT32_MIN, INT32_MAX})},
         "retained resource candidate batch duplicates command sequence 2147483647"},
        {{make_fragment("o\x01", 2, {INT32_MIN}), make_fragment("o\x02", 2, {INT32_MIN + 1})}, ""},
    };
    for (const row& r : rows) {
        // Each row runs at three bucket counts, so the reported duplicate cannot depend on the
        // chain layout.
        for (const int32_t buckets : {1, 64, 8192}) {
            const search_outcome counted = run_search(count_batch_duplicates, r.fragments, buckets);
            const search_outcome keyed = run_search(find_batch_duplicates, r.fragments, buckets);
            EXPECT_EQ(counted.message, r.message);
            EXPECT_EQ(keyed.message, r.message);
            EXPECT_EQ(counted.owner_probes, keyed.owner_probes);
            EXPECT_EQ(counted.sequence_probes, keyed.sequence_probes);
        }
    }
}

} // namespace
} // namespace vuro

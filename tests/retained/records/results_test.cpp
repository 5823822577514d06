/*
 * Tests three record types. operation_result::construct keeps its arguments unchanged.
 * preflight_result starts, and restarts, in an incomplete state. staging_tables holds three
 * id_index members whose probe counts are added together, saturating at int32 max.
 * expect_incomplete is the one definition of the incomplete state, shared by the construct and
 * restart tests. The copy tests change one side after copying and check that the other side's
 * lists, indexes and probe counters stay as they were.
 */
#include "retained/records/operation_result.h"
#include "retained/records/preflight_result.h"
#include "retained/records/staging_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

// Odd values are kept as given: a refused result keeps revision 7, a successful one keeps revision
// -1, and the text {0} is stored literally.
TEST(OperationResult, ConstructKeepsTheGivenValues) {
    const operation_result refused = operation_result::construct(false, 7, 0, 0, 0, "refused {0}");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.revision, 7);
    EXPECT_EQ(refused.message, "refused {0}");

    const operation_result done = operation_result::construct(true, -1, 3, 2, 1, "ok");
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.revision, -1);
    EXPECT_EQ(done.validations, 3);
    EXPECT_EQ(done.explicit_comparisons, 2);
    EXPECT_EQ(done.payload_comparisons, 1);
    EXPECT_EQ(done.message, "ok");
}

// Incomplete means ok is false, the message is preflight-not-complete, every counter is zero,
// every staged and binding list is empty and both sequences are -1. Only the owner and the
// generation come from the arguments.
void expect_incomplete(const preflight_result& result, const std::string& owner, int32_t generation) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "preflight-not-complete");
    EXPECT_EQ(result.validations, 0);
    EXPECT_EQ(result.explicit_comparisons, 0);
    EXPECT_EQ(result.payload_comparisons, 0);
    EXPECT_EQ(result.lookup_probes, 0);
    EXPECT_TRUE(result.new_paints.empty() && result.new_images.empty() && result.new_glyphs.empty() &&
                result.new_clips.empty() && result.new_transforms.empty());
    EXPECT_EQ(result.binding.owner_id, owner);
    EXPECT_EQ(result.binding.fragment_generation, generation);
    EXPECT_EQ(result.binding.first_sequence, -1);
    EXPECT_EQ(result.binding.last_sequence, -1);
    EXPECT_TRUE(result.binding.commands.empty() && result.binding.paint_rows.empty() &&
                result.binding.image_rows.empty() && result.binding.glyph_rows.empty() &&
                result.binding.clip_rows.empty() && result.binding.transform_rows.empty());
}

TEST(PreflightResult, ConstructStartsIncomplete) {
    expect_incomplete(preflight_result::construct("panel", 3), "panel", 3);
}

// A result that served one preflight starts the next one as a fresh result would.
TEST(PreflightResult, RestartForgetsEverythingOfTheLastPreflight) {
    preflight_result result = preflight_result::construct("panel", 1);
    result.ok = true;
    result.message = "ok";
    result.validations = 4;
    result.explicit_comparisons = 3;
    result.payload_comparisons = 2;
    // 2^40 is far beyond int32 range, so restart must clear the full 64-bit counter.
    result.lookup_probes = int64_t{1} << 40;
    result.new_paints.resize(2);
    result.new_images.resize(1);
    result.new_glyphs.resize(1);
    result.new_clips.resize(1);
    result.new_transforms.resize(1);
    result.binding.first_sequence = 10;
    result.binding.last_sequence = 12;
    result.binding.commands.resize(3);
    for (std::vector<int32_t>* rows : {&result.binding.paint_rows, &result.binding.image_rows,
                                       &result.binding.glyph_rows, &result.binding.clip_rows,
                                       &result.binding.transform_rows}) {
        // Filling all five row lists makes sure restart empties each one.
        rows->assign(3, 7);
    }
    result.restart("sidebar", 9);
    expect_incomplete(result, "sidebar", 9);
}

TEST(PreflightResult, LookupProbesAreReportedSaturated) {
    preflight_result result = preflight_result::construct("panel", 1);
    result.lookup_probes = 12;
    EXPECT_EQ(result.get_lookup_probes(), 12);
    // 2147483652 fits in the 64-bit field but is reported as 2147483647.
    result.lookup_probes = int64_t{std::numeric_limits<int32_t>::max()} + 5;
    EXPECT_EQ(result.get_lookup_probes(), std::numeric_limits<int32_t>::max());
}

TEST(StagingTables, FreshTablesAreEmptyWithTheRequestedBuckets) {
    for (const int32_t buckets : {1, 64, 8192}) {
        const staging_tables tables(buckets);
        EXPECT_EQ(tables.sum_probes(), 0);
        EXPECT_TRUE(tables.paints.empty() && tables.images.empty() && tables.glyphs.empty() &&
                    tables.clips.empty() && tables.transforms.empty());
        EXPECT_EQ(tables.staged_payload_bytes, 0);
        EXPECT_EQ(tables.staged_index_nodes, 0);
        EXPECT_EQ(tables.tally_a, 0);
        EXPECT_EQ(tables.tally_b, 0);
        for (const id_index* index : {&tables.resource_keys, &tables.owner_ids, &tables.command_sequences}) {
            EXPECT_EQ(index->bucket_count, buckets);
            EXPECT_EQ(index->node_count(), 0);
        }
    }
    // A request for 0 buckets gives 1.
    EXPECT_EQ(staging_tables(0).resource_keys.bucket_count, 1);
}

// Chain length changes how many probes are counted but never the answer found.
TEST(StagingTables, OneBucketAnswersLikeSixtyFourWithLongerChains) {
    staging_tables one(1);
    staging_tables many(64);
    const std::vector<std::string> keys = {"5:paint:2:p1:0", "4:clip:2:c1:0", "9:transform:2:t1:0", ""};
    for (size_t i = 0; i < keys.size(); ++i) {
        one.resource_keys.assign_key(keys[i], static_cast<int32_t>(i));
        many.resource_keys.assign_key(keys[i], static_cast<int32_t>(i));
    }
    for (const std::string& key : keys) {
        EXPECT_EQ(one.resource_keys.find_key(key), many.resource_keys.find_key(key)) << key;
    }
    EXPECT_EQ(one.resource_keys.find_key("5:paint:2:p2:0"), -1);
    EXPECT_EQ(many.resource_keys.find_key("5:paint:2:p2:0"), -1);
    // With one bucket, all four keys share one chain with each insert at its head. Finding them in
    // insert order costs 4, 3, 2 and 1 probes, and the miss walks all 4, for 14 in total.
    EXPECT_EQ(one.sum_probes(), 4 + 3 + 2 + 1 + 4) << "the first key inserted is the last of the one chain";
    EXPECT_LT(many.sum_probes(), one.sum_probes());
}

// The three counters are 64-bit. Their sum is clamped at int32 max, even when two of them are
// int64 max.
TEST(StagingTables, SumProbesAddsTheThreeIndexesSaturated) {
    staging_tables tables(1);
    tables.owner_ids.probes = 1;
    tables.resource_keys.probes = 20;
    tables.command_sequences.probes = 300;
    EXPECT_EQ(tables.sum_probes(), 321);

    tables.owner_ids.probes = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(tables.sum_probes(), std::numeric_limits<int32_t>::max());
    tables.resource_keys.probes = std::numeric_limits<int64_t>::max();
    tables.command_sequences.probes = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(tables.sum_probes(), std::numeric_limits<int32_t>::max());
}

// The copy starts with the original's single probe. Then p2 goes to the head of the copy's chain,
// so finding p1 there takes 2 probes, making 1 + 2 = 3. The original's miss on p2 walks its one
// node, making 1 + 1 = 2.
TEST(StagingTables, CopiesCarryIndexesListsAndProbeCounters) {
    staging_tables original(1);
    original.resource_keys.assign_key("5:paint:2:p1:0", 0);
    original.resource_keys.find_key("5:paint:2:p1:0");
    original.paints.push_back({"p1", 1, 2, 3, 4, 0, 0, 100});
    original.tally_a = 4;

    staging_tables copy = original;
    EXPECT_EQ(copy.sum_probes(), 1);
    EXPECT_EQ(copy.tally_a, 4);
    copy.resource_keys.assign_key("5:paint:2:p2:0", 1);
    copy.paints[0].id = "changed";
    copy.resource_keys.find_key("5:paint:2:p1:0");

    EXPECT_EQ(original.paints[0].id, "p1");
    EXPECT_EQ(original.resource_keys.find_key("5:paint:2:p2:0"), -1);
    EXPECT_EQ(original.sum_probes(), 2);
    EXPECT_EQ(copy.sum_probes(), 3);
}

// Each of the five row lists holds one entry per command. The copy keeps all of them aligned after
// the original's commands are cleared.
TEST(PreflightResult, CopiesKeepCommandsAndRowsAligned) {
    preflight_result original = preflight_result::construct("panel", 1);
    for (int32_t i = 0; i < 3; ++i) {
        command_descriptor command;
        command.sequence = i;
        original.binding.commands.push_back(command);
        original.binding.paint_rows.push_back(i);
        original.binding.image_rows.push_back(-1);
        original.binding.glyph_rows.push_back(-1);
        original.binding.clip_rows.push_back(10 + i);
        original.binding.transform_rows.push_back(-1);
    }
    const preflight_result copy = original;
    original.binding.commands.clear();
    ASSERT_EQ(copy.binding.commands.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.binding.commands[i].sequence, static_cast<int32_t>(i));
        EXPECT_EQ(copy.binding.paint_rows[i], static_cast<int32_t>(i));
        EXPECT_EQ(copy.binding.clip_rows[i], 10 + static_cast<int32_t>(i));
    }
}

} // namespace
} // namespace vuro

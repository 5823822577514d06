/*
 * Tests the lifecycle of retained_resource_store: how the surface name's byte length sets the
 * first state, the one-line summary, what close clears and what it keeps, how counters are clamped
 * to the int32 range, and where the revision stops. The tests use
 * retained_resource_store_test_access to seed owners, counters and the revision directly, so the
 * outcomes don't depend on running a real admission. Each test builds its own store, so no state
 * carries between tests.
 */
#include "retained/store/retained_resource_store.h"
#include "tests/retained/store/store_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vuro {
namespace {

using access = retained_resource_store_test_access;
// The reported counters and the revision are both checked against this ceiling.
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// The bounds are inclusive: 1 and 128 bytes are open, while 0 and 129 are invalid. Even an invalid
// store keeps its surface text, starts at revision 0 and has an empty 8192-bucket index.
TEST(StoreLifecycle, SurfaceNameLengthDecidesTheInitialState) {
    const struct {
        size_t length;
        const char* state;
    } cases[] = {{0, "invalid"}, {1, "open"}, {128, "open"}, {129, "invalid"}};
    for (const auto& c : cases) {
        const std::string surface(c.length, 's');
        retained_resource_store store(surface);
        // Streaming the length labels any failure with the case that caused it.
        EXPECT_EQ(store.get_state(), c.state) << c.length;
        EXPECT_EQ(store.get_surface(), surface);
        EXPECT_EQ(store.get_revision(), 0);
        EXPECT_EQ(store.get_index_bucket_count(), 8192);
        EXPECT_EQ(store.get_index_node_count(), 0);
    }
}

// 65 two-byte sequences give 130 bytes, which fails the 128-byte limit even though the letter
// count is only 65.
TEST(StoreLifecycle, SurfaceNameIsMeasuredInBytes) {
    std::string two_byte_letters;
    for (int i = 0; i < 65; ++i) {
        two_byte_letters += "\xc3\xa9"; // 65 letters, 130 bytes
    }
    EXPECT_EQ(retained_resource_store(two_byte_letters).get_state(), "invalid");
    // substr(0, 128) keeps exactly 64 whole two-byte sequences, which puts it on the upper bound,
    // so it is accepted.
    EXPECT_EQ(retained_resource_store(two_byte_letters.substr(0, 128)).get_state(), "open");
}

// The rejections field is fixed text rather than a number, so it reads the same at every count.
TEST(StoreLifecycle, SummaryOfANewStore) {
    retained_resource_store store("main");
    EXPECT_EQ(store.format_summary(),
              "retained-resource-store-v1: surface=main; state=open; revision=0; entries=0; owners=0; "
              "commands=0; payload=0; validations=0; explicit-comparisons=0; payload-comparisons=0; "
              "admissions=0; rejections=operation-results-only");
}

// The surface is copied into the summary as it stands, with braces left in place.
TEST(StoreLifecycle, SummaryShowsBracesInTheSurfaceAsWritten) {
    retained_resource_store store("{1}");
    EXPECT_EQ(store.format_summary(),
              "retained-resource-store-v1: surface={1}; state=open; revision=0; entries=0; owners=0; "
              "commands=0; payload=0; validations=0; explicit-comparisons=0; payload-comparisons=0; "
              "admissions=0; rejections=operation-results-only");
}

// Three pushes give entries=3. The access helpers supply owners=1, commands=7 and payload=4. One
// committed admission with 3, 2 and 1 fills the validation and comparison figures and makes
// admissions=1. None of these steps moves the revision off 0.
TEST(StoreLifecycle, SummaryReportsEveryFigure) {
    retained_resource_store store("main");
    store.push_paint(make_paint("p1"));
    store.push_image(make_image("i", 1));
    store.push_clip(make_clip("c"));
    access::add_owner(store, "panel", 1, 0, 0);
    access::set_command_and_payload_counters(store, 7, 4);
    access::count_committed_admission(store, 3, 2, 1, 0);
    EXPECT_EQ(store.format_summary(),
              "retained-resource-store-v1: surface=main; state=open; revision=0; entries=3; owners=1; "
              "commands=7; payload=4; validations=3; explicit-comparisons=2; payload-comparisons=1; "
              "admissions=1; rejections=operation-results-only");
}

// Closing works from both open and invalid, and it returns true each time. Only the first close
// moves the revision from 0 to 1; the second close changes nothing, and the surface text survives.
TEST(StoreLifecycle, CloseAdvancesTheRevisionOnceFromOpenOrInvalid) {
    for (const char* surface : {"main", ""}) {
        retained_resource_store store(surface);
        EXPECT_TRUE(store.close());
        EXPECT_EQ(store.get_state(), "closed");
        EXPECT_EQ(store.get_revision(), 1);
        EXPECT_TRUE(store.close());
        EXPECT_EQ(store.get_state(), "closed");
        EXPECT_EQ(store.get_revision(), 1);
        EXPECT_EQ(store.get_surface(), surface);
    }
}

TEST(StoreLifecycle, CloseEmptiesTablesAndKeepsTheCommittedCounters) {
    retained_resource_store store("main");
    store.push_paint(make_paint("p1"));
    store.push_image(make_image("i", 1));
    store.push_glyph(make_glyph(glyph_id('a')));
    store.push_clip(make_clip("c"));
    store.push_transform(make_transform("t"));
    access::add_owner(store, "panel", 2, 0, 1);
    store.push_command(0, make_command(5, "panel"), 0, -1, -1, -1, -1);
    // Index keys registered against row 0 add index nodes, and close must remove these along with
    // the table rows.
    store.register_index_key("16:command-sequence:0::5", 0);
    store.register_index_key("7:binding:5:panel:0", 0);
    access::set_command_and_payload_counters(store, 1, 8);
    access::count_committed_admission(store, 5, 4, 3, 100);
    // This puts the revision at 1 before close, so the expected 2 below shows that close adds
    // exactly one.
    ASSERT_TRUE(access::advance_revision(store)); // as the committed bind did
    // The probe total is taken before close, which lets the test show that closing adds no probes.
    const int32_t probes = store.get_index_probe_total();

    EXPECT_TRUE(store.close());

    EXPECT_EQ(store.get_state(), "closed");
    EXPECT_EQ(store.get_revision(), 2);
    EXPECT_EQ(store.get_entry_count(), 0);
    EXPECT_EQ(store.get_owner_count(), 0);
    EXPECT_EQ(store.get_command_count(), 0);
    EXPECT_EQ(store.get_payload_bytes(), 0);
    // The committed totals (5, 4, 3, one admission and the probe total) survive close, while the
    // per-row tables and the index nodes are emptied.
    EXPECT_EQ(store.get_validation_count(), 5);
    EXPECT_EQ(store.get_explicit_comparison_count(), 4);
    EXPECT_EQ(store.get_payload_comparison_count(), 3);
    EXPECT_EQ(store.get_admission_count(), 1);
    EXPECT_EQ(store.get_index_probe_total(), probes);
    EXPECT_EQ(store.get_index_node_count(), 0);
    EXPECT_EQ(store.get_index_bucket_count(), 8192);

    // Every lookup after close misses. A missing image name gives generation 0 rather than -1.
    preflight_result pf = preflight_result::construct("panel", 1);
    staging_tables st(1);
    EXPECT_EQ(store.find_owner_row("panel"), -1);
    EXPECT_EQ(store.find_owner_row_counted(pf, "panel"), -1);
    EXPECT_EQ(store.find_paint_row(pf, st, "p1"), -1);
    EXPECT_EQ(store.find_image_row(pf, st, "i", 1), -1);
    EXPECT_EQ(store.find_latest_image_generation(pf, st, "i"), 0);
    EXPECT_EQ(store.find_glyph_row(pf, st, glyph_id('a')), -1);
    EXPECT_EQ(store.find_clip_row(pf, st, "c"), -1);
    EXPECT_EQ(store.find_transform_row(pf, st, "t"), -1);
    EXPECT_EQ(store.find_exact_command(make_command(5, "panel")), -1);
    EXPECT_EQ(store.find_exact_command_owner(make_command(5, "panel")), -1);
    EXPECT_EQ(store.get_command_owner_row(0), -1);
    // The counted lookups on the emptied store leave the probe count in this preflight result at
    // zero.
    EXPECT_EQ(pf.lookup_probes, 0);
}

// Close does not refuse later pushes. The next paint goes to row 0 because the tables were
// emptied, and it adds a single index node to the unchanged 8192 buckets.
TEST(StoreLifecycle, IndexStaysUsableAfterClose) {
    retained_resource_store store("main");
    store.push_paint(make_paint("p1"));
    store.close();
    preflight_result pf = preflight_result::construct("o", 1);
    staging_tables st(1);
    EXPECT_EQ(store.find_paint_row(pf, st, "p1"), -1);
    store.push_paint(make_paint("p2"));
    EXPECT_EQ(store.find_paint_row(pf, st, "p2"), 0);
    EXPECT_EQ(store.get_index_node_count(), 1);
    EXPECT_EQ(store.get_index_bucket_count(), 8192);
}

TEST(StoreLifecycle, CountersAreReportedSaturated) {
    retained_resource_store store("main");
    // After int32_max plus 5 to 8, each sum goes beyond the int32 range, but the getters report
    // int32_max. admissions counts calls, so it reads 2.
    access::count_committed_admission(store, int32_max, int32_max, int32_max, int32_max);
    access::count_committed_admission(store, 5, 6, 7, 8);
    // These int64 values above int32_max are also reported clamped, both by the getters and in the
    // summary.
    access::set_command_and_payload_counters(store, int64_t{int32_max} + 1, int64_t{int32_max} * 3);
    EXPECT_EQ(store.get_validation_count(), int32_max);
    EXPECT_EQ(store.get_explicit_comparison_count(), int32_max);
    EXPECT_EQ(store.get_payload_comparison_count(), int32_max);
    EXPECT_EQ(store.get_index_probe_total(), int32_max);
    EXPECT_EQ(store.get_command_count(), int32_max);
    EXPECT_EQ(store.get_payload_bytes(), int32_max);
    EXPECT_EQ(store.get_admission_count(), 2);
    EXPECT_EQ(store.format_summary(),
              "retained-resource-store-v1: surface=main; state=open; revision=0; entries=0; owners=0; "
              "commands=2147483647; payload=2147483647; validations=2147483647; "
              "explicit-comparisons=2147483647; payload-comparisons=2147483647; admissions=2; "
              "rejections=operation-results-only");
}

TEST(StoreLifecycle, CounterSumsSaturateInsteadOfWrapping) {
    retained_resource_store store("main");
    // Adding 1 to an int64 maximum must not wrap to a negative value. The probe and validation
    // sums stay high, so they are reported as int32_max.
    access::count_committed_admission(store, 0, 0, 0, std::numeric_limits<int64_t>::max());
    access::count_committed_admission(store, std::numeric_limits<int64_t>::max(), 0, 0, 1);
    access::count_committed_admission(store, 1, 0, 0, 1);
    EXPECT_EQ(store.get_index_probe_total(), int32_max);
    EXPECT_EQ(store.get_validation_count(), int32_max);
    EXPECT_EQ(store.get_admission_count(), 3);
}

TEST(StoreLifecycle, RevisionStopsAtTheLargestInt32Value) {
    retained_resource_store store("main");
    access::set_revision(store, int32_max - 1);
    // An empty string means admission is allowed.
    EXPECT_EQ(access::check_admission_allowed(store), "");
    EXPECT_TRUE(access::advance_revision(store));
    EXPECT_EQ(store.get_revision(), int32_max);
    // Once the revision is at int32_max, advancing returns false and leaves the value as it is.
    // The admission check then names the stuck revision.
    EXPECT_FALSE(access::advance_revision(store));
    EXPECT_EQ(store.get_revision(), int32_max);
    EXPECT_EQ(access::check_admission_allowed(store),
              "retained resource store revision 2147483647 cannot advance");
}

// Closing at the cap still succeeds but does not move the revision. The not-open message is
// reported instead of the revision message.
TEST(StoreLifecycle, CloseAtTheLargestRevisionKeepsIt) {
    retained_resource_store store("main");
    access::set_revision(store, int32_max);
    EXPECT_TRUE(store.close());
    EXPECT_EQ(store.get_state(), "closed");
    EXPECT_EQ(store.get_revision(), int32_max);
    EXPECT_EQ(access::check_admission_allowed(store), "retained resource store is not open");
}

// An invalid store (empty surface) and a closed store are refused with the same message. Only the
// open store gets the empty, allowed result.
TEST(StoreLifecycle, AdmissionIsAllowedOnlyWhenOpen) {
    retained_resource_store open("main");
    retained_resource_store invalid("");
    retained_resource_store closed("main");
    closed.close();
    EXPECT_EQ(access::check_admission_allowed(open), "");
    EXPECT_EQ(access::check_admission_allowed(invalid), "retained resource store is not open");
    EXPECT_EQ(access::check_admission_allowed(closed), "retained resource store is not open");
}

} // namespace
} // namespace vuro

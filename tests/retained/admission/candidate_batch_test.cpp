/*
 * Checks how the retained resource store prepares and commits candidate batches.
 * prepare_candidate_batch checks the store state, the revision, the item count, the command and
 * entry limits and duplicate owners and sequences, in that order. It then preflights each item
 * against the store plus what earlier items staged, and returns a shared handle even when it
 * refuses. commit_candidate_batch refuses a missing, foreign, consumed, stale or changed-input
 * handle, and otherwise applies every item with a single revision step. Most tests use the
 * CandidateBatch fixture, whose five bound owners leave the revision at 5, and build parallel
 * fragment and delta lists with the helpers here.
 */
#include "foundation/format.h"
#include "retained/admission/staging_bucket_count.h"
#include "retained/records/id_index.h"
#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = retained_resource_store_test_access;
using batch_ptr = std::shared_ptr<prepared_candidate_batch>;

// Owner ids o0, o1, ... are shared by bind_owners and updates, so batch item k always names the
// owner bound as k.
std::string owner_name(int32_t k) {
    return "o" + std::to_string(k);
}

// Owner k holds the commands 10k .. 10k + 2.
std::vector<int32_t> owner_sequences(int32_t k) {
    // Stepping by 10 with three commands keeps every owner's sequences apart, so a batch of
    // updates holds no duplicate sequence unless a test adds one.
    return sequence_range(10 * k, 3);
}

// A store with owners o0 .. o{count-1} bound (revision = count).
void bind_owners(retained_resource_store& store, int32_t count) {
    // Each bind passes revision k, the revision before it. Each successful bind advances the
    // revision by one, so binding five owners leaves revision 5. ASSERT_TRUE inside a void helper
    // only leaves the helper on failure.
    for (int32_t k = 0; k < count; ++k) {
        ASSERT_TRUE(
            store.bind_owner(make_fragment(owner_name(k), 1, owner_sequences(k)), make_delta(), k).ok);
    }
}

// Item i of a batch is fragments[i] together with deltas[i]. Prepare and commit each take both
// lists, and commit refuses lists that differ from those prepared.
struct batch_inputs {
    std::vector<fragment_descriptor> fragments;
    std::vector<resource_delta> deltas;
};

// Updates of owners o0 .. o{count-1} to generation 2 with empty deltas.
batch_inputs updates(int32_t count) {
    batch_inputs inputs;
    for (int32_t k = 0; k < count; ++k) {
        // Generation 2 is newer than the bound generation 1, which an update needs; a later test
        // shows generation 1 refused.
        inputs.fragments.push_back(make_fragment(owner_name(k), 2, owner_sequences(k)));
        inputs.deltas.push_back(make_delta());
    }
    return inputs;
}

// A refused batch is still a non-null handle. It records the revision asked for, its message and
// how many items were prepared before the refusal, and it is never consumed.
void expect_refused_batch(const batch_ptr& batch, int32_t revision, const std::string& message,
                          int32_t items) {
    ASSERT_NE(batch, nullptr);
    EXPECT_FALSE(batch->is_ok());
    EXPECT_EQ(batch->get_message(), message);
    EXPECT_EQ(batch->get_expected_revision(), revision);
    EXPECT_EQ(batch->get_item_count(), items);
    EXPECT_FALSE(batch->is_consumed());
}

class CandidateBatch : public ::testing::Test {
  protected:
    // Five bound owners leave the store at revision 5, the revision every refusal in the fixture's
    // tests reports.
    void SetUp() override { bind_owners(store, 5); }

    batch_ptr prepare(const batch_inputs& inputs) {
        // Passing the current revision means only the content of the inputs can refuse the batch.
        return store.prepare_candidate_batch(inputs.fragments, inputs.deltas, store.get_revision());
    }

    retained_resource_store store{test_surface};
};

// For items + commands + 2 x entries: 1+63+0 = 64 gives 64, and 1+64 = 65 gives 128. 1+100+20 =
// 121 and 1+40+24 = 65 both give 128. 1+4000+96 = 4097 and 1+4096 = 4097 give 8192, and the last
// row far exceeds 8192 yet stays at 8192.
TEST(StagingBucketCount, SmallestPowerOfTwoFrom64To8192) {
    struct row {
        int64_t items, commands, entries;
        int32_t buckets;
    };
    const std::vector<row> rows = {
        {1, 1, 0, 64},    {1, 63, 0, 64},      {1, 64, 0, 128},    {1, 100, 10, 128},
        {1, 40, 12, 128}, {1, 4000, 48, 8192}, {1, 4096, 0, 8192}, {4096, 65536, 65536, 8192}};
    for (const row& r : rows) {
        // Streaming the command count names the row that failed.
        EXPECT_EQ(staging_bucket_count(r.items, r.commands, r.entries), r.buckets) << r.commands;
    }
}

// The chain nodes that the duplicate checks of one item's sequences visit in a staging index of the
// given bucket count: every key is looked up (missing, so its whole chain is walked), then added.
int32_t sequence_check_probes(const std::vector<int32_t>& sequences, int32_t buckets) {
    id_index index(buckets);
    for (const int32_t sequence : sequences) {
        // The test's probe total matches the batch's only if the staging builds its sequence keys
        // the same way, with the kind "command-sequence" and an empty name.
        const std::string key = format_identity_key("command-sequence", "", sequence);
        index.find_key(key);
        index.assign_key(key, 0);
    }
    return index.get_probes();
}

// The staging's indexes get the smallest power of two from 64 to 8192 buckets that is at least items
// + commands + 2 x delta entries; the probe total of the duplicate checks shows which.
TEST(CandidateBatchStaging, IndexesAreSizedFromItemsCommandsAndTwiceTheEntries) {
    struct row {
        int32_t commands;
        int32_t entries;
        int32_t buckets;
    };
    // With a single item the sums are 1+63 = 64 for 64 buckets, 1+64 = 65 and 1+40+2x12 = 65 for
    // 128, and 1+4096 = 4097 for 8192.
    for (const row& r : std::vector<row>{{63, 0, 64}, {64, 0, 128}, {40, 12, 128}, {4096, 0, 8192}}) {
        retained_resource_store store(test_surface);
        resource_delta delta = make_delta();
        // The same paints go into the bound delta and into the update's delta.
        for (int32_t i = 0; i < r.entries; ++i) {
            delta.paints.push_back(make_paint("p" + std::to_string(i)));
        }
        const std::vector<int32_t> sequences = sequence_range(0, r.commands);
        // Binding at revision 0 leaves revision 1, the revision the prepare below passes.
        ASSERT_TRUE(store.bind_owner(make_fragment("o", 1, sequences), delta, 0).ok);
        const int32_t expected = sequence_check_probes(sequences, r.buckets);
        // If half the bucket count gave the same total, the probe count could not tell which
        // bucket count the staging used, so such a row would prove nothing.
        ASSERT_NE(expected, sequence_check_probes(sequences, r.buckets / 2)) << r.commands;
        // The delta's paints are stored duplicates: their lookups in the empty staging visit nothing.
        const batch_ptr batch = store.prepare_candidate_batch({make_fragment("o", 2, sequences)}, {delta}, 1);
        ASSERT_TRUE(batch->is_ok()) << batch->get_message();
        // Equality with the sequence-only total, together with the inequality above, pins the
        // bucket count the staging chose.
        EXPECT_EQ(batch->get_staging_probe_count(), expected) << r.commands << " " << r.entries;
    }
}

TEST_F(CandidateBatch, ItemCountMustBe1To4096WithParallelLists) {
    const std::string message =
        "retained resource candidate batch requires 1..4096 parallel fragment/delta items";
    // Three fragments against two deltas: the lists are not parallel.
    batch_inputs three = updates(3);
    three.deltas.pop_back();
    batch_inputs too_many;
    too_many.fragments.assign(4097, make_fragment("x", 2, {1}));
    too_many.deltas.assign(4097, make_delta());
    for (const batch_inputs* inputs : {&three, &too_many}) {
        const batch_ptr batch = prepare(*inputs);
        // A zero staging probe count shows the count check refuses before any duplicate search
        // starts.
        expect_refused_batch(batch, 5, message, 0);
        EXPECT_EQ(batch->get_staging_probe_count(), 0);
    }
    // Empty lists are refused with the same count message.
    expect_refused_batch(store.prepare_candidate_batch({}, {}, 5), 5, message, 0);

    // 4096 items pass the count; these then fail as duplicates of one owner.
    batch_inputs most;
    // Owner x is unbound, but the duplicate search runs before any preflight, so the refusal names
    // the duplicate owner and not the missing binding.
    most.fragments.assign(4096, make_fragment("x", 2, {1}));
    most.deltas.assign(4096, make_delta());
    EXPECT_EQ(prepare(most)->get_message(), "retained resource candidate batch duplicates owner x");
}

TEST_F(CandidateBatch, StateAndRevisionAreCheckedFirst) {
    // The lists are empty, yet the stale revision is reported and not the item count, so the
    // revision is checked before the count.
    expect_refused_batch(store.prepare_candidate_batch({}, {}, 4), 4,
                         "retained resource store stale revision: expected 4, current 5", 0);
    // Close advances a store's revision, as BatchIsStaleAfterAnyCommitOrClose shows. A fresh store
    // closed here is therefore past revision 0, and asking for 0 still reports "not open", so the
    // state is checked before the revision.
    retained_resource_store closed(test_surface);
    closed.close();
    expect_refused_batch(closed.prepare_candidate_batch({}, {}, 0), 0, "retained resource store is not open",
                         0);
}

TEST_F(CandidateBatch, CommandsAndDeltaEntriesMayReach65536) {
    const std::string message = "retained resource candidate batch exceeds 65536 commands or delta entries";
    // Sixteen fragments of 4096 commands each: 65536 commands in all.
    batch_inputs commands;
    for (int32_t k = 0; k < 16; ++k) {
        commands.fragments.push_back(
            make_fragment("big" + std::to_string(k), 2, sequence_range(100000 + 4096 * k, 4096)));
        commands.deltas.push_back(make_delta());
    }
    // Exactly 65536 commands pass the batch limit, and the batch then fails at item 0 because big0
    // was never bound.
    EXPECT_EQ(
        prepare(commands)->get_message(),
        "retained resource candidate batch item 0: retained resource owner big0 requires an initial binding");
    // One more command makes 65537, which is refused with no items.
    commands.fragments.back().commands.push_back(plain_command(1, "big15"));
    expect_refused_batch(prepare(commands), 5, message, 0);

    // 65535 paints in item 0 and one clip in item 1 make 65536 entries, counted across kinds and
    // items, which passes the limit.
    batch_inputs entries = updates(2);
    entries.deltas[0].paints.assign(65535, make_paint("p"));
    entries.deltas[1].clips = {make_clip("c")};
    EXPECT_NE(prepare(entries)->get_message(), message);
    // A second clip makes 65537 entries, which is refused.
    entries.deltas[1].clips.push_back(make_clip("d"));
    expect_refused_batch(prepare(entries), 5, message, 0);
}

TEST_F(CandidateBatch, DuplicateOwnersAndSequencesAreFoundBeforeAnyPreflight) {
    struct row {
        std::function<void(batch_inputs&)> change;
        std::string message;
    };
    // Each row changes three updates held by owners o0, o1 and o2 (sequences 0..2, 10..12 and
    // 20..22). Row 1 repeats owner o0 at item 2. Row 2 turns item 1's 12 into item 0's 1. Row 3
    // repeats 0 inside item 0. Row 4 shows that negative sequences are keyed like any other.
    const std::vector<row> rows = {
        {[](batch_inputs& in) { in.fragments[2].ownerId = "o0"; },
         "retained resource candidate batch duplicates owner o0"},
        {[](batch_inputs& in) { in.fragments[1].commands[2].sequence = 1; },
         "retained resource candidate batch duplicates command sequence 1"},
        {[](batch_inputs& in) { in.fragments[0].commands[1].sequence = 0; },
         "retained resource candidate batch duplicates command sequence 0"},
        {[](batch_inputs& in) {
             in.fragments[1].commands[0].sequence = -7;
             in.fragments[2].commands[0].sequence = -7;
         },
         "retained resource candidate batch duplicates command sequence -7"},
    };
    for (const row& r : rows) {
        batch_inputs inputs = updates(3);
        r.change(inputs);
        const batch_ptr batch = prepare(inputs);
        expect_refused_batch(batch, 5, r.message, 0);
        // A positive staging count with a zero lookup count shows the duplicate search ran and
        // stopped the batch before any preflight.
        EXPECT_GT(batch->get_staging_probe_count(), 0);
        EXPECT_EQ(batch->get_lookup_probe_count(), 0); // no preflight ran
    }
    batch_inputs letter_case = updates(2);
    // O0 differs from o0 only in letter case. It is not taken as a duplicate and fails its
    // preflight as an unbound owner, so owner ids compare with case.
    letter_case.fragments[1] = make_fragment("O0", 2, owner_sequences(1));
    EXPECT_EQ(
        prepare(letter_case)->get_message(),
        "retained resource candidate batch item 1: retained resource owner O0 requires an initial binding");
}

// The store's own code counts its duplicate search and keeps its staged keys apart from the staging
// tables; a derived store fills the tables' indexes. Both refuse a duplicate that follows items that
// would stage resources, or a refused item, with no items and the search's probes only, and count the
// same probes for a refused item and a prepared batch.
TEST(CandidateBatchDuplicates, OwnAndDerivedStoresAgreeAfterStagingOrRefusedItems) {
    // The derived store inherits every constructor and overrides nothing.
    class derived_store : public retained_resource_store {
        using retained_resource_store::retained_resource_store;
    };
    struct row {
        std::function<void(batch_inputs&)> change;
        std::string message;
        int32_t items;
    };
    // Row 2 pairs a refusable item 0 (generation 1) with item 3's sequence 20, which repeats item
    // 2's first command, so the duplicate wins. Row 3 keeps item 0 and refuses item 1.
    const std::vector<row> rows = {
        {[](batch_inputs& in) { in.fragments[3].ownerId = "o1"; },
         "retained resource candidate batch duplicates owner o1", 0},
        {[](batch_inputs& in) {
             in.fragments[0].generation = 1;
             in.fragments[3].commands[1].sequence = 20;
         },
         "retained resource candidate batch duplicates command sequence 20", 0},
        {[](batch_inputs& in) { in.fragments[1].generation = 1; },
         "retained resource candidate batch item 1: retained resource owner o1 requires a newer fragment "
         "generation",
         1},
        {[](batch_inputs&) {}, "ok", 4},
    };
    for (const row& r : rows) {
        batch_inputs inputs = updates(4);
        // Each item brings 40 paints, and every first command references p0.3 from item 0, so
        // items 1..3 depend on item 0's staging. The staging then sizes for 4 + 12 + 2 x 160 = 336
        // and gets 512 buckets.
        for (int32_t k = 0; k < 4; ++k) {
            for (int32_t i = 0; i < 40; ++i) {
                inputs.deltas[static_cast<size_t>(k)].paints.push_back(
                    make_paint("p" + std::to_string(k) + "." + std::to_string(i)));
            }
            inputs.fragments[static_cast<size_t>(k)].commands[0].paintId = "p0.3";
        }
        r.change(inputs);
        retained_resource_store own(test_surface);
        derived_store derived(test_surface);
        bind_owners(own, 4);
        bind_owners(derived, 4);
        // Four binds leave both stores at revision 4.
        const batch_ptr own_batch = own.prepare_candidate_batch(inputs.fragments, inputs.deltas, 4);
        const batch_ptr derived_batch = derived.prepare_candidate_batch(inputs.fragments, inputs.deltas, 4);
        EXPECT_EQ(own_batch->get_message(), r.message);
        EXPECT_EQ(own_batch->get_item_count(), r.items) << r.message;
        EXPECT_EQ(derived_batch->get_message(), r.message);
        EXPECT_EQ(derived_batch->get_item_count(), r.items) << r.message;
        // The probe counts must agree as well as the outcome, so both code paths do the same
        // search work.
        EXPECT_EQ(own_batch->get_staging_probe_count(), derived_batch->get_staging_probe_count())
            << r.message;
        EXPECT_EQ(own_batch->get_lookup_probe_count(), derived_batch->get_lookup_probe_count()) << r.message;
    }
}

// Every bound owner's sequences are its own, so owners bound one at a time can always be updated
// together in one batch.
TEST(CandidateBatchSequences, OwnersThatBindCanBeUpdatedTogether) {
    retained_resource_store store(test_surface);
    // Owner a's sequences are deliberately out of order.
    const fragment_descriptor a = make_fragment("a", 1, {10, 100, 20});
    ASSERT_TRUE(store.bind_owner(a, make_delta(), 0).ok);
    expect_refused(store.bind_owner(make_fragment("b", 1, {100}), make_delta(), 1), 1,
                   "retained resource owner b command sequence 100 is already used by a");
    // The refused bind of b leaves a's command 100 at row 1.
    EXPECT_EQ(store.find_exact_command(a.commands[1]), 1);
    expect_refused(store.bind_owner(make_fragment("c", 1, {50, 50}), make_delta(), 1), 1,
                   "retained resource owner c repeats command sequence 50");
    // Refused binds do not advance the revision, so b still binds at revision 1.
    ASSERT_TRUE(store.bind_owner(make_fragment("b", 1, {200}), make_delta(), 1).ok);

    const std::vector<fragment_descriptor> fragments = {make_fragment("a", 2, {10, 100, 20}),
                                                        make_fragment("b", 2, {200})};
    const std::vector<resource_delta> deltas = {make_delta(), make_delta()};
    const batch_ptr batch = store.prepare_candidate_batch(fragments, deltas, 2);
    ASSERT_TRUE(batch->is_ok()) << batch->get_message();
    // A successful commit moves the revision from 2 to 3.
    expect_result(store.commit_candidate_batch(batch, fragments, deltas), true, 3, 0, 0, 0, "ok");
    EXPECT_EQ(store.find_exact_command(fragments[0].commands[1]), 1);
    EXPECT_EQ(store.find_exact_command_owner(fragments[1].commands[0]), 1);
}

TEST_F(CandidateBatch, FailingItemIsNamedAndEarlierItemsAreKept) {
    batch_inputs inputs = updates(5);
    // Generation 1 is not newer than the bound generation 1, so item 2 is refused and items 0 and
    // 1 are kept, which gives an item count of 2.
    inputs.fragments[2].generation = 1;
    const batch_ptr batch = prepare(inputs);
    expect_refused_batch(
        batch, 5,
        "retained resource candidate batch item 2: retained resource owner o2 requires a newer "
        "fragment generation",
        2);

    batch_inputs empty_item = updates(1);
    empty_item.fragments[0].commands.clear();
    expect_refused_batch(prepare(empty_item), 5,
                         "retained resource candidate batch item 0: fragment o0 requires 1..4096 commands",
                         0);
}

TEST_F(CandidateBatch, LaterItemsSeeWhatEarlierItemsBring) {
    batch_inputs inputs = updates(3);
    // Items 0 and 1 bring identical paints under one id, and item 2's second command references
    // that id.
    inputs.deltas[0].paints = {make_paint("shared")};
    inputs.deltas[1].paints = {make_paint("shared")};
    inputs.fragments[2].commands[1].paintId = "shared";
    const store_snapshot before = store_snapshot::of(store);
    const batch_ptr batch = prepare(inputs);
    ASSERT_TRUE(batch->is_ok()) << batch->get_message();
    // Preparing leaves the store untouched; only the commit writes.
    EXPECT_EQ(store_snapshot::of(store), before);
    EXPECT_EQ(batch->get_item_count(), 3);
    EXPECT_EQ(batch->get_validation_count(), 1);
    EXPECT_EQ(batch->get_explicit_comparison_count(), 1);
    EXPECT_EQ(batch->get_staging_tally_a(), 0);
    EXPECT_EQ(batch->get_staging_tally_b(), 0);

    expect_result(store.commit_candidate_batch(batch, inputs.fragments, inputs.deltas), true, 6, 1, 1, 0,
                  "ok");
    // The identical paint from two items is stored once, at row 0, which item 2's command 1
    // records.
    EXPECT_EQ(store.get_paint_count(), 1);
    EXPECT_EQ(store.get_owner_command_paint_row(2, 1), 0);
    // Five binds and one batch make six admissions, so a batch counts as one admission.
    EXPECT_EQ(store.get_admission_count(), 6);
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(store.get_owner_generation(k), 2);
    }
    EXPECT_EQ(store.get_owner_generation(3), 1);

    batch_inputs colliding = updates(2);
    for (fragment_descriptor& fragment : colliding.fragments) {
        fragment.generation = 3;
    }
    colliding.deltas[0].clips = {make_clip("c")};
    // The same clip id with a different radius in a later item collides with the clip item 0
    // staged.
    colliding.deltas[1].clips = {make_clip("c")};
    colliding.deltas[1].clips[0].radius = 9;
    EXPECT_EQ(prepare(colliding)->get_message(),
              "retained resource candidate batch item 1: retained clip identity collision for c");
}

TEST_F(CandidateBatch, StagedRowsLandWhereTheCommandsRecordThem) {
    resource_delta stored = make_delta();
    stored.paints = {make_paint("s0"), make_paint("s1"), make_paint("s2")};
    // The update at revision 5 stores s0..s2 at paint rows 0..2 and moves the revision to 6.
    ASSERT_TRUE(store.update_owner(make_fragment("o4", 2, owner_sequences(4)), stored, 5).ok);
    batch_inputs inputs = updates(2);
    inputs.deltas[0].paints = {make_paint("n0"), make_paint("n1")};
    inputs.deltas[1].paints = {make_paint("m0"), make_paint("m1")};
    inputs.fragments[1].commands[0].paintId = "n0";
    inputs.fragments[1].commands[1].paintId = "m1";
    inputs.fragments[1].commands[2].paintId = "s2";
    const batch_ptr batch = prepare(inputs);
    ASSERT_TRUE(batch->is_ok()) << batch->get_message();
    ASSERT_TRUE(store.commit_candidate_batch(batch, inputs.fragments, inputs.deltas).ok);
    // The batch stores n0, n1, m0 and m1 at rows 3..6 in item order, so n0 sits at row 3, m1 at
    // row 6 and the stored s2 at row 2.
    EXPECT_EQ(store.get_owner_command_paint_row(1, 0), 3);
    EXPECT_EQ(store.get_owner_command_paint_row(1, 1), 6);
    EXPECT_EQ(store.get_owner_command_paint_row(1, 2), 2);
    EXPECT_EQ(store.get_stored_paint(3).id, "n0");
    EXPECT_EQ(store.get_stored_paint(6).id, "m1");
}

TEST_F(CandidateBatch, CommitRefusalsInOrder) {
    retained_resource_store other(test_surface);
    const batch_inputs inputs = updates(3);
    const batch_ptr batch = prepare(inputs);
    ASSERT_TRUE(batch->is_ok());
    const batch_ptr refused = store.prepare_candidate_batch({}, {}, 5);

    // A missing handle reports the store's own revision, 5.
    expect_refused(store.commit_candidate_batch(nullptr, inputs.fragments, inputs.deltas), 5,
                   "retained resource prepared candidate batch is missing");
    // A foreign store reports its own revision, 0, for a prepared batch and for a refused one
    // alike.
    expect_refused(other.commit_candidate_batch(batch, inputs.fragments, inputs.deltas), 0,
                   "retained resource prepared candidate batch belongs to another store");
    expect_refused(other.commit_candidate_batch(refused, {}, {}), 0,
                   "retained resource prepared candidate batch belongs to another store");
    // On its own store a refused batch repeats its prepare-time refusal.
    expect_refused(store.commit_candidate_batch(refused, {}, {}), 5,
                   "retained resource candidate batch requires 1..4096 parallel fragment/delta items");

    // The changes are: fragments reordered alone, both lists reordered, the last item dropped, an
    // extra delta, one opaque command field, and a paint added to a delta.
    const std::vector<std::function<void(batch_inputs&)>> changes = {
        [](batch_inputs& in) { std::swap(in.fragments[0], in.fragments[1]); },
        [](batch_inputs& in) {
            std::swap(in.fragments[0], in.fragments[1]);
            std::swap(in.deltas[0], in.deltas[1]);
        },
        [](batch_inputs& in) {
            in.fragments.pop_back();
            in.deltas.pop_back();
        },
        [](batch_inputs& in) { in.deltas.push_back(make_delta()); },
        [](batch_inputs& in) { in.fragments[2].commands[0].opaqueInt3 = 5; },
        [](batch_inputs& in) { in.deltas[1].paints = {make_paint("p")}; },
    };
    const store_snapshot before = store_snapshot::of(store);
    for (size_t i = 0; i < changes.size(); ++i) {
        batch_inputs changed = inputs;
        changes[i](changed);
        EXPECT_FALSE(batch->matches_inputs(changed.fragments, changed.deltas)) << i;
        expect_refused(store.commit_candidate_batch(batch, changed.fragments, changed.deltas), 5,
                       "retained resource prepared candidate batch inputs were changed or reordered");
    }
    // Refused commits leave the store unchanged and the batch unconsumed, so it can still commit.
    EXPECT_EQ(store_snapshot::of(store), before);
    EXPECT_FALSE(batch->is_consumed());

    // A validation does not move the revision, so the batch prepared at 5 still commits.
    ASSERT_TRUE(store.validate_update(make_fragment("o4", 2, owner_sequences(4)), make_delta(), 5).ok);
    ASSERT_TRUE(store.commit_candidate_batch(batch, inputs.fragments, inputs.deltas).ok);
    EXPECT_TRUE(batch->is_consumed());
    // Consumed comes before a stale revision and changed inputs.
    expect_refused(store.commit_candidate_batch(batch, {}, {}), 6,
                   "retained resource prepared candidate batch was already consumed");
    // Ownership is checked before consumption: the other store still answers that the batch
    // belongs elsewhere.
    expect_refused(other.commit_candidate_batch(batch, inputs.fragments, inputs.deltas), 0,
                   "retained resource prepared candidate batch belongs to another store");
}

TEST_F(CandidateBatch, BatchIsStaleAfterAnyCommitOrClose) {
    const batch_inputs inputs = updates(2);
    const batch_ptr before_bind = prepare(inputs);
    // Binding at revision 5 moves the store to 6, which makes the earlier batch stale.
    ASSERT_TRUE(store.bind_owner(make_fragment("late", 1, {900}), make_delta(), 5).ok);
    expect_refused(store.commit_candidate_batch(before_bind, inputs.fragments, inputs.deltas), 6,
                   "retained resource prepared candidate batch is stale: expected 5, current 6");
    const batch_ptr before_close = prepare(inputs);
    // Close moves the revision from 6 to 7, which makes the batch prepared at 6 stale.
    store.close();
    expect_refused(store.commit_candidate_batch(before_close, inputs.fragments, inputs.deltas), 7,
                   "retained resource prepared candidate batch is stale: expected 6, current 7");
}

TEST_F(CandidateBatch, BatchAdvancesTheRevisionOnceAndSumsItsItems) {
    batch_inputs inputs = updates(5);
    // Items 0 and 3 both bring image i at generation 1, and item 3 also brings generation 2.
    inputs.deltas[0].images = {make_image("i", 1)};
    inputs.deltas[3].images = {make_image("i", 1), make_image("i", 2)};
    inputs.deltas[4].glyphs = {make_glyph(glyph_id('e'))};
    const batch_ptr batch = prepare(inputs);
    ASSERT_TRUE(batch->is_ok()) << batch->get_message();
    const int32_t probes_before = store.get_index_probe_total();
    const int32_t validations_before = store.get_validation_count();
    const operation_result result = store.commit_candidate_batch(batch, inputs.fragments, inputs.deltas);
    expect_result(result, true, 6, batch->get_validation_count(), batch->get_explicit_comparison_count(),
                  batch->get_payload_comparison_count(), "ok");
    EXPECT_EQ(batch->get_validation_count(), 3);
    EXPECT_EQ(batch->get_payload_comparison_count(), 1);
    EXPECT_EQ(store.get_revision(), 6);
    EXPECT_EQ(store.get_admission_count(), 6);
    EXPECT_EQ(store.get_validation_count(), validations_before + 3);
    // The commit may probe beyond the lookups counted at prepare time, so only a lower bound
    // holds.
    EXPECT_GE(store.get_index_probe_total(), probes_before + batch->get_lookup_probe_count());
    EXPECT_EQ(store.get_payload_bytes(), 12);
    // The latest-image key for i resolves to row 1.
    EXPECT_EQ(store.find_index_key(format_identity_key("image-latest", "i", 0)), 1);
}

TEST(CandidateBatchHandle, SumsAreTheItemsSumsClampedToInt32) {
    const fragment_descriptor fragment = make_fragment("x", 1, {1});
    // Every item carries 7 validations and lookup probes five below INT32_MAX.
    preflight_result heavy = preflight_result::construct("x", 1);
    heavy.validations = 7;
    heavy.lookup_probes = std::numeric_limits<int32_t>::max() - 5;
    std::vector<std::shared_ptr<prepared_admission>> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(
            std::make_shared<prepared_admission>(nullptr, heavy, fragment, make_delta(), 0, false));
    }
    // A null store token, three items, and staging figures 11, 12 and 13.
    prepared_candidate_batch batch(nullptr, 3, true, "ok", items, 11, 12, 13);
    // Validations add up: 3 x 7 = 21.
    EXPECT_EQ(batch.get_validation_count(), 21);
    // Three near-maximum probe counts exceed int32, so the sum clamps to INT32_MAX.
    EXPECT_EQ(batch.get_lookup_probe_count(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(batch.get_staging_probe_count(), 11);
    EXPECT_EQ(batch.get_staging_tally_a(), 12);
    EXPECT_EQ(batch.get_staging_tally_b(), 13);
    EXPECT_EQ(batch.get_item_count(), 3);
    // Marking twice leaves the handle consumed without fault.
    batch.mark_consumed();
    batch.mark_consumed();
    EXPECT_TRUE(batch.is_consumed());
    // A handle made with a null token does not match a null store.
    EXPECT_FALSE(batch.belongs_to_store(nullptr));

    EXPECT_TRUE(
        batch.matches_inputs({fragment, fragment, fragment}, {make_delta(), make_delta(), make_delta()}));
    // Three items against two deltas do not match.
    EXPECT_FALSE(batch.matches_inputs({fragment, fragment, fragment}, {make_delta(), make_delta()}));
    // Index 3 is one past the last item, and -1 is below the first; both are refused.
    const preflight_result outside = batch.rebuild_item_admission(3, fragment, make_delta());
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.message, "retained resource prepared candidate batch has no such item");
    EXPECT_EQ(batch.rebuild_item_admission(-1, fragment, make_delta()).message,
              "retained resource prepared candidate batch has no such item");

    prepared_candidate_batch empty(nullptr, 0, false, "no", {}, 0, 0, 0);
    EXPECT_EQ(empty.get_item_count(), 0);
    EXPECT_EQ(empty.get_validation_count(), 0);
    // An empty batch matches empty lists.
    EXPECT_TRUE(empty.matches_inputs({}, {}));
}

TEST(CandidateBatchLimits, BatchOf4096Updates) {
    retained_resource_store store(test_surface);
    for (int32_t k = 0; k < 4096; ++k) {
        // Owner k holds the single sequence k, and the bind passes revision k.
        ASSERT_TRUE(store.bind_owner(make_fragment(owner_name(k), 1, {k}), make_delta(), k).ok);
    }
    batch_inputs inputs;
    for (int32_t k = 0; k < 4096; ++k) {
        inputs.fragments.push_back(make_fragment(owner_name(k), 2, {k}));
        inputs.deltas.push_back(make_delta());
        inputs.deltas.back().paints = {make_paint("p" + std::to_string(k))};
        inputs.fragments.back().commands[0].paintId = "p" + std::to_string((k * 7) % 4096);
    }
    // Item k references a paint that item (7k mod 4096) brings, earlier or later: only earlier ones
    // exist when item k is checked.
    const batch_ptr failing = store.prepare_candidate_batch(inputs.fragments, inputs.deltas, 4096);
    EXPECT_EQ(
        failing->get_message(),
        "retained resource candidate batch item 1: retained resource owner o1 references missing paint p7");
    for (int32_t k = 0; k < 4096; ++k) {
        // Item k now references p(k/2), which comes from itself or an earlier item.
        inputs.fragments[k].commands[0].paintId = "p" + std::to_string(k / 2);
    }
    const batch_ptr batch = store.prepare_candidate_batch(inputs.fragments, inputs.deltas, 4096);
    ASSERT_TRUE(batch->is_ok()) << batch->get_message();
    EXPECT_EQ(batch->get_item_count(), 4096);
    ASSERT_TRUE(store.commit_candidate_batch(batch, inputs.fragments, inputs.deltas).ok);
    // 4096 binds and one batch leave revision 4097.
    EXPECT_EQ(store.get_revision(), 4097);
    EXPECT_EQ(store.get_paint_count(), 4096);
    // Paints are stored in item order, so item 4095's reference to p2047 lands on row 2047.
    EXPECT_EQ(store.get_owner_command_paint_row(4095, 0), 2047);
    EXPECT_EQ(store.get_stored_paint(2047).id, "p2047");
}

} // namespace
} // namespace vuro

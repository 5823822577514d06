/*
 * Tests preflight_single_admission, which checks a fragment and its resource delta for a bind or
 * an update without changing the store. The cases fix the order of the checks (open store,
 * revision, surface, fragment, owner rules, delta size, then each delta kind in turn), the exact
 * refusal messages, and which counters and binding fields a refusal keeps. They also fix the
 * limits on the revision, on delta entries and on command sequences. Fixtures bind owners through
 * bind_owner at the current revision first, and store_snapshot comparisons show that a preflight
 * leaves the store as it was.
 */
#include "tests/retained/admission/admission_test_support.h"

#include "foundation/format.h"
#include "retained/records/id_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = retained_resource_store_test_access;

// A store with owner "a" bound to the commands 10..19 (revision 1).
class OwnerPreflight : public ::testing::Test {
  protected:
    void SetUp() override {
        // This bind at revision 0 must succeed; it leaves the store at revision 1, which the tests
        // below expect.
        ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, sequence_range(10, 10)), make_delta(), 0).ok);
    }

    // Both helpers preflight at the store's current revision, so the revision check passes and
    // only the other rules can refuse.
    preflight_result bind(const fragment_descriptor& fragment, const resource_delta& delta = make_delta()) {
        return store.preflight_single_admission(fragment, delta, store.get_revision(), admission_bind);
    }
    preflight_result update(const fragment_descriptor& fragment, const resource_delta& delta = make_delta()) {
        return store.preflight_single_admission(fragment, delta, store.get_revision(), admission_update);
    }

    retained_resource_store store{test_surface};
};

// A refusal that stops before any admission work leaves every counter at zero, no new paints, both
// sequence bounds at -1 and an empty command list.
void expect_refused_untouched(const preflight_result& pf, const std::string& message) {
    EXPECT_FALSE(pf.ok);
    EXPECT_EQ(pf.message, message);
    EXPECT_EQ(pf.validations, 0);
    EXPECT_EQ(pf.explicit_comparisons, 0);
    EXPECT_EQ(pf.payload_comparisons, 0);
    EXPECT_EQ(pf.lookup_probes, 0);
    EXPECT_TRUE(pf.new_paints.empty());
    EXPECT_EQ(pf.binding.first_sequence, -1);
    EXPECT_EQ(pf.binding.last_sequence, -1);
    EXPECT_TRUE(pf.binding.commands.empty());
}

// The delta's surface and the expected revision 99 are also wrong, yet both stores give the
// open-store message for either kind, so that check comes first. The binding still carries the
// owner and generation it was given.
TEST(OwnerPreflightState, ClosedAndInvalidStoresRefuseEveryPreflightFirst) {
    retained_resource_store closed(test_surface);
    closed.close();
    retained_resource_store invalid("");
    resource_delta wrong_surface = make_delta();
    wrong_surface.surface = "elsewhere";
    wrong_surface.paints = {make_paint("p")};
    for (retained_resource_store* store : {&closed, &invalid}) {
        for (const admission_kind kind : {admission_bind, admission_update}) {
            const store_snapshot before = store_snapshot::of(*store);
            const preflight_result pf =
                store->preflight_single_admission(make_fragment("x", 1, {1}), wrong_surface, 99, kind);
            expect_refused_untouched(pf, "retained resource store is not open");
            EXPECT_EQ(pf.binding.owner_id, "x");
            EXPECT_EQ(pf.binding.fragment_generation, 1);
            EXPECT_EQ(store_snapshot::of(*store), before);
        }
    }
}

TEST(OwnerPreflightState, StaleRevisionNamesBothRevisions) {
    retained_resource_store store(test_surface);
    // An older expected revision and a negative one are both refused, and the message prints each
    // number exactly as given.
    access::set_revision(store, 5);
    expect_refused_untouched(
        store.preflight_single_admission(make_fragment("x", 1, {1}), make_delta(), 4, admission_bind),
        "retained resource store stale revision: expected 4, current 5");
    expect_refused_untouched(
        store.preflight_single_admission(make_fragment("x", 1, {1}), make_delta(), -6, admission_bind),
        "retained resource store stale revision: expected -6, current 5");
}

// The revision never wraps: at the largest int32 revision nothing may be admitted, because its commit
// could not move the revision on.
TEST(OwnerPreflightState, LargestRevisionRefusesAdmissionBeforeOtherChecks) {
    retained_resource_store store(test_surface);
    const int32_t largest = std::numeric_limits<int32_t>::max();
    access::set_revision(store, largest);
    // The message names the current revision, which is the largest int32.
    const std::string message = "retained resource store revision 2147483647 cannot advance";
    expect_refused_untouched(
        store.preflight_single_admission(make_fragment("x", 1, {1}), make_delta(), largest, admission_bind),
        message);
    // Each entry point that admits refuses with the same message: single bind, validation,
    // prepared bind and candidate batch.
    expect_refused(store.bind_owner(make_fragment("x", 1, {1}), make_delta(), largest), largest, message);
    expect_refused(store.validate_bind(make_fragment("x", 1, {1}), make_delta(), largest), largest, message);
    EXPECT_EQ(store.prepare_bind(make_fragment("x", 1, {1}), make_delta(), largest)->get_message(), message);
    EXPECT_EQ(
        store.prepare_candidate_batch({make_fragment("x", 2, {1})}, {make_delta()}, largest)->get_message(),
        message);
    // One below the largest, a bind is admitted and its commit moves the revision up to the
    // largest value.
    access::set_revision(store, largest - 1);
    EXPECT_TRUE(store.bind_owner(make_fragment("x", 1, {1}), make_delta(), largest - 1).ok);
    EXPECT_EQ(store.get_revision(), largest);
}

TEST_F(OwnerPreflight, SurfaceMustMatchByteForByte) {
    resource_delta delta = make_delta();
    // Any surface other than the store's own is refused before any counter moves.
    delta.surface = "Main";
    expect_refused_untouched(bind(make_fragment("b", 1, {50}), delta),
                             "retained resource delta surface does not match store");
}

TEST_F(OwnerPreflight, FragmentValidatorTextIsTheMessage) {
    // A validator failure becomes the preflight message word for word: a zero generation for a
    // bind, and an empty command list for an update.
    fragment_descriptor no_generation = make_fragment("b", 1, {50});
    no_generation.generation = 0;
    expect_refused_untouched(
        bind(no_generation),
        "retained owner fragment requires bounded identity, positive generation, and source");
    fragment_descriptor no_commands = make_fragment("b", 1, {});
    expect_refused_untouched(update(no_commands), "fragment b requires 1..4096 commands");
}

// Each row breaks one step and every step after it, so the earliest broken step names the refusal:
// revision, then surface, then the fragment, then the owner rules.
TEST_F(OwnerPreflight, EarlierStepsAreTestedFirst) {
    // The foreign owner z fails fragment validation, and owner a is already bound, so this
    // fragment would also fail the owner rules; each row shows which of these steps is reached
    // first.
    fragment_descriptor invalid_bound = make_fragment("a", 1, {100});
    invalid_bound.commands.front().owner = "z";
    resource_delta wrong_surface = make_delta();
    wrong_surface.surface = "other";
    struct row {
        int32_t revision;
        resource_delta delta;
        std::string message;
    };
    // Example: in the first row revision 0 is stale against revision 1, so that message wins
    // although the surface is wrong as well.
    const std::vector<row> rows = {
        {0, wrong_surface, "retained resource store stale revision: expected 0, current 1"},
        {1, wrong_surface, "retained resource delta surface does not match store"},
        {1, make_delta(), "fragment a contains foreign command owner z"},
    };
    for (const row& r : rows) {
        expect_refused_untouched(
            store.preflight_single_admission(invalid_bound, r.delta, r.revision, admission_bind), r.message);
    }
}

TEST_F(OwnerPreflight, BindRules) {
    // c takes 25..40, which leaves 20..24 free between a at 10..19 and c.
    ASSERT_TRUE(
        store.bind_owner(make_fragment("c", 1, sequence_range(25, 16)), make_delta(), 1).ok); // 25..40
    struct row {
        std::string owner;
        std::vector<int32_t> sequences;
        std::string message;
    };
    // The range runs from the first listed sequence to the last, ends included, and a range whose
    // first is above its last overlaps nothing. {30, 10, 20} therefore passes the range test and
    // is refused on 30, which c holds, before its 10 is reached. When a range overlaps both a and
    // c, a is the one named.
    const std::vector<row> rows = {
        {"a", {100}, "retained resource owner a is already bound"},
        {"b", {19, 21}, "retained resource owner b command range overlaps a"}, // first == a's last
        {"b", {5, 10}, "retained resource owner b command range overlaps a"},  // last == a's first
        {"b", {20, 24}, "ok"},                                                 // between a and c
        {"b", {45, 21, 22}, "ok"},                                             // range 45..22 touches nothing
        {"b", {30, 10, 20}, "retained resource owner b command sequence 30 is already used by c"},
        {"b", {15, 35}, "retained resource owner b command range overlaps a"}, // a and c: a's row decides
        {"b", {41, 24}, "ok"},
    };
    // A preflight binds nothing, so every row runs against the same store holding only a and c.
    for (const row& r : rows) {
        const preflight_result pf = bind(make_fragment(r.owner, 1, r.sequences));
        EXPECT_EQ(pf.message, r.message) << r.sequences.front();
        EXPECT_EQ(pf.ok, r.message == "ok");
    }
}

TEST_F(OwnerPreflight, RefusedBindKeepsTheOwnerLookupProbes) {
    // Even when refused, the result keeps the probes spent on the owner lookup, while the first
    // sequence of the binding stays -1.
    const preflight_result pf = bind(make_fragment("a", 2, {100}));
    EXPECT_EQ(pf.message, "retained resource owner a is already bound");
    EXPECT_GE(pf.lookup_probes, 1);
    EXPECT_EQ(pf.binding.first_sequence, -1);
}

TEST_F(OwnerPreflight, UpdateRules) {
    std::vector<int32_t> changed = sequence_range(10, 10);
    changed[4] = 99;
    struct row {
        fragment_descriptor fragment;
        std::string message;
    };
    // The update checks run in order: an existing binding, then a strictly newer generation, then
    // the exact command list. 0x7fffffff counts as newer than 1. The list changed differs from a's
    // stored list only at position 4 and is still refused, so every sequence must match, not only
    // the two ends.
    const std::vector<row> rows = {
        {make_fragment("b", 2, {1}), "retained resource owner b requires an initial binding"},
        {make_fragment("a", 1, sequence_range(10, 10)),
         "retained resource owner a requires a newer fragment generation"},
        {make_fragment("a", 1, sequence_range(10, 11)), // the generation is tested before the range
         "retained resource owner a requires a newer fragment generation"},
        {make_fragment("a", 0x7fffffff, sequence_range(10, 10)), "ok"},
        {make_fragment("a", 2, sequence_range(10, 11)),
         "retained resource owner a must preserve its exact command range"},
        {make_fragment("a", 2, sequence_range(10, 9)),
         "retained resource owner a must preserve its exact command range"},
        {make_fragment("a", 2, changed), "retained resource owner a must preserve its exact command range"},
        {make_fragment("a", 2, sequence_range(10, 10)), "ok"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(update(r.fragment).message, r.message)
            << r.fragment.ownerId << " " << r.fragment.generation;
    }
}

// Owner "m" holds an image command for image i at generation 3.
class ImageCommandOwner : public OwnerPreflight {
  protected:
    void SetUp() override {
        OwnerPreflight::SetUp();
        resource_delta delta = make_delta();
        delta.images = {make_image("i", 3)};
        // m is bound to commands 200 and 201; the first is an image command naming image i at
        // generation 3, and the delta holds image i at generation 3.
        ASSERT_TRUE(store.bind_owner(image_fragment(1, "i", 3), delta, store.get_revision()).ok);
    }

    // Only the first command is made an image command; the second keeps the kind make_fragment
    // gives it.
    static fragment_descriptor image_fragment(int32_t generation, const std::string& image,
                                              int32_t image_generation) {
        fragment_descriptor fragment = make_fragment("m", generation, {200, 201});
        fragment.commands[0].kind = "image";
        fragment.commands[0].resourceId = image;
        fragment.commands[0].imageGeneration = image_generation;
        return fragment;
    }
};

TEST_F(ImageCommandOwner, UpdateMayNotMoveAnImageCommandBackwards) {
    struct row {
        std::string image;
        int32_t generation;
        std::string message;
    };
    // A lower image generation is refused and the message names both numbers; an equal or higher
    // one passes, and image j has no stored command to regress from. For the -1 row the delta's
    // image stays at generation 1 while the command names -1.
    const std::vector<row> rows = {
        {"i", 2, "retained resource owner m image i generation regressed from 3 to 2"},
        {"i", -1, "retained resource owner m image i generation regressed from 3 to -1"},
        {"i", 3, "ok"},
        {"i", 4, "ok"},
        {"j", 1, "ok"},
    };
    for (const row& r : rows) {
        resource_delta delta = make_delta();
        delta.images = {make_image(r.image, r.generation == -1 ? 1 : r.generation)};
        EXPECT_EQ(update(image_fragment(2, r.image, r.generation), delta).message, r.message)
            << r.image << "@" << r.generation;
    }
}

// Every listed command is held back by its stored command row, but only by a stored image command of
// the same image: a stored command of another kind keeps an image generation too, which does not
// count.
TEST_F(ImageCommandOwner, EveryCommandIsHeldBackOnlyByAStoredImageCommand) {
    // The first stored command keeps its default kind but carries image i at generation 5, while
    // the second is a real image command at generation 3.
    fragment_descriptor stored = make_fragment("r", 1, {300, 301});
    stored.commands[0].resourceId = "i";
    stored.commands[0].imageGeneration = 5;
    stored.commands[1].kind = "image";
    stored.commands[1].resourceId = "i";
    stored.commands[1].imageGeneration = 3;
    ASSERT_TRUE(store.bind_owner(stored, make_delta(), store.get_revision()).ok);
    struct row {
        int32_t second_generation;
        std::string message;
    };
    // Updating both commands to image i at 3 passes despite the stored 5 on the non-image command;
    // lowering the second command to 2 regresses it from its stored 3.
    const std::vector<row> rows = {
        {3, "ok"},
        {2, "retained resource owner r image i generation regressed from 3 to 2"},
    };
    for (const row& r : rows) {
        fragment_descriptor moved = make_fragment("r", 2, {300, 301});
        for (command_descriptor& command : moved.commands) {
            command.kind = "image";
            command.resourceId = "i";
            command.imageGeneration = 3;
        }
        moved.commands[1].imageGeneration = r.second_generation;
        EXPECT_EQ(update(moved).message, r.message) << r.second_generation;
    }
}

TEST_F(ImageCommandOwner, EachCommandIsCheckedWhollyBeforeTheNext) {
    // The last sequence is wrong here, but the first command's regression is reported: each
    // command is checked completely before the next one is looked at.
    fragment_descriptor regressed_first = image_fragment(2, "i", 2);
    regressed_first.commands[1].sequence = 999;
    EXPECT_EQ(update(regressed_first).message,
              "retained resource owner m image i generation regressed from 3 to 2");

    // When the broken sequence and the regression are both on the first command, the sequence is
    // reported, so within a command the sequence is tested before the image generation.
    fragment_descriptor moved_first = image_fragment(2, "i", 2);
    moved_first.commands[0].sequence = 999;
    EXPECT_EQ(update(moved_first).message, "retained resource owner m must preserve its exact command range");

    // A listed command that is not an image command is not held back, even though it names image i
    // at a generation below the stored 3.
    fragment_descriptor other_kind = image_fragment(2, "i", 1);
    other_kind.commands[0].kind = "rect";
    EXPECT_EQ(update(other_kind).message, "ok");
}

TEST_F(OwnerPreflight, DeltaOfMoreThan65536EntriesIsRefusedBeforeAdmission) {
    resource_delta delta = make_delta();
    // 65536 paints plus one clip make 65537 entries; this refusal happens before validation, so no
    // validation or comparison is counted.
    delta.paints.assign(65536, make_paint("p"));
    delta.clips = {make_clip("c")};
    const preflight_result pf = bind(make_fragment("b", 1, {50}), delta);
    EXPECT_EQ(pf.message, "retained resource delta exceeds 65536 entries");
    EXPECT_EQ(pf.validations, 0);
    EXPECT_EQ(pf.explicit_comparisons, 0);
    // The owner rules come before the size of the delta.
    EXPECT_EQ(bind(make_fragment("a", 2, {100}), delta).message,
              "retained resource owner a is already bound");
    EXPECT_EQ(update(make_fragment("b", 2, {50}), delta).message,
              "retained resource owner b requires an initial binding");
}

TEST(OwnerPreflightLimits, DeltaOfExactly65536NewEntriesFitsAnEmptyStore) {
    retained_resource_store store(test_surface);
    resource_delta delta = make_delta();
    // 65536 distinct paints fit an empty store, and each one is validated once and listed as new.
    for (int32_t i = 0; i < 65536; ++i) {
        delta.paints.push_back(make_paint("p" + std::to_string(i)));
    }
    const preflight_result pf =
        store.preflight_single_admission(make_fragment("b", 1, {1}), delta, 0, admission_bind);
    EXPECT_EQ(pf.message, "ok");
    EXPECT_EQ(pf.validations, 65536);
    EXPECT_EQ(pf.new_paints.size(), 65536u);

    // With a single clip already stored, the same delta now fails the store-wide limit rather than
    // the per-delta one.
    ASSERT_TRUE(store
                    .bind_owner(
                        make_fragment("seed", 1, {900}),
                        [] {
                            resource_delta seed = make_delta();
                            seed.clips = {make_clip("c")};
                            return seed;
                        }(),
                        0)
                    .ok);
    EXPECT_EQ(store.preflight_single_admission(make_fragment("b", 1, {1}), delta, 1, admission_bind).message,
              "retained resource store exceeds 65536 entries/commands or 64 MiB");
}

// Paints, images, glyphs, clips and transforms are admitted in that order and the first refusal ends
// the delta: with one invalid resource of every kind, taking away the kinds from the front in turn
// moves the refusal to the next kind.
TEST_F(OwnerPreflight, DeltaKindsAreAdmittedInOrder) {
    resource_delta delta = make_delta();
    paint_descriptor paint = make_paint("p");
    paint.opacity = 101;
    image_descriptor image = make_image("i", 1);
    image.alphaMode = "premultiplied";
    glyph_alpha_descriptor glyph = make_glyph(glyph_id('a'));
    glyph.source = "";
    clip_descriptor clip = make_clip("c");
    clip.width = 0;
    transform_descriptor transform = make_transform("t");
    transform.scaleXPercent = 0;
    // Each kind gets one resource that breaks one of its rules.
    delta.paints = {paint};
    delta.images = {image};
    delta.glyphs = {glyph};
    delta.clips = {clip};
    delta.transforms = {transform};
    struct row {
        std::string message;
        std::function<void(resource_delta&)> take_away;
    };
    // After each row the kind just named is cleared, so the next refusal moves to the next kind;
    // every row counts a single validation, the one for the refused resource, since all earlier
    // kinds are empty by then.
    const std::vector<row> rows = {
        {"render paint p requires opacity from 0 through 100", [](resource_delta& d) { d.paints.clear(); }},
        {"render image i requires alphaMode=straight", [](resource_delta& d) { d.images.clear(); }},
        {"render glyph alpha resource " + glyph_id('a') + " requires a source",
         [](resource_delta& d) { d.glyphs.clear(); }},
        {"retained resource clip c requires positive bounds and a nonnegative radius",
         [](resource_delta& d) { d.clips.clear(); }},
        {"render transform t scale must be within 1..10000 percent", [](resource_delta&) {}},
    };
    for (const row& r : rows) {
        const preflight_result pf = bind(make_fragment("b", 1, {50}), delta);
        EXPECT_EQ(pf.message, r.message);
        EXPECT_EQ(pf.validations, 1) << r.message;
        r.take_away(delta);
    }
}

TEST_F(OwnerPreflight, RefusedResourceKeepsTheCountersMovedSoFar) {
    resource_delta delta = make_delta();
    paint_descriptor other = make_paint("p");
    other.opacity = 50;
    // The first p is new and validated, the repeat is compared against it, and the third has the
    // same id with a different opacity. The expected counts show one validation and two explicit
    // comparisons before the collision refuses it.
    delta.paints = {make_paint("p"), make_paint("p"), other};
    const preflight_result pf = bind(make_fragment("b", 1, {50}), delta);
    EXPECT_FALSE(pf.ok);
    EXPECT_EQ(pf.message, "retained paint identity collision for p");
    EXPECT_EQ(pf.validations, 1);
    EXPECT_EQ(pf.explicit_comparisons, 2);
    ASSERT_EQ(pf.new_paints.size(), 1u);
    EXPECT_EQ(pf.binding.first_sequence, -1);
}

TEST_F(OwnerPreflight, SuccessfulPreflightHoldsOneEntryPerCommandInListOrder) {
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    // Sequences 70, 50, 60 give first 70 and last 60, because the bounds are the first and last
    // listed sequences, not the smallest and largest.
    fragment_descriptor fragment = make_fragment("b", 3, {70, 50, 60});
    fragment.commands[1].paintId = "p";
    const store_snapshot before = store_snapshot::of(store);
    const preflight_result pf = bind(fragment, delta);
    EXPECT_TRUE(pf.ok);
    EXPECT_EQ(pf.message, "ok");
    EXPECT_EQ(pf.binding.owner_id, "b");
    EXPECT_EQ(pf.binding.fragment_generation, 3);
    EXPECT_EQ(pf.binding.first_sequence, 70);
    EXPECT_EQ(pf.binding.last_sequence, 60);
    ASSERT_EQ(pf.binding.commands.size(), 3u);
    EXPECT_EQ(pf.binding.commands[1].sequence, 50);
    // Only command 1 names a paint, so it alone gets a row; every other command has -1 for every
    // kind.
    EXPECT_EQ(pf.binding.paint_rows, (std::vector<int32_t>{-1, 0, -1}));
    for (const std::vector<int32_t>* rows : {&pf.binding.image_rows, &pf.binding.glyph_rows,
                                             &pf.binding.clip_rows, &pf.binding.transform_rows}) {
        EXPECT_EQ(*rows, (std::vector<int32_t>{-1, -1, -1}));
    }
    EXPECT_EQ(store_snapshot::of(store), before);
}

// After the range test, each listed command in list order: a repeat of an earlier listed sequence, then
// a sequence that a stored command holds. The first failing command decides.
TEST_F(OwnerPreflight, BindMayNotReuseACommandSequence) {
    struct row {
        std::vector<int32_t> sequences;
        std::string message;
    };
    // Whichever fault comes first in the list decides: a repeat or a clash with a stored sequence.
    // {15, 15} overlaps a's 10..19, so the range test refuses it before the repeat is seen. {60,
    // 9, 20} has the range 60..20, which touches nothing, and 9 and 20 are free.
    const std::vector<row> rows = {
        {{50, 50}, "retained resource owner b repeats command sequence 50"},
        {{60, 15, 70}, "retained resource owner b command sequence 15 is already used by a"},
        {{60, 61, 60, 15}, "retained resource owner b repeats command sequence 60"},
        {{60, 15, 61, 61}, "retained resource owner b command sequence 15 is already used by a"},
        {{-3, -3}, "retained resource owner b repeats command sequence -3"},
        {{15, 15}, "retained resource owner b command range overlaps a"},
        {{60, 9, 20}, "ok"},
    };
    for (const row& r : rows) {
        const store_snapshot before = store_snapshot::of(store);
        const preflight_result pf = bind(make_fragment("b", 1, r.sequences));
        EXPECT_EQ(pf.message, r.message) << r.sequences.front();
        EXPECT_EQ(pf.ok, r.message == "ok");
        if (!pf.ok) {
            EXPECT_EQ(pf.binding.first_sequence, -1);
            EXPECT_TRUE(pf.binding.commands.empty());
        }
        EXPECT_EQ(store_snapshot::of(store), before);
    }
}

// The sequence lookups count no probe: an admitted bind counts only its owner lookup, even when its
// sequence key shares a chain with a stored one.
TEST_F(OwnerPreflight, SequenceLookupsCountNoProbes) {
    // Searches upward from 1000 for a sequence whose key hashes into the same bucket as a's stored
    // sequence 10, so the bind's sequence lookup walks a chain it shares with a stored key.
    const int32_t stored_bucket = hash_index_key(format_identity_key("command-sequence", "", 10),
                                                 retained_resource_store::index_bucket_count);
    int32_t sequence = 1000;
    while (hash_index_key(format_identity_key("command-sequence", "", sequence),
                          retained_resource_store::index_bucket_count) != stored_bucket) {
        ++sequence;
    }
    // The owner lookup is counted alone on a scratch result, and the bind's total must equal it.
    preflight_result owner_lookup = preflight_result::construct("b", 1);
    ASSERT_EQ(store.find_owner_row_counted(owner_lookup, "b"), -1);
    const preflight_result pf = bind(make_fragment("b", 1, {sequence}));
    ASSERT_TRUE(pf.ok) << pf.message;
    EXPECT_EQ(pf.lookup_probes, owner_lookup.lookup_probes);
}

TEST_F(OwnerPreflight, CallersInputsAreLeftAlone) {
    // After the preflight, the fragment identity, the list sizes and the surface are compared with
    // copies taken before the call, to show the inputs were not changed.
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    const fragment_descriptor fragment = make_fragment("b", 1, {50});
    const fragment_descriptor fragment_copy = fragment;
    const resource_delta delta_copy = delta;
    bind(fragment, delta);
    EXPECT_EQ(build_fragment_identity(fragment), build_fragment_identity(fragment_copy));
    EXPECT_EQ(fragment.commands.size(), fragment_copy.commands.size());
    EXPECT_EQ(delta.paints.size(), delta_copy.paints.size());
    EXPECT_EQ(delta.surface, delta_copy.surface);
}

} // namespace
} // namespace vuro

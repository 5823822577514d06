/*
 * Tests the two-step admission path of retained_resource_store. prepare_bind and prepare_update
 * compute a verdict without changing the store and return a shared prepared_admission handle. The
 * handle records the verdict, its counters, the expected revision, the kind and fingerprints of
 * its inputs. commit_prepared_bind, commit_prepared_update and commit_prepared_admission accept
 * the handle only when it came from the same store, is unconsumed and unstale, and is given the
 * same fragment and delta. Most tests share a fixture store that already binds owner "a" at
 * revision 1, so their preparations expect revision 1.
 */
#include "tests/retained/admission/admission_test_support.h"
#include "tests/retained/admission/literal_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vuro {
namespace {

// A fragment of owner "b" whose commands reference a stored paint, a new paint and a new image.
fragment_descriptor prepared_fragment() {
    // Three commands with sequences 20 to 22; the rebuild test expects these as the binding's
    // first and last sequence.
    fragment_descriptor fragment = make_fragment("b", 1, {20, 21, 22});
    fragment.commands[0].paintId = "stored";
    fragment.commands[1].paintId = "fresh";
    // The third command refers to image "i" instead of a paint, which is why image_rows later
    // reads {-1, -1, 0}.
    fragment.commands[2].kind = "image";
    fragment.commands[2].resourceId = "i";
    fragment.commands[2].imageGeneration = 1;
    return fragment;
}

// The new paint twice (the second an equal duplicate), the stored paint again, a new image and clips.
resource_delta prepared_delta() {
    resource_delta delta = make_delta();
    // Indices 0 and 2 are equal copies of "fresh", and "stored" repeats a paint the fixture store
    // already holds, so a rebuild lists "fresh" once and "stored" not at all.
    delta.paints = {make_paint("fresh"), make_paint("stored"), make_paint("fresh")};
    delta.images = {make_image("i", 1)};
    delta.clips = {make_clip("c1"), make_clip("c2")};
    return delta;
}

// A store holding paint "stored" for owner "a" (revision 1).
class PreparedAdmission : public ::testing::Test {
  protected:
    void SetUp() override {
        resource_delta delta = make_delta();
        delta.paints = {make_paint("stored")};
        // The store starts at revision 0, so this bind expects 0 and leaves the store at revision
        // 1.
        ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {1, 2}), delta, 0).ok);
    }

    retained_resource_store store{test_surface};
    const fragment_descriptor fragment = prepared_fragment();
    const resource_delta delta = prepared_delta();
};

TEST_F(PreparedAdmission, PreparingChangesNothing) {
    const store_snapshot before = store_snapshot::of(store);
    // A successful bind, a refused update and a stale bind (expected 0, current 1) must all leave
    // the snapshot unchanged.
    EXPECT_TRUE(store.prepare_bind(fragment, delta, 1)->is_ok());
    EXPECT_FALSE(store.prepare_update(fragment, delta, 1)->is_ok());
    EXPECT_FALSE(store.prepare_bind(fragment, delta, 0)->is_ok());
    EXPECT_EQ(store_snapshot::of(store), before);
}

TEST_F(PreparedAdmission, HandleRecordsTheVerdictAndWhatItWasGiven) {
    const std::shared_ptr<prepared_admission> ok = store.prepare_bind(fragment, delta, 1);
    EXPECT_TRUE(ok->is_ok());
    EXPECT_EQ(ok->get_message(), "ok");
    EXPECT_EQ(ok->get_validation_count(), 4); // fresh, i, c1, c2
    // The collided case below also records two comparisons but only one validation, so validation
    // stops at the collision.
    EXPECT_EQ(ok->get_explicit_comparison_count(), 2);
    EXPECT_EQ(ok->get_payload_comparison_count(), 0);
    EXPECT_EQ(ok->get_expected_revision(), 1);
    EXPECT_EQ(ok->get_kind(), admission_bind);
    EXPECT_FALSE(ok->is_consumed());

    resource_delta colliding = delta;
    // A different alpha turns the third paint into a same-id but unequal copy of "fresh".
    colliding.paints[2].alpha = 1;
    // Expected revision 7 against current 1: the stale-revision message wins over the collision,
    // and the handle still records 7 and the update kind.
    const std::shared_ptr<prepared_admission> failed = store.prepare_update(fragment, colliding, 7);
    EXPECT_FALSE(failed->is_ok());
    EXPECT_EQ(failed->get_message(), "retained resource store stale revision: expected 7, current 1");
    EXPECT_EQ(failed->get_expected_revision(), 7);
    EXPECT_EQ(failed->get_kind(), admission_update);

    const std::shared_ptr<prepared_admission> collided = store.prepare_bind(fragment, colliding, 1);
    EXPECT_EQ(collided->get_message(), "retained paint identity collision for fresh");
    EXPECT_EQ(collided->get_validation_count(), 1);
    EXPECT_EQ(collided->get_explicit_comparison_count(), 2);
}

TEST_F(PreparedAdmission, InputsMatchOnlyWhenEveryFingerprintIsEqual) {
    const std::shared_ptr<prepared_admission> handle = store.prepare_bind(fragment, delta, 1);
    EXPECT_TRUE(handle->matches_inputs(fragment, delta));
    resource_delta other_surface = delta;
    other_surface.surface = "other";
    // The delta's surface is not fingerprinted; a later commit with another surface also succeeds.
    EXPECT_TRUE(handle->matches_inputs(fragment, other_surface));

    using fragment_change = std::function<void(fragment_descriptor&)>;
    using delta_change = std::function<void(resource_delta&)>;
    // Each change alters one aspect of the fragment: generation, ink, a dependency, a paint
    // reference, an opaque value, opaque block text, command order or command count. Every one
    // must break the match.
    const std::vector<fragment_change> fragment_changes = {
        [](fragment_descriptor& f) { f.generation = 2; },
        [](fragment_descriptor& f) { f.ink.width += 1; },
        [](fragment_descriptor& f) { f.dependencies.key4 = "other"; },
        [](fragment_descriptor& f) { f.commands[1].paintId = "stored"; },
        [](fragment_descriptor& f) { f.commands[2].opaqueValues[17] = 1; },
        [](fragment_descriptor& f) { f.commands[0].opaqueBlock.text4 = "x"; },
        [](fragment_descriptor& f) { std::swap(f.commands[0], f.commands[1]); },
        [](fragment_descriptor& f) { f.commands.pop_back(); },
        [](fragment_descriptor& f) { f.commands.push_back(plain_command(23, "b")); },
    };
    // Content changes and reorderings of paints or clips all count, so order is part of the
    // fingerprint except where swapped items are equal.
    const std::vector<delta_change> delta_changes = {
        [](resource_delta& d) { d.paints[1].opacity = 99; },
        [](resource_delta& d) { d.images[0].resident = false; },
        [](resource_delta& d) { d.images[0].payload = "0a0b0c0e"; },
        [](resource_delta& d) { std::swap(d.clips[0], d.clips[1]); },
        [](resource_delta& d) { std::swap(d.paints[0], d.paints[1]); },
        [](resource_delta& d) { d.clips.pop_back(); },
        [](resource_delta& d) { d.transforms.push_back(make_transform("t")); },
        [](resource_delta& d) { d.glyphs.push_back(make_glyph(glyph_id('a'))); },
    };
    // Each change is applied to a fresh copy, so only one difference is tested at a time, and the
    // index in the message names the change that matched.
    for (size_t i = 0; i < fragment_changes.size(); ++i) {
        fragment_descriptor changed = fragment;
        fragment_changes[i](changed);
        EXPECT_FALSE(handle->matches_inputs(changed, delta)) << "fragment change " << i;
    }
    for (size_t i = 0; i < delta_changes.size(); ++i) {
        resource_delta changed = delta;
        delta_changes[i](changed);
        EXPECT_FALSE(handle->matches_inputs(fragment, changed)) << "delta change " << i;
    }
    // Swapping two equal paints changes nothing.
    resource_delta equal_swap = delta;
    // Paints 0 and 2 are both make_paint("fresh"), so this swap leaves the list's contents as they
    // were.
    std::swap(equal_swap.paints[0], equal_swap.paints[2]);
    EXPECT_TRUE(handle->matches_inputs(fragment, equal_swap));
}

TEST_F(PreparedAdmission, RebuildGivesBackThePreparedResult) {
    const preflight_result prepared = store.preflight_single_admission(fragment, delta, 1, admission_bind);
    ASSERT_TRUE(prepared.ok);
    // The handle is built straight from a preflight result with a null first argument; the rebuild
    // works from recorded data alone.
    prepared_admission handle(nullptr, prepared, fragment, delta, 1, admission_bind);
    const preflight_result rebuilt = handle.rebuild_preflight_result(fragment, delta);

    EXPECT_EQ(rebuilt.ok, prepared.ok);
    EXPECT_EQ(rebuilt.message, prepared.message);
    EXPECT_EQ(rebuilt.validations, prepared.validations);
    EXPECT_EQ(rebuilt.explicit_comparisons, prepared.explicit_comparisons);
    EXPECT_EQ(rebuilt.lookup_probes, prepared.lookup_probes);
    ASSERT_EQ(rebuilt.new_paints.size(), 1u); // "fresh" once, "stored" not at all
    EXPECT_EQ(rebuilt.new_paints[0].id, "fresh");
    EXPECT_EQ(rebuilt.new_images.size(), 1u);
    EXPECT_EQ(rebuilt.new_clips.size(), 2u);
    EXPECT_TRUE(rebuilt.new_glyphs.empty());
    EXPECT_TRUE(rebuilt.new_transforms.empty());
    EXPECT_EQ(rebuilt.binding.owner_id, "b");
    EXPECT_EQ(rebuilt.binding.first_sequence, 20);
    EXPECT_EQ(rebuilt.binding.last_sequence, 22);
    EXPECT_EQ(rebuilt.binding.commands.size(), 3u);
    EXPECT_EQ(rebuilt.binding.paint_rows, prepared.binding.paint_rows);
    // The store's only paint, "stored", sits in row 0 and the new "fresh" takes row 1; the image
    // command has no paint.
    EXPECT_EQ(rebuilt.binding.paint_rows, (std::vector<int32_t>{0, 1, -1}));
    EXPECT_EQ(rebuilt.binding.image_rows, (std::vector<int32_t>{-1, -1, 0}));
    EXPECT_EQ(rebuilt.binding.clip_rows, prepared.binding.clip_rows);
}

// Compares only new paints and clips by descriptor equality; a size mismatch stops this helper but
// not the calling test.
void expect_same_new_resources(const preflight_result& result, const preflight_result& expected, int round) {
    ASSERT_EQ(result.new_paints.size(), expected.new_paints.size()) << "round " << round;
    for (size_t i = 0; i < expected.new_paints.size(); ++i) {
        EXPECT_TRUE(paint_descriptor::equals(result.new_paints[i], expected.new_paints[i]))
            << "round " << round << " paint " << i;
    }
    ASSERT_EQ(result.new_clips.size(), expected.new_clips.size()) << "round " << round;
    for (size_t i = 0; i < expected.new_clips.size(); ++i) {
        EXPECT_TRUE(clip_descriptor::equals(result.new_clips[i], expected.new_clips[i]))
            << "round " << round << " clip " << i;
    }
}

// New-resource lists a derived store's preflight can hand over: copies of delta resources in or out of
// order, equal copies listed twice, and resources the delta does not hold. Both rebuilds pick the same
// resources as the literal reading, from the prepared delta and, for the public rebuild, from another.
TEST(PreparedAdmissionNewResources, RebuildsPickWhatTheLiteralReadingPicks) {
    // A fixed seed makes every round reproducible from its round number.
    std::mt19937 random(12);
    const auto paint = [](char id, int32_t red) {
        paint_descriptor p = make_paint(std::string(1, id));
        p.red = red;
        return p;
    };
    const fragment_descriptor fragment = make_fragment("o", 1, {1, 2});
    for (int round = 0; round < 2000; ++round) {
        // Pools of three ids and two colours, so that equal and same-id resources come often.
        const auto pick = [&] { return paint(static_cast<char>('a' + random() % 3), 1 + random() % 2); };
        resource_delta delta = make_delta();
        // Each pass adds one paint and one clip, so the delta holds zero to five of each.
        for (uint32_t i = random() % 6; i > 0; --i) {
            delta.paints.push_back(pick());
            delta.clips.push_back(make_clip(std::string(1, static_cast<char>('a' + random() % 3))));
        }
        preflight_result pf = preflight_result::construct("o", 1);
        // The preflight's new resources are drawn independently of the delta, so some match
        // nothing in it or repeat.
        for (uint32_t i = random() % 6; i > 0; --i) {
            pf.new_paints.push_back(pick());
        }
        for (uint32_t i = random() % 3; i > 0; --i) {
            // Clip ids come from four letters, so an id of 'd' is never in the delta.
            pf.new_clips.push_back(make_clip(std::string(1, static_cast<char>('a' + random() % 4))));
        }
        // The second delta has its paints shuffled and may lose its last clip, which exercises the
        // public rebuild on inputs other than the prepared ones.
        resource_delta other = delta;
        std::shuffle(other.paints.begin(), other.paints.end(), random);
        if (!other.clips.empty() && random() % 2 == 0) {
            other.clips.pop_back();
        }

        prepared_admission handle(nullptr, pf, fragment, delta, 0, admission_bind);
        const literal_item literal = literal_record(pf, fragment, delta);
        // The literal record and rebuild serve as the reference every rebuild must agree with.
        const preflight_result expected = literal_rebuild(literal, fragment, delta);
        preflight_result matched;
        handle.rebuild_matched(fragment, delta, matched);
        expect_same_new_resources(matched, expected, round);
        expect_same_new_resources(handle.rebuild_preflight_result(fragment, delta), expected, round);
        expect_same_new_resources(handle.rebuild_preflight_result(fragment, other),
                                  literal_rebuild(literal, fragment, other), round);
        // Stops at the first failing round so that thousands of rounds do not repeat the same
        // failure.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST_F(PreparedAdmission, RebuildWithMoreCommandsThanRecordedRowsKeepsTheListsAligned) {
    // A bare constructed result records no rows, yet the rebuild still yields one row entry per
    // command, each -1, and a not-ok verdict.
    prepared_admission handle(nullptr, preflight_result::construct("b", 1), fragment, delta, 1,
                              admission_bind);
    const preflight_result rebuilt = handle.rebuild_preflight_result(fragment, delta);
    EXPECT_FALSE(rebuilt.ok);
    EXPECT_EQ(rebuilt.binding.commands.size(), 3u);
    EXPECT_EQ(rebuilt.binding.transform_rows, (std::vector<int32_t>{-1, -1, -1}));
}

// The twin has the same surface but is empty, so a refusal reports the committing store's
// revision: 0 for the twin and 1 for the fixture store.
TEST_F(PreparedAdmission, BelongsOnlyToItsOwnStoreByIdentity) {
    retained_resource_store twin(test_surface);
    const std::shared_ptr<prepared_admission> handle = store.prepare_bind(fragment, delta, 1);
    const std::shared_ptr<prepared_admission> twins = twin.prepare_bind(fragment, delta, 0);
    EXPECT_FALSE(handle->belongs_to_store(nullptr));
    // A newly made token never matches, and neither does null.
    EXPECT_FALSE(handle->belongs_to_store(std::make_shared<store_token>()));
    expect_refused(twin.commit_prepared_bind(handle, fragment, delta), 0,
                   "retained resource prepared admission belongs to another store");
    expect_refused(store.commit_prepared_bind(twins, fragment, delta), 1,
                   "retained resource prepared admission belongs to another store");
    // Marking twice is allowed; consumption does not change the result that ownership is checked
    // first.
    handle->mark_consumed();
    handle->mark_consumed();
    EXPECT_TRUE(handle->is_consumed());
    expect_refused(twin.commit_prepared_bind(handle, fragment, delta), 0,
                   "retained resource prepared admission belongs to another store");
}

// Each of eight stores created after the preparing store is destroyed must refuse the handle, so
// ownership never passes to a later store.
TEST_F(PreparedAdmission, HandleOfADestroyedStoreBelongsToNoLaterStore) {
    std::shared_ptr<prepared_admission> handle;
    {
        retained_resource_store gone(test_surface);
        handle = gone.prepare_bind(fragment, make_delta(), 0);
    }
    for (int i = 0; i < 8; ++i) {
        retained_resource_store later(test_surface);
        expect_refused(later.commit_prepared_bind(handle, fragment, make_delta()), 0,
                       "retained resource prepared admission belongs to another store");
    }
}

// Refusal order tested here: missing or consumed, then kind, then the preparation's own failure,
// then staleness, then changed inputs.
TEST_F(PreparedAdmission, CommitRefusalsInOrder) {
    const std::shared_ptr<prepared_admission> consumed = store.prepare_bind(fragment, delta, 1);
    consumed->mark_consumed();
    const std::shared_ptr<prepared_admission> stale = store.prepare_bind(fragment, delta, 1);
    const std::shared_ptr<prepared_admission> failed = store.prepare_bind(fragment, delta, 0);
    fragment_descriptor changed = fragment;
    changed.commands[1].paintId = "stored";

    // Consumed wins over a wrong kind, a stale revision and changed inputs.
    expect_refused(store.commit_prepared_update(consumed, changed, delta), 1,
                   "retained resource prepared admission was already consumed");
    // The kind is checked before the preparation's own failure.
    expect_refused(store.commit_prepared_update(failed, fragment, delta), 1,
                   "retained resource prepared admission kind does not match commit");
    // A failed preparation returns its own recorded message and the current revision.
    expect_refused(store.commit_prepared_bind(failed, fragment, delta), 1,
                   "retained resource store stale revision: expected 0, current 1");
    // The stale handle is still current at revision 1, so the changed fragment is what gets
    // refused.
    expect_refused(store.commit_prepared_bind(stale, changed, delta), 1,
                   "retained resource prepared admission inputs were changed");
    expect_refused(store.commit_prepared_admission(nullptr, fragment, delta, admission_bind), 1,
                   "retained resource prepared admission is missing");
    // Refusals do not consume the handle.
    EXPECT_FALSE(stale->is_consumed());

    // Updating owner "a" moves the store to revision 2, so the same call is now refused as stale
    // before the inputs are compared.
    ASSERT_TRUE(store.update_owner(make_fragment("a", 2, {1, 2}), make_delta(), 1).ok);
    expect_refused(store.commit_prepared_bind(stale, changed, delta), 2,
                   "retained resource prepared admission is stale: expected 1, current 2");
}

TEST_F(PreparedAdmission, WrongKindThenRightKindCommits) {
    const std::shared_ptr<prepared_admission> handle = store.prepare_bind(fragment, delta, 1);
    // A wrong-kind refusal leaves the handle usable, and so does the changed-input refusal after
    // it.
    expect_refused(store.commit_prepared_update(handle, fragment, delta), 1,
                   "retained resource prepared admission kind does not match commit");
    fragment_descriptor changed = fragment;
    changed.commands[0].clipId = "c1";
    expect_refused(store.commit_prepared_bind(handle, changed, delta), 1,
                   "retained resource prepared admission inputs were changed");
    resource_delta moved = delta;
    moved.surface = "elsewhere";
    // The arguments are ok, revision, validations, explicit comparisons, payload comparisons and
    // message; the counters repeat what preparation recorded.
    expect_result(store.commit_prepared_bind(handle, fragment, moved), true, 2, 4, 2, 0, "ok");
    EXPECT_TRUE(handle->is_consumed());
    expect_refused(store.commit_prepared_bind(handle, fragment, delta), 2,
                   "retained resource prepared admission was already consumed");
}

TEST_F(PreparedAdmission, SecondHandleOfTheSameRevisionIsStaleAfterTheFirstCommits) {
    retained_resource_store fresh(test_surface);
    // Both handles expect revision 0; committing the first moves the store to 1 and makes the
    // second stale.
    const std::shared_ptr<prepared_admission> first =
        fresh.prepare_bind(make_fragment("x", 1, {1}), make_delta(), 0);
    const std::shared_ptr<prepared_admission> second =
        fresh.prepare_bind(make_fragment("y", 1, {2}), make_delta(), 0);
    EXPECT_EQ(fresh.commit_prepared_bind(first, make_fragment("x", 1, {1}), make_delta()).revision, 1);
    expect_refused(fresh.commit_prepared_bind(second, make_fragment("y", 1, {2}), make_delta()), 1,
                   "retained resource prepared admission is stale: expected 0, current 1");
    const std::shared_ptr<prepared_admission> before_close =
        fresh.prepare_update(make_fragment("x", 2, {1}), make_delta(), 1);
    // Closing the store also advances its revision, to 2, so a handle prepared before the close is
    // refused as stale.
    fresh.close();
    expect_refused(fresh.commit_prepared_update(before_close, make_fragment("x", 2, {1}), make_delta()), 2,
                   "retained resource prepared admission is stale: expected 1, current 2");
}

// A derived store whose commit step refuses every admission.
class refusing_store : public retained_resource_store {
  public:
    refusing_store() : retained_resource_store(test_surface) {}

    // Refuses at the current revision with zero counters, so the message "policy" shows the
    // refusal came from this step.
    operation_result commit_admission(const preflight_result&, admission_kind) override {
        return operation_result::construct(false, get_revision(), 0, 0, 0, "policy");
    }
};

// Once the handle's checks pass, the handle is used up by the commit step whatever that step answers.
TEST(PreparedAdmissionDerived, HandleIsConsumedAlsoWhenTheCommitStepRefuses) {
    refusing_store store;
    const fragment_descriptor fragment = make_fragment("a", 1, {1});
    const std::shared_ptr<prepared_admission> handle = store.prepare_bind(fragment, make_delta(), 0);
    ASSERT_TRUE(handle->is_ok());
    // The commit step's own refusal is passed back, and the handle is still marked consumed.
    expect_refused(store.commit_prepared_bind(handle, fragment, make_delta()), 0, "policy");
    EXPECT_TRUE(handle->is_consumed());
    expect_refused(store.commit_prepared_bind(handle, fragment, make_delta()), 0,
                   "retained resource prepared admission was already consumed");
}

// A prepared commit has exactly the effect of the one-call bind at preparation time.
TEST_F(PreparedAdmission, CommitMatchesTheOneCallBind) {
    // The twin is seeded like the fixture store, so both start at revision 1 with "stored" in row
    // 0.
    retained_resource_store twin(test_surface);
    resource_delta seed = make_delta();
    seed.paints = {make_paint("stored")};
    ASSERT_TRUE(twin.bind_owner(make_fragment("a", 1, {1, 2}), seed, 0).ok);

    const std::shared_ptr<prepared_admission> handle = store.prepare_bind(fragment, delta, 1);
    const operation_result prepared = store.commit_prepared_bind(handle, fragment, delta);
    const operation_result direct = twin.bind_owner(fragment, delta, 1);
    expect_result(prepared, direct.ok, direct.revision, direct.validations, direct.explicit_comparisons,
                  direct.payload_comparisons, direct.message);
    // The prepared commit and the direct bind must leave identical stores, down to exact command
    // lookup.
    EXPECT_EQ(store_snapshot::of(store), store_snapshot::of(twin));
    EXPECT_EQ(store.find_exact_command(fragment.commands[2]), twin.find_exact_command(fragment.commands[2]));
    // The committed image reference lands on image row 0, as the rebuild's image_rows predicted.
    EXPECT_EQ(store.get_owner_command_image_row(1, 2), 0);
}

} // namespace
} // namespace vuro

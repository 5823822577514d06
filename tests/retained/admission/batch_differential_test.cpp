/*
 * Checks a store's candidate-batch operations against a literal reading of the same operations,
 * run on a twin store that gets identical inputs. batch_maker draws random deltas and fragments
 * from small pools of ids. mutate makes one change to a copy of a batch's inputs.
 * compare_with_literal_reading drives both stores through binds, preparation, rebuilds, input
 * matching and up to three commits per round, comparing the written-out results at each step. Both
 * stores must get the same calls in the same order, so each random draw is made once and its
 * result is passed to both. The last test fixes what a commit does when a binding key moves after
 * preparation.
 */
#include "tests/retained/admission/admission_test_support.h"
#include "tests/retained/admission/batch_dumps.h"
#include "tests/retained/admission/literal_batch.h"
#include "tests/retained/admission/recording_store.h"

#include "foundation/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vuro {
namespace {

// Random owners, resources and references over small pools of ids, so that resources repeat within and
// across items, collide, regress, go missing or come from an earlier item.
struct batch_maker {
    // The only source of randomness: a fixed seed replays the same rounds, and the order of pick
    // calls decides every later draw.
    std::mt19937 random;

    explicit batch_maker(uint32_t seed) : random(seed) {}

    // Returns a value in [0, n), e.g. pick(6) gives 0 to 5; n must be positive, as zero would
    // divide by zero.
    int32_t pick(int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); }

    resource_delta delta() {
        resource_delta d = make_delta();
        // Zero to five entries, so an empty delta comes up about one time in six.
        const int32_t entries = pick(6);
        for (int32_t i = 0; i < entries; ++i) {
            switch (pick(5)) {
            case 0: {
                paint_descriptor paint = make_paint("p" + std::to_string(pick(5)));
                // The same paint id drawn with opacity 50 one time in eight gives a paint that
                // shares its id with one drawn at 100 but differs from it.
                paint.opacity = pick(8) == 0 ? 50 : 100;
                d.paints.push_back(paint);
                break;
            }
            case 1:
                // Ids a to c with generations 1 to 4, so an image can come back at a lower
                // generation than one bound earlier.
                d.images.push_back(make_image(std::string(1, static_cast<char>('a' + pick(3))), 1 + pick(4)));
                break;
            case 2:
                d.glyphs.push_back(make_glyph(glyph_id(static_cast<char>('0' + pick(3)))));
                break;
            case 3:
                d.clips.push_back(make_clip("c" + std::to_string(pick(3))));
                break;
            default:
                d.transforms.push_back(make_transform("t" + std::to_string(pick(3))));
                break;
            }
        }
        return d;
    }

    // The sequence range depends only on owner, so a fragment for a repeated owner repeats that
    // owner's sequences; owner 2 gives sequence_range(20, 3).
    fragment_descriptor fragment(int32_t owner, int32_t generation) {
        fragment_descriptor f =
            make_fragment("o" + std::to_string(owner), generation, sequence_range(10 * owner, 3));
        for (command_descriptor& command : f.commands) {
            // Five cases in twelve change a reference; the other seven only change one opaque
            // value, so most commands keep their resources.
            switch (pick(12)) {
            case 0:
                command.paintId = "p" + std::to_string(pick(5));
                break;
            case 1:
                command.kind = "image";
                command.resourceId = std::string(1, static_cast<char>('a' + pick(3)));
                command.imageGeneration = 1 + pick(4);
                break;
            case 2:
                command.kind = "glyphAlpha";
                command.resourceId = glyph_id(static_cast<char>('0' + pick(3)));
                break;
            case 3:
                command.clipId = "c" + std::to_string(pick(3));
                break;
            case 4:
                // Half of the transform references go to "identity" and the rest to t0 to t2,
                // which a delta may or may not supply.
                command.transformId = pick(2) == 0 ? "identity" : "t" + std::to_string(pick(3));
                break;
            default:
                // One of eighteen opaque slots gets a value from -500 to 499.
                command.opaqueValues[static_cast<size_t>(pick(18))] = pick(1000) - 500;
                break;
            }
        }
        return f;
    }
};

// One change to a copy of the inputs that matches_inputs must notice, or (surface) must not.
void mutate(batch_maker& maker, std::vector<fragment_descriptor>& fragments,
            std::vector<resource_delta>& deltas) {
    // k indexes both vectors, which must have the same length and hold at least one item.
    const size_t k = static_cast<size_t>(maker.pick(static_cast<int32_t>(fragments.size())));
    switch (maker.pick(6)) {
    case 0:
        // Picks one of the first three commands, so each fragment must have three or more.
        fragments[k].commands[static_cast<size_t>(maker.pick(3))].opaqueInt2 += 1;
        break;
    case 1:
        deltas[k].surface = "elsewhere";
        break;
    case 2:
        deltas[k].paints.push_back(make_paint("p9"));
        break;
    case 3:
        // With one item, front and back are the same element, so the copy stays as it was.
        std::swap(fragments.front(), fragments.back());
        std::swap(deltas.front(), deltas.back());
        break;
    case 4:
        fragments[k].source += "x";
        break;
    default:
        // Shortens both vectors by one, so later code must check an item index against the changed
        // size; with one item, both vectors become empty.
        fragments.pop_back();
        deltas.pop_back();
        break;
    }
}

// The store's own batch operations against their literal reading on random batches, committed and
// refused: the same handles, rebuilt results, input comparisons, commit results, counters, probe
// totals, revisions, rows and, for a derived store, the same operations called in the same order.
template <typename Store> void compare_with_literal_reading(uint32_t seed, int rounds) {
    // One generator drives the whole run, so the seed fixes every round.
    batch_maker maker(seed);
    int committed = 0;
    for (int round = 0; round < rounds; ++round) {
        // Fresh stores each round, so one round's state never carries into the next.
        Store fast(test_surface);
        Store literal(test_surface);
        const int32_t owners = 2 + maker.pick(4);
        for (int32_t k = 0; k < owners; ++k) {
            // Plain commands, so that the binds mostly pass and the batch finds resources to reuse.
            const fragment_descriptor f =
                make_fragment("o" + std::to_string(k), 1, sequence_range(10 * k, 3));
            // Drawn once and given to both stores; drawing once per store would give them
            // different deltas.
            const resource_delta d = maker.delta();
            // Each bind names its store's current revision, so the two stores advance in step.
            fast.bind_owner(f, d, fast.get_revision());
            literal.bind_owner(f, d, literal.get_revision());
        }
        std::vector<fragment_descriptor> fragments;
        std::vector<resource_delta> deltas;
        const int32_t items = 1 + maker.pick(owners);
        for (int32_t k = 0; k < items; ++k) {
            fragments.push_back(
                maker.fragment(maker.pick(16) == 0 ? maker.pick(owners + 1) : k, 2 + maker.pick(2)));
            deltas.push_back(maker.delta());
        }
        if (maker.pick(10) == 0) {
            // One round in ten repeats the first item's first command at the end of the last item:
            // a sequence repeated across items or, with one item, within it.
            fragments.back().commands.push_back(fragments.front().commands.front());
        }
        // One round in twelve, the batch names a revision one behind the store's.
        const int32_t revision = fast.get_revision() - (maker.pick(12) == 0 ? 1 : 0);
        if constexpr (std::is_same_v<Store, recording_store>) {
            // Clears the binds from the call logs, so only the batch's own calls are compared at
            // the end.
            fast.calls.clear();
            literal.calls.clear();
        }
        const std::shared_ptr<prepared_candidate_batch> batch =
            fast.prepare_candidate_batch(fragments, deltas, revision);
        literal_batch reading = literal_prepare(literal, fragments, deltas, revision);
        // The dump includes the item count, so once the dumps match, reading.items has an entry
        // for every index the loop below visits.
        ASSERT_EQ(batch_dump(*batch), batch_dump(reading)) << "round " << round;

        std::vector<fragment_descriptor> changed_fragments = fragments;
        std::vector<resource_delta> changed_deltas = deltas;
        // Only the copies are changed; the original vectors still go to the final commits.
        mutate(maker, changed_fragments, changed_deltas);
        for (int32_t i = 0; i < batch->get_item_count(); ++i) {
            const size_t k = static_cast<size_t>(i);
            ASSERT_EQ(result_dump(batch->rebuild_item_admission(i, fragments[k], deltas[k])),
                      result_dump(literal_rebuild(reading.items[k], fragments[k], deltas[k])))
                << "round " << round << " item " << i;
            // After a pop_back mutation the last item has no changed counterpart.
            if (k < changed_fragments.size()) {
                ASSERT_EQ(
                    result_dump(batch->rebuild_item_admission(i, changed_fragments[k], changed_deltas[k])),
                    result_dump(literal_rebuild(reading.items[k], changed_fragments[k], changed_deltas[k])))
                    << "round " << round << " item " << i;
            }
        }
        ASSERT_EQ(batch->matches_inputs(changed_fragments, changed_deltas),
                  literal_batch_matches(reading, changed_fragments, changed_deltas))
            << "round " << round;

        // One round in four first commits with the changed inputs, and both sides must agree on
        // that outcome before the commit with the original inputs.
        if (maker.pick(4) == 0) {
            ASSERT_EQ(result_text(fast.commit_candidate_batch(batch, changed_fragments, changed_deltas)),
                      result_text(literal_commit(literal, reading, changed_fragments, changed_deltas)))
                << "round " << round;
        }
        if (maker.pick(10) == 0) {
            // One round in ten binds owner `owners` after preparation, so the commit meets a store
            // that has moved since the batch was prepared.
            const fragment_descriptor f = maker.fragment(owners, 1);
            fast.bind_owner(f, make_delta(), fast.get_revision());
            literal.bind_owner(f, make_delta(), literal.get_revision());
        }
        const operation_result result = fast.commit_candidate_batch(batch, fragments, deltas);
        ASSERT_EQ(result_text(result), result_text(literal_commit(literal, reading, fragments, deltas)))
            << "round " << round;
        committed += result.ok ? 1 : 0;
        // Commits the same batch a second time; both sides must answer the repeated commit alike.
        ASSERT_EQ(result_text(fast.commit_candidate_batch(batch, fragments, deltas)),
                  result_text(literal_commit(literal, reading, fragments, deltas)))
            << "round " << round;
        // Compared after all the commits, so any difference in rows, counters or probe totals
        // shows here.
        ASSERT_EQ(store_dump(fast), store_dump(literal)) << "round " << round;
        if constexpr (std::is_same_v<Store, recording_store>) {
            ASSERT_EQ(fast.calls, literal.calls) << "round " << round;
        }
    }
    // With 1500 rounds this needs more than 150 commits, so the comparison is not left to refusals
    // alone.
    EXPECT_GT(committed, rounds / 10) << "and the rest were refused alike";
}

TEST(BatchDifferential, StoreAgreesWithTheLiteralReading) {
    compare_with_literal_reading<retained_resource_store>(11, 1500);
}

// The same run on the derived store, whose recorded calls are also compared.
TEST(BatchDifferential, DerivedStoreSeesTheSameCallsAsTheLiteralReading) {
    compare_with_literal_reading<recording_store>(12, 600);
}

// A "binding" key pointed at another owner's row after preparation, which leaves the revision where it
// was: the commit writes the owner the lookup answers, as the literal reading does, not the row the
// preparation recorded.
TEST(BatchDifferential, CommitFollowsABindingKeyRepointedAfterPreparation) {
    retained_resource_store fast(test_surface);
    retained_resource_store literal(test_surface);
    const std::vector<fragment_descriptor> fragments = {make_fragment("o1", 2, sequence_range(10, 3))};
    const std::vector<resource_delta> deltas = {make_delta()};
    for (retained_resource_store* store : {&fast, &literal}) {
        // Both stores get the same binds: o0 at revision 0, then o1 at revision 1, which leaves
        // the revision 2 that the preparation names.
        ASSERT_TRUE(store->bind_owner(make_fragment("o0", 1, sequence_range(0, 3)), make_delta(), 0).ok);
        ASSERT_TRUE(store->bind_owner(make_fragment("o1", 1, sequence_range(10, 3)), make_delta(), 1).ok);
    }
    const std::shared_ptr<prepared_candidate_batch> batch =
        fast.prepare_candidate_batch(fragments, deltas, 2);
    literal_batch reading = literal_prepare(literal, fragments, deltas, 2);
    ASSERT_TRUE(batch->is_ok());
    ASSERT_TRUE(reading.ok);
    for (retained_resource_store* store : {&fast, &literal}) {
        // The key is changed with no bind, so the batch's expected revision still holds at commit.
        store->register_index_key(format_identity_key("binding", "o1", 0), 0);
    }
    ASSERT_EQ(result_text(fast.commit_candidate_batch(batch, fragments, deltas)),
              result_text(literal_commit(literal, reading, fragments, deltas)));
    ASSERT_EQ(store_dump(fast), store_dump(literal));
}

} // namespace
} // namespace vuro

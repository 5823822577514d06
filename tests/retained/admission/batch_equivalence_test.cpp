/*
 * Checks that preparing and committing a batch of owner updates matches applying the same updates
 * one at a time with update_owner on a twin store. Each round binds four owners on both stores and
 * builds a random batch over paints, images and clips. It prepares the batch on one store and runs
 * the updates in item order on the other, stopping at the first refusal. The messages must match;
 * when the batch is accepted, it is committed and the tables and comparison counters must match.
 * table_dump writes out what is compared.
 */
#include "foundation/format.h"
#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vuro {
namespace {

// Everything the tables hold, row by row, apart from probe counts.
std::string table_dump(retained_resource_store& store) {
    std::string out;
    // Only paints, images and clips are written, the resource kinds this test generates.
    for (int32_t r = 0; r < store.get_paint_count(); ++r) {
        out += "P" + store.get_stored_paint(r).id + ";";
    }
    for (int32_t r = 0; r < store.get_image_count(); ++r) {
        const image_descriptor image = store.get_stored_image(r);
        out += "I" + image.id + "@" + std::to_string(image.generation) + ";";
    }
    for (int32_t r = 0; r < store.get_clip_count(); ++r) {
        out += "C" + store.get_stored_clip(r).id + ";";
    }
    for (int32_t o = 0; o < store.get_owner_count(); ++o) {
        out += "O" + std::to_string(store.get_owner_generation(o)) + ":";
        // Reads three commands per owner, the count every fragment here is made with.
        for (int32_t k = 0; k < 3; ++k) {
            out += std::to_string(store.get_owner_command_paint_row(o, k)) + "," +
                   std::to_string(store.get_owner_command_image_row(o, k)) + "," +
                   std::to_string(store.get_owner_command_clip_row(o, k)) + ";";
        }
    }
    out += " nodes=" + std::to_string(store.get_index_node_count()) +
           " payload=" + std::to_string(store.get_payload_bytes()) +
           " commands=" + std::to_string(store.get_command_count());
    // Adds the value looked up for each image-latest key from a to c, which the table rows alone
    // do not show.
    for (const char* id : {"a", "b", "c"}) {
        out += " latest:" + std::to_string(store.find_index_key(format_identity_key("image-latest", id, 0)));
    }
    return out;
}

// Random batches of updates over small pools of ids, so that resources repeat, collide, regress and go
// missing across items: a batch is refused exactly when the same updates made one by one would fail,
// naming the same item and message, and a committed batch leaves the same tables and counters as the
// updates one by one (its staged rows are the rows the resources land at).
TEST(BatchEquivalence, BatchCommitEqualsTheUpdatesOneByOne) {
    std::mt19937 random(7);
    int committed = 0;
    for (int round = 0; round < 2000; ++round) {
        retained_resource_store batched(test_surface);
        retained_resource_store single(test_surface);
        const int32_t owners = 4;
        for (int32_t k = 0; k < owners; ++k) {
            resource_delta seed = make_delta();
            // Owner 0 starts with paint p0 and image a at generation 2, so batch items can reuse
            // them, give p0 another opacity or bring a back at a lower generation.
            if (k == 0) {
                seed.paints = {make_paint("p0")};
                seed.images = {make_image("a", 2)};
            }
            for (retained_resource_store* s : {&batched, &single}) {
                // Bind k names revision k, so each bind must advance the revision by one, and the
                // four binds must all pass.
                ASSERT_TRUE(
                    s->bind_owner(make_fragment("o" + std::to_string(k), 1, sequence_range(10 * k, 3)), seed,
                                  k)
                        .ok);
            }
        }
        std::vector<fragment_descriptor> fragments;
        std::vector<resource_delta> deltas;
        // One to four items; item k updates owner k to generation 2 over the same sequences that
        // owner was bound with.
        const int32_t items = 1 + static_cast<int32_t>(random() % owners);
        for (int32_t k = 0; k < items; ++k) {
            fragment_descriptor fragment =
                make_fragment("o" + std::to_string(k), 2, sequence_range(10 * k, 3));
            resource_delta delta = make_delta();
            // Three resources per delta; a paint gets opacity 50 one time in ten.
            for (int i = 0; i < 3; ++i) {
                const int choice = static_cast<int>(random() % 3);
                if (choice == 0) {
                    paint_descriptor paint = make_paint("p" + std::to_string(random() % 4));
                    paint.opacity = random() % 10 == 0 ? 50 : 100;
                    delta.paints.push_back(paint);
                } else if (choice == 1) {
                    delta.images.push_back(make_image(std::string(1, static_cast<char>('a' + random() % 3)),
                                                      1 + static_cast<int32_t>(random() % 4)));
                } else {
                    delta.clips.push_back(make_clip("c" + std::to_string(random() % 3)));
                }
            }
            for (command_descriptor& command : fragment.commands) {
                // Choices 3 to 5 leave the command as made, so half of the commands keep their
                // defaults.
                const int choice = static_cast<int>(random() % 6);
                if (choice == 0) {
                    command.paintId = "p" + std::to_string(random() % 4);
                } else if (choice == 1) {
                    command.kind = "image";
                    command.resourceId = std::string(1, static_cast<char>('a' + random() % 3));
                    command.imageGeneration = 1 + static_cast<int32_t>(random() % 4);
                } else if (choice == 2) {
                    command.clipId = "c" + std::to_string(random() % 3);
                }
            }
            fragments.push_back(fragment);
            deltas.push_back(delta);
        }
        // Names revision 4, the revision the four binds leave.
        const auto batch = batched.prepare_candidate_batch(fragments, deltas, owners);
        // "ok" is the message an accepted batch reports, as the assertion below requires.
        std::string single_message = "ok";
        // Stops at the first failing update. The earlier items stay applied to single, but refused
        // rounds are not compared any further.
        for (int32_t k = 0; k < items && single_message == "ok"; ++k) {
            const operation_result result =
                single.update_owner(fragments[k], deltas[k], single.get_revision());
            if (!result.ok) {
                // Builds the text a refused batch reports: the failing item's index followed by
                // the update's own message.
                single_message =
                    "retained resource candidate batch item " + std::to_string(k) + ": " + result.message;
            }
        }
        ASSERT_EQ(batch->get_message(), single_message) << round;
        if (!batch->is_ok()) {
            // A refused batch is not committed, so the stores are not compared.
            continue;
        }
        ++committed;
        const operation_result result = batched.commit_candidate_batch(batch, fragments, deltas);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(table_dump(batched), table_dump(single)) << round;
        // The counters are compared separately because table_dump leaves them out.
        EXPECT_EQ(batched.get_validation_count(), single.get_validation_count()) << round;
        EXPECT_EQ(batched.get_explicit_comparison_count(), single.get_explicit_comparison_count()) << round;
        EXPECT_EQ(batched.get_payload_comparison_count(), single.get_payload_comparison_count()) << round;
    }
    // With 2000 rounds, more than 100 must commit, so the table comparison actually runs.
    EXPECT_GT(committed, 100); // and the rest were refused alike
}

} // namespace
} // namespace vuro

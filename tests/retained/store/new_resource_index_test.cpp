/*
 * Checks that new_resource_index answers id lookups in a preflight result's lists of new paints,
 * images, glyphs, clips and transforms as a walk from each list's start would. Such a walk gives
 * the first position holding the id (and, for images, the generation), -1 when there is none, and
 * the largest listed generation of an image id. The index is pointed at one result with follow and
 * may be told to forget. It must notice appends, shrinking, same-length replacement and in-place
 * renames between calls, and it reads results it does not follow as they stand. A linear reference
 * admission then checks the store's indexed admit_paint and admit_image against it in outcome,
 * message and every counter.
 */
#include "retained/store/new_resource_index.h"
#include "retained/store/retained_resource_store.h"
#include "tests/retained/store/store_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vuro {
namespace {

// Returns the first position whose id matches, or -1. Because it walks from the start, a
// duplicated id always resolves to its earliest entry, which is the answer the index must
// reproduce.
template <typename Item> int32_t first_with_id(const std::vector<Item>& list, const std::string& id) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

TEST(NewResourceIndex, AnswersAsAWalkFromTheStart) {
    new_resource_index index;
    preflight_result pf = preflight_result::construct("o", 1);
    // The index follows the result before any list is filled, so it has to take up entries
    // assigned after follow rather than only those present when it started.
    index.follow(&pf);
    pf.new_paints = {make_paint("a"), make_paint("b"), make_paint("a")};
    pf.new_images = {make_image("i", 2), make_image("i", 7), make_image("j", 1), make_image("i", 2)};
    pf.new_glyphs = {make_glyph("g")};
    pf.new_clips = {make_clip("c")};
    pf.new_transforms = {make_transform("t")};
    // Paint "a" sits at 0 and 2, so 0 is the expected answer. Image "i"@2 sits at 0 and 3 and is
    // expected at 0.
    EXPECT_EQ(index.find_paint(pf, "a"), 0);
    EXPECT_EQ(index.find_paint(pf, "b"), 1);
    EXPECT_EQ(index.find_paint(pf, "c"), -1);
    EXPECT_EQ(index.find_image(pf, "i", 2), 0);
    EXPECT_EQ(index.find_image(pf, "i", 7), 1);
    EXPECT_EQ(index.find_image(pf, "j", 1), 2);
    EXPECT_EQ(index.find_image(pf, "j", 2), -1);
    // "i" is listed with 2, 7 and 2 again. The answer is 7, the largest generation, not 2, the
    // last one listed.
    EXPECT_EQ(index.latest_image_generation(pf, "i"), std::optional<int32_t>(7));
    EXPECT_EQ(index.latest_image_generation(pf, "j"), std::optional<int32_t>(1));
    EXPECT_EQ(index.latest_image_generation(pf, "k"), std::nullopt);
    EXPECT_EQ(index.find_glyph(pf, "g"), 0);
    EXPECT_EQ(index.find_clip(pf, "c"), 0);
    EXPECT_EQ(index.find_transform(pf, "t"), 0);
    // "c" is a clip id, so the transform lookup misses: each kind's list is searched on its own.
    EXPECT_EQ(index.find_transform(pf, "c"), -1);
}

// Id and generation must stay apart in whatever key the index forms. ("a", 2) and (":a", 21) share
// pieces with the listed pairs ("1:a", 2) and ("a", 21), yet neither may be found.
TEST(NewResourceIndex, ImageKeysKeepIdAndGenerationApart) {
    new_resource_index index;
    preflight_result pf = preflight_result::construct("o", 1);
    index.follow(&pf);
    pf.new_images = {make_image("1:a", 2), make_image("a", 21)};
    EXPECT_EQ(index.find_image(pf, "1:a", 2), 0);
    EXPECT_EQ(index.find_image(pf, "a", 21), 1);
    EXPECT_EQ(index.find_image(pf, "a", 2), -1);
    EXPECT_EQ(index.find_image(pf, ":a", 21), -1);
}

// Lists long enough that the index keeps a map of them instead of walking them: fillers first, then the
// entries under test at position fillers + i.
constexpr int32_t fillers = 40;

// Builds "filler0" through "filler39", then appends tail, so tail[i] lands at fillers + i. For
// example, the first tail entry is at 40.
std::vector<paint_descriptor> after_fillers(std::vector<paint_descriptor> tail) {
    std::vector<paint_descriptor> list;
    for (int32_t i = 0; i < fillers; ++i) {
        list.push_back(make_paint("filler" + std::to_string(i)));
    }
    list.insert(list.end(), tail.begin(), tail.end());
    return list;
}

TEST(NewResourceIndex, FollowsAppendsAndNoticesReplacedLists) {
    new_resource_index index;
    preflight_result pf = preflight_result::construct("o", 1);
    index.follow(&pf);
    pf.new_paints = after_fillers({make_paint("a")});
    // 41 entries is long enough for the index to map the list rather than walk it.
    EXPECT_EQ(index.find_paint(pf, "a"), fillers);
    pf.new_paints.push_back(make_paint("b"));
    // An entry appended after an answered lookup must be found too. Here "b" is expected at 41.
    EXPECT_EQ(index.find_paint(pf, "b"), fillers + 1);

    // The list shrank.
    pf.new_paints = after_fillers({make_paint("b")});
    // The list now has 41 entries where 42 were indexed, so positions learned earlier must be
    // dropped. Otherwise "a" would still answer 41.
    EXPECT_EQ(index.find_paint(pf, "b"), fillers);
    EXPECT_EQ(index.find_paint(pf, "a"), -1);

    // Same length, other last entry.
    pf.new_paints = after_fillers({make_paint("c")});
    // The length stays at 41, but the last entry changed from "b" to "c". The index must notice
    // this and not keep answering "b" at 40.
    EXPECT_EQ(index.find_paint(pf, "c"), fillers);
    EXPECT_EQ(index.find_paint(pf, "b"), -1);

    // The entry a hit points at was renamed.
    pf.new_paints = after_fillers({make_paint("x"), make_paint("y")});
    EXPECT_EQ(index.find_paint(pf, "x"), fillers);
    // The entry the map holds for "x" is renamed in place. The lookup for "x" must check the entry
    // at that position and miss. "y" is then expected at 40, its first occurrence, not at 41.
    pf.new_paints[fillers].id = "y";
    EXPECT_EQ(index.find_paint(pf, "x"), -1);
    EXPECT_EQ(index.find_paint(pf, "y"), fillers);

    // Another result.
    preflight_result other = preflight_result::construct("o", 1);
    other.new_paints = {make_paint("z")};
    // This result is not the one followed, so it is answered from its own lists. Asking about it
    // must leave the followed result's positions usable, which the next check shows.
    EXPECT_EQ(index.find_paint(other, "z"), 0);
    EXPECT_EQ(index.find_paint(other, "x"), -1);
    EXPECT_EQ(index.find_paint(pf, "y"), fillers);

    // A short list is walked, and a long one after it is indexed from its start.
    pf.new_paints = {make_paint("s")};
    // A one-entry list is short enough to be walked. The long list assigned next must then be
    // mapped from position 0, so "filler3" answers 3.
    EXPECT_EQ(index.find_paint(pf, "s"), 0);
    pf.new_paints = after_fillers({make_paint("s")});
    EXPECT_EQ(index.find_paint(pf, "s"), fillers);
    EXPECT_EQ(index.find_paint(pf, "filler3"), 3);
}

// Entries removed in place keep the list's storage: the index still starts afresh once the list is
// shorter than what it indexed, and following a result again drops every position, even of the same
// list.
TEST(NewResourceIndex, StartsAfreshAfterInPlaceRemovalsAndWhenFollowedAgain) {
    // The two pops and one push leave 41 entries in the same vector. The index cannot tell the
    // storage changed, but 41 is fewer than the 42 it mapped, so it starts afresh.
    new_resource_index index;
    preflight_result pf = preflight_result::construct("o", 1);
    index.follow(&pf);
    pf.new_paints = after_fillers({make_paint("a"), make_paint("b")});
    EXPECT_EQ(index.find_paint(pf, "b"), fillers + 1);
    pf.new_paints.pop_back();
    pf.new_paints.pop_back();
    pf.new_paints.push_back(make_paint("c"));
    EXPECT_EQ(index.find_paint(pf, "c"), fillers);
    EXPECT_EQ(index.find_paint(pf, "b"), -1);
    EXPECT_EQ(index.find_paint(pf, "a"), -1);

    // An entry before the last one renamed while nobody follows the result.
    index.follow(nullptr);
    pf.new_paints[5].id = "q";
    index.follow(&pf);
    EXPECT_EQ(index.find_paint(pf, "q"), 5);
    EXPECT_EQ(index.find_paint(pf, "filler5"), -1);
}

// Generations that do not ascend (the admission never lists them so, a derived store may) and an
// entry renamed under a position the index holds.
TEST(NewResourceIndex, LongImageListsAnswerAsAWalkFromTheStart) {
    // Generations of "i" appear as 2, 7, 2, 5. The first match is still chosen, and the latest
    // stays 7 even though 5 comes last.
    new_resource_index index;
    preflight_result pf = preflight_result::construct("o", 1);
    index.follow(&pf);
    for (int32_t i = 0; i < fillers; ++i) {
        pf.new_images.push_back(make_image("filler" + std::to_string(i), 1));
    }
    for (const image_descriptor& image :
         {make_image("i", 2), make_image("i", 7), make_image("j", 1), make_image("i", 2), make_image("i", 5)}) {
        pf.new_images.push_back(image);
    }
    EXPECT_EQ(index.find_image(pf, "i", 2), fillers);
    EXPECT_EQ(index.find_image(pf, "i", 7), fillers + 1);
    EXPECT_EQ(index.find_image(pf, "i", 5), fillers + 4);
    EXPECT_EQ(index.find_image(pf, "i", 6), -1);
    EXPECT_EQ(index.latest_image_generation(pf, "i"), std::optional<int32_t>(7));
    EXPECT_EQ(index.latest_image_generation(pf, "j"), std::optional<int32_t>(1));

    // The entry holding "i"@7 is renamed to "k" in place. The image lookup and the latest
    // generation must both follow the rename rather than the positions mapped before.
    pf.new_images[fillers + 1].id = "k";
    EXPECT_EQ(index.find_image(pf, "i", 7), -1);
    EXPECT_EQ(index.find_image(pf, "k", 7), fillers + 1);
    EXPECT_EQ(index.latest_image_generation(pf, "k"), std::optional<int32_t>(7));
}

// A result the index does not follow may have been replaced between two calls: it is read as it stands.
TEST(NewResourceIndex, ResultsNotFollowedAreReadAsTheyStand) {
    // index never follows pf here, so every answer is read from the lists as they stand at the
    // call.
    new_resource_index index;
    preflight_result pf = preflight_result::construct("o", 1);
    pf.new_paints = {make_paint("a"), make_paint("b")};
    pf.new_images = {make_image("i", 1), make_image("i", 5)};
    EXPECT_EQ(index.find_paint(pf, "a"), 0);
    EXPECT_EQ(index.find_image(pf, "i", 1), 0);
    preflight_result replacement = preflight_result::construct("o", 1);
    replacement.new_paints = {make_paint("c"), make_paint("b")};
    replacement.new_images = {make_image("j", 2), make_image("i", 5)};
    // The copy-assignment replaces both lists between calls. "a" and "i"@1 must disappear although
    // the entries at position 1 are unchanged.
    pf = replacement;
    EXPECT_EQ(index.find_paint(pf, "c"), 0);
    EXPECT_EQ(index.find_paint(pf, "a"), -1);
    EXPECT_EQ(index.find_image(pf, "j", 2), 0);
    EXPECT_EQ(index.find_image(pf, "i", 1), -1);
    EXPECT_EQ(index.latest_image_generation(pf, "j"), std::optional<int32_t>(2));
    EXPECT_EQ(index.latest_image_generation(pf, "k"), std::nullopt);

    // Long lists too, even when the replacement has the length and the last entry of the list before.
    pf.new_paints = after_fillers({make_paint("a"), make_paint("b")});
    EXPECT_EQ(index.find_paint(pf, "a"), fillers);
    // The replacement keeps the length and the last entry "b". A check of those two alone would
    // miss the change; for a result that is not followed, nothing is trusted across calls.
    replacement.new_paints = after_fillers({make_paint("c"), make_paint("b")});
    pf = replacement;
    EXPECT_EQ(index.find_paint(pf, "c"), fillers);
    EXPECT_EQ(index.find_paint(pf, "a"), -1);
}

TEST(NewResourceIndex, LatestGenerationIsRebuiltWithTheList) {
    new_resource_index index;
    preflight_result pf = preflight_result::construct("o", 1);
    index.follow(&pf);
    std::vector<image_descriptor> filler_images;
    for (int32_t i = 0; i < fillers; ++i) {
        filler_images.push_back(make_image("filler" + std::to_string(i), 1));
    }
    const auto with = [&filler_images](std::vector<image_descriptor> tail) {
        std::vector<image_descriptor> list = filler_images;
        list.insert(list.end(), tail.begin(), tail.end());
        return list;
    };
    pf.new_images = with({make_image("i", 9)});
    EXPECT_EQ(index.latest_image_generation(pf, "i"), std::optional<int32_t>(9));
    // Same length, last generation down from 9 to 3. The latest must be recomputed from the new
    // list, so a maximum kept from before would be wrong here.
    pf.new_images = with({make_image("i", 3)});
    EXPECT_EQ(index.latest_image_generation(pf, "i"), std::optional<int32_t>(3));
    // With only fillers left, "i" is gone and the answer is nullopt.
    pf.new_images = with({});
    EXPECT_EQ(index.latest_image_generation(pf, "i"), std::nullopt);
    // After forget, the next question rebuilds from the current list. Clearing the list afterwards
    // must also yield nullopt.
    index.forget();
    pf.new_images = with({make_image("i", 4)});
    EXPECT_EQ(index.latest_image_generation(pf, "i"), std::optional<int32_t>(4));
    pf.new_images.clear();
    EXPECT_EQ(index.latest_image_generation(pf, "i"), std::nullopt);
}

// Each round builds a fresh result in the same loop variable. Positions kept from the previous
// round must not make p0 to p3 look known, so every round shows four validations and no
// comparisons.
TEST(NewResourceIndex, SuccessiveResultsInOneSlotAreNotConfused) {
    retained_resource_store store("main");
    staging_tables st(1);
    for (int round = 0; round < 3; ++round) {
        preflight_result pf = preflight_result::construct("o", round + 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(store.admit_paint(pf, st, make_paint("p" + std::to_string(i)))) << round;
        }
        EXPECT_EQ(pf.validations, 4) << round;
        EXPECT_EQ(pf.explicit_comparisons, 0) << round;
    }
}

// The admission with the linear walks of the new lists, as a reference for the indexed one.
bool linear_admit_paint(retained_resource_store& store, preflight_result& pf, staging_tables& st,
                        const paint_descriptor& paint) {
    // The store-side find (stored or staged rows) runs first. Only when it misses is the new list
    // walked from the start. A known paint costs one explicit comparison and is never validated.
    int32_t row = store.find_paint_row(pf, st, paint.id);
    const paint_descriptor* known = nullptr;
    paint_descriptor stored;
    if (row >= 0) {
        stored = store.get_paint_at(st, row);
        known = &stored;
    } else if ((row = first_with_id(pf.new_paints, paint.id)) >= 0) {
        known = &pf.new_paints[static_cast<size_t>(row)];
    }
    if (known != nullptr) {
        ++pf.explicit_comparisons;
        if (paint_descriptor::equals(*known, paint)) {
            return true;
        }
        pf.message = "retained paint identity collision for " + paint.id;
        return false;
    }
    // Only opacity above 100 is checked. The random deltas vary opacity alone (0, 51 or 102) and
    // use valid ids, so no other paint check can fail there.
    ++pf.validations;
    if (paint.opacity > 100) {
        pf.message = "render paint " + paint.id + " requires opacity from 0 through 100";
        return false;
    }
    pf.new_paints.push_back(paint);
    return true;
}

bool linear_admit_image(retained_resource_store& store, preflight_result& pf, staging_tables& st,
                        const image_descriptor& image) {
    // The walk of the new list runs only when the store-side find missed. Either kind of match
    // costs one explicit and one payload comparison before the equality test.
    const int32_t row = store.find_image_row(pf, st, image.id, image.generation);
    int32_t listed = -1;
    for (size_t i = 0; row < 0 && listed < 0 && i < pf.new_images.size(); ++i) {
        if (pf.new_images[i].id == image.id && pf.new_images[i].generation == image.generation) {
            listed = static_cast<int32_t>(i);
        }
    }
    if (row >= 0 || listed >= 0) {
        ++pf.explicit_comparisons;
        ++pf.payload_comparisons;
        const image_descriptor known =
            row >= 0 ? store.get_image_at(st, row) : pf.new_images[static_cast<size_t>(listed)];
        if (image_descriptor::equals(known, image)) {
            return true;
        }
        pf.message =
            "retained image identity collision for " + image.id + "@" + std::to_string(image.generation);
        return false;
    }
    // The regression check takes the largest generation over the store side and every listed entry
    // of the id. Only a positive latest can refuse, and only a generation below it is refused.
    int32_t latest = store.find_latest_image_generation(pf, st, image.id);
    for (const image_descriptor& listed_image : pf.new_images) {
        if (listed_image.id == image.id) {
            latest = std::max(latest, listed_image.generation);
        }
    }
    if (latest > 0 && image.generation < latest) {
        pf.message = "retained image " + image.id + " generation regressed from " + std::to_string(latest) +
                     " to " + std::to_string(image.generation);
        return false;
    }
    // The validation is counted only after both the duplicate and regression tests pass. A
    // regressed image is therefore refused without a validation.
    ++pf.validations;
    pf.new_images.push_back(image);
    return true;
}

// Compares the indexed and linear results field by field, including lookup_probes, so the index
// must leave probe counting exactly as the linear path does it.
void expect_same(const preflight_result& indexed, const preflight_result& linear) {
    EXPECT_EQ(indexed.message, linear.message);
    EXPECT_EQ(indexed.validations, linear.validations);
    EXPECT_EQ(indexed.explicit_comparisons, linear.explicit_comparisons);
    EXPECT_EQ(indexed.payload_comparisons, linear.payload_comparisons);
    EXPECT_EQ(indexed.lookup_probes, linear.lookup_probes);
    ASSERT_EQ(indexed.new_paints.size(), linear.new_paints.size());
    for (size_t i = 0; i < linear.new_paints.size(); ++i) {
        EXPECT_TRUE(paint_descriptor::equals(indexed.new_paints[i], linear.new_paints[i]));
    }
    ASSERT_EQ(indexed.new_images.size(), linear.new_images.size());
    for (size_t i = 0; i < linear.new_images.size(); ++i) {
        EXPECT_TRUE(image_descriptor::equals(indexed.new_images[i], linear.new_images[i]));
    }
}

// Random deltas over a small pool of ids, with stored and staged resources, so that every outcome
// occurs many times; the indexed admission must match the linear one step by step.
TEST(NewResourceIndex, AdmissionMatchesTheLinearWalk) {
    // Each round stores paints p0, p3 … p12 and images i0@2 through i4@6, and stages p1 at row 5,
    // right after the five stored paints. Lookups therefore hit stored, staged, listed and unknown
    // ids.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        retained_resource_store store("main");
        staging_tables st(1);
        for (int i = 0; i < 5; ++i) {
            store.push_paint(make_paint("p" + std::to_string(i * 3)));
            store.push_image(make_image("i" + std::to_string(i), 2 + i));
        }
        st.paints.push_back(make_paint("p1"));
        st.resource_keys.assign_key("5:paint:2:p1:0", 5);

        preflight_result indexed = preflight_result::construct("o", 1);
        preflight_result linear = preflight_result::construct("o", 1);
        // Only the indexed result is followed. The linear one grows the same lists without any
        // index.
        retained_resource_store_test_access::follow_new_resources(store, indexed);
        for (int step = 0; step < 400; ++step) {
            if (random() % 2 == 0) {
                // Forty paint ids against six known ones make both new and repeated ids common. An
                // opacity of 102 makes some attempts fail validation.
                paint_descriptor paint = make_paint("p" + std::to_string(random() % 40));
                paint.opacity = static_cast<int32_t>(random() % 3) * 51;
                const bool a = store.admit_paint(indexed, st, paint);
                const bool b = linear_admit_paint(store, linear, st, paint);
                ASSERT_EQ(a, b) << round << " " << step;
            } else {
                image_descriptor image =
                    make_image("i" + std::to_string(random() % 12), static_cast<int32_t>(random() % 9) + 1);
                // One image in four carries a different payload, so a repeated id and generation
                // sometimes collides instead of matching.
                image.payload = random() % 4 == 0 ? "ffffffff" : "0a0b0c0d";
                const bool a = store.admit_image(indexed, st, image);
                const bool b = linear_admit_image(store, linear, st, image);
                ASSERT_EQ(a, b) << round << " " << step;
            }
            // The results are compared after every step, refusals included, so a divergence is
            // reported at the step that caused it.
            expect_same(indexed, linear);
        }
    }
}

} // namespace
} // namespace vuro

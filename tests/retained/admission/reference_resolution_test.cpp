/*
 * Checks how a preflight turns each command's paint, clip, transform, image and glyph references
 * into row numbers. A reference is looked up first in the stored tables, then in rows staged by
 * earlier admissions in a staging_tables, then in the admission's own new resources. Each of those
 * lists is numbered after the one before it. The fixture stores three paints and one row of every
 * other kind, so new rows start at 3 for paints and at 1 for the rest. Failing cases check the
 * message and how much of the binding was filled before the first unresolved reference.
 */
#include "tests/retained/admission/admission_test_support.h"
#include "tests/retained/admission/recording_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vuro {
namespace {

// A store holding paints s0, s1, s2, image i at generation 1, glyph G, clip c and transform t, all
// bound with owner "seed" (revision 1).
class ReferenceResolution : public ::testing::Test {
  protected:
    // Stored rows follow delta order: s0, s1 and s2 take paint rows 0 to 2, and i, the glyph, c
    // and t each take row 0 of their kind.
    void SetUp() override {
        resource_delta delta = make_delta();
        delta.paints = {make_paint("s0"), make_paint("s1"), make_paint("s2")};
        delta.images = {make_image("i", 1)};
        delta.glyphs = {make_glyph(glyph)};
        delta.clips = {make_clip("c")};
        delta.transforms = {make_transform("t")};
        // Binding at revision 0 moves the store to revision 1, which the batched preflights below
        // pass as their expected revision.
        ASSERT_TRUE(store.bind_owner(make_fragment("seed", 1, {1000}), delta, 0).ok);
    }

    // Preflights at whatever revision the store holds, so the stale check is never what refuses
    // here.
    preflight_result bind(const fragment_descriptor& fragment, const resource_delta& delta = make_delta()) {
        return store.preflight_single_admission(fragment, delta, store.get_revision(), admission_bind);
    }

    const std::string glyph = glyph_id('a');
    retained_resource_store store{test_surface};
};

TEST_F(ReferenceResolution, EachReferenceResolvesToItsStoredRow) {
    fragment_descriptor fragment = make_fragment("b", 1, {1, 2, 3});
    fragment.commands[0].paintId = "s2";
    fragment.commands[0].clipId = "c";
    fragment.commands[0].transformId = "t";
    fragment.commands[1].kind = "image";
    fragment.commands[1].resourceId = "i";
    fragment.commands[1].imageGeneration = 1;
    fragment.commands[2].kind = "glyphAlpha";
    fragment.commands[2].resourceId = glyph;
    const preflight_result pf = bind(fragment);
    ASSERT_EQ(pf.message, "ok");
    // -1 marks a command that names no resource of that kind; command 0's s2 lands on stored row
    // 2.
    EXPECT_EQ(pf.binding.paint_rows, (std::vector<int32_t>{2, -1, -1}));
    EXPECT_EQ(pf.binding.clip_rows, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_EQ(pf.binding.transform_rows, (std::vector<int32_t>{0, -1, -1}));
    EXPECT_EQ(pf.binding.image_rows, (std::vector<int32_t>{-1, 0, -1}));
    EXPECT_EQ(pf.binding.glyph_rows, (std::vector<int32_t>{-1, -1, 0}));
}

TEST_F(ReferenceResolution, ReferencesThatAreNotLookedUp) {
    // Probes of a one-command fragment; each two-command fragment below must probe no more than
    // this, so none of its references is looked up.
    const int64_t baseline = bind(make_fragment("b", 1, {1})).lookup_probes;
    struct row {
        std::string kind;
        std::string resource;
        std::string transform;
        bool skip_glyph;
    };
    // Lower-case identity is skipped, while Identity is reported missing in the next test; the
    // glyph is skipped by its flag; clipPush and the capitalised Image take no resource lookup.
    const std::vector<row> rows = {
        {"rect", "", "identity", false},    {"rect", "", "", false}, {"glyphAlpha", "missing", "", true},
        {"clipPush", "missing", "", false}, // a resource id only matters for image and glyph commands
        {"Image", "missing", "", false},
    };
    for (const row& r : rows) {
        fragment_descriptor fragment = make_fragment("b", 1, {1, 2});
        fragment.commands[0].kind = r.kind;
        fragment.commands[0].resourceId = r.resource;
        fragment.commands[0].transformId = r.transform;
        fragment.commands[0].skipGlyphResolution = r.skip_glyph;
        fragment.commands[1].kind = r.kind == "clipPush" ? "clipPop" : "rect";
        const preflight_result pf = bind(fragment);
        EXPECT_EQ(pf.message, "ok") << r.kind;
        EXPECT_EQ(pf.lookup_probes, baseline) << r.kind;
        EXPECT_EQ(pf.binding.transform_rows[0], -1);
        EXPECT_EQ(pf.binding.glyph_rows[0], -1);
        EXPECT_EQ(pf.binding.image_rows[0], -1);
    }
}

TEST_F(ReferenceResolution, MissingReferenceMessages) {
    struct row {
        std::string kind;
        std::string resource;
        int32_t generation;
        std::string paint;
        std::string clip;
        std::string transform;
        std::string message;
    };
    // Generations appear in the message as id@generation, negative ones too; with both paint and
    // clip missing the paint is reported, so paint is checked first within a command.
    const std::vector<row> rows = {
        {"rect", "", 0, "nope", "", "", "retained resource owner b references missing paint nope"},
        {"image", "i", 2, "", "", "", "retained resource owner b references missing image i@2"},
        {"image", "i", -3, "", "", "", "retained resource owner b references missing image i@-3"},
        {"glyphAlpha", glyph_id('b'), 0, "", "", "",
         "retained resource owner b references missing glyph " + glyph_id('b')},
        {"rect", "", 0, "", "nope", "", "retained resource owner b references missing clip nope"},
        {"rect", "", 0, "", "", "Identity",
         "retained resource owner b references missing transform Identity"},
        {"rect", "", 0, "nope", "nope", "", "retained resource owner b references missing paint nope"},
    };
    for (const row& r : rows) {
        fragment_descriptor fragment = make_fragment("b", 1, {1, 2});
        fragment.commands[1].kind = r.kind;
        fragment.commands[1].resourceId = r.resource;
        fragment.commands[1].imageGeneration = r.generation;
        fragment.commands[1].paintId = r.paint;
        fragment.commands[1].clipId = r.clip;
        fragment.commands[1].transformId = r.transform;
        const preflight_result pf = bind(fragment);
        EXPECT_FALSE(pf.ok);
        EXPECT_EQ(pf.message, r.message);
        // The command before the failing one stays in the binding, and the range is set.
        EXPECT_EQ(pf.binding.commands.size(), 1u);
        EXPECT_EQ(pf.binding.clip_rows.size(), 1u);
        // The range spans both listed sequences, 1 and 2, even though only the first command was
        // bound.
        EXPECT_EQ(pf.binding.first_sequence, 1);
        EXPECT_EQ(pf.binding.last_sequence, 2);
    }
}

TEST_F(ReferenceResolution, FirstFailingCommandDecides) {
    fragment_descriptor fragment = make_fragment("b", 1, {1, 2});
    fragment.commands[0].clipId = "missing-clip";
    fragment.commands[1].paintId = "missing-paint";
    // Command 0's clip fails before command 1's paint is reached, so the earlier command's
    // reference is the one reported.
    EXPECT_EQ(bind(fragment).message, "retained resource owner b references missing clip missing-clip");
}

TEST_F(ReferenceResolution, NewResourcesFollowTheStoredAndStagedRows) {
    resource_delta delta = make_delta();
    // s1 repeats a stored paint, so only n0 and n1 take new rows, 3 and 4, after stored rows 0 to
    // 2.
    delta.paints = {make_paint("s1"), make_paint("n0"), make_paint("n1")};
    fragment_descriptor fragment = make_fragment("b", 1, {1, 2});
    fragment.commands[0].paintId = "n1";
    fragment.commands[1].paintId = "s1";
    const preflight_result single = bind(fragment, delta);
    ASSERT_EQ(single.message, "ok");
    EXPECT_EQ(single.binding.paint_rows, (std::vector<int32_t>{4, 1})); // the stored duplicate keeps its row

    staging_tables st(64);
    preflight_result earlier = preflight_result::construct("x", 1);
    earlier.new_paints = {make_paint("e0"), make_paint("e1")};
    // Staging e0 and e1 takes rows 3 and 4, which pushes the same new paints up to 5 and 6: n1
    // resolves to 6 and e0 to 3.
    store.stage_admission(earlier, st);
    fragment.commands[1].paintId = "e0";
    // Passes the staging tables explicitly, so the staged rows count ahead of the delta's new
    // ones.
    const preflight_result batched = store.preflight_owner(fragment, delta, 1, admission_bind, st);
    ASSERT_EQ(batched.message, "ok");
    EXPECT_EQ(batched.binding.paint_rows, (std::vector<int32_t>{6, 3}));
}

TEST_F(ReferenceResolution, ResolutionOperationsSearchStoreStagingThenNewResources) {
    staging_tables st(64);
    preflight_result earlier = preflight_result::construct("x", 1);
    earlier.new_images = {make_image("i", 2)};
    earlier.new_transforms = {make_transform("u")};
    store.stage_admission(earlier, st);

    preflight_result pf = preflight_result::construct("y", 1);
    pf.new_images = {make_image("j", 1), make_image("i", 3)};
    pf.new_glyphs = {make_glyph(glyph_id('c'))};
    pf.new_clips = {make_clip("d")};
    // Images match on id and generation: i@1 is stored row 0, i@2 staged row 1, and the new j@1
    // and i@3 follow at rows 2 and 3; j@2 matches nothing.
    EXPECT_EQ(store.resolve_image_reference(pf, st, "i", 1), 0);
    EXPECT_EQ(store.resolve_image_reference(pf, st, "i", 2), 1);
    EXPECT_EQ(store.resolve_image_reference(pf, st, "i", 3), 3);
    EXPECT_EQ(store.resolve_image_reference(pf, st, "j", 2), -1);
    // u follows stored t, and the new glyph and d follow the stored glyph and c, each at row 1.
    EXPECT_EQ(store.resolve_transform_reference(pf, st, "u"), 1);
    EXPECT_EQ(store.resolve_glyph_reference(pf, st, glyph_id('c')), 1);
    EXPECT_EQ(store.resolve_clip_reference(pf, st, "d"), 1);
    EXPECT_EQ(store.resolve_paint_reference(pf, st, "s0"), 0);
    // An empty paint id resolves to no row.
    EXPECT_EQ(store.resolve_paint_reference(pf, st, ""), -1);
    // Lookups are counted on the staging tables' key index.
    EXPECT_GT(st.resource_keys.probes, 0);
}

// The operations answer from the result's lists as they stand at the call, also when the caller
// replaced a result between two calls with another whose lists end alike.
TEST_F(ReferenceResolution, NewListsAreReadAsTheyStandAtEachCall) {
    staging_tables st(1);
    preflight_result pf = preflight_result::construct("y", 1);
    pf.new_paints = {make_paint("a"), make_paint("b")};
    pf.new_images = {make_image("x", 1), make_image("y", 1)};
    // a is the first new paint after stored s0 to s2, so it gets row 3; x follows stored i at row
    // 1.
    EXPECT_EQ(store.resolve_paint_reference(pf, st, "a"), 3);
    EXPECT_EQ(store.resolve_image_reference(pf, st, "x", 1), 1);

    preflight_result replacement = preflight_result::construct("y", 1);
    replacement.new_paints = {make_paint("c"), make_paint("b")};
    replacement.new_images = {make_image("z", 1), make_image("y", 1)};
    // After the replacement the rows follow the new first entries, c and z, and a and x are no
    // longer found, although both lists still end with the same entries.
    pf = replacement;
    EXPECT_EQ(store.resolve_paint_reference(pf, st, "c"), 3);
    EXPECT_EQ(store.resolve_paint_reference(pf, st, "a"), -1);
    EXPECT_EQ(store.resolve_image_reference(pf, st, "z", 1), 1);
    EXPECT_EQ(store.resolve_image_reference(pf, st, "x", 1), -1);

    // A duplicate of a listed new paint is compared with it, not admitted a second time.
    paint_descriptor other_c = make_paint("c");
    other_c.opacity = 7;
    // A different opacity under the id c is a collision: admission fails, sets the message and
    // adds no third entry.
    EXPECT_FALSE(store.admit_paint(pf, st, other_c));
    EXPECT_EQ(pf.message, "retained paint identity collision for c");
    EXPECT_EQ(pf.new_paints.size(), 2u);
}

// A store's row count of a kind is read only when a reference is answered by one of the admission's
// own new resources, once; a reference found nowhere reads none.
TEST(ReferenceResolutionCounts, StoredCountIsReadOnlyForANewResource) {
    // count_call names the recorded count getter, bring adds one new resource of the kind to the
    // delta, reference points command 0 at it, and missing is the tail of the refusal text.
    struct kind_case {
        std::string count_call;
        std::function<void(resource_delta&)> bring;
        std::function<void(command_descriptor&)> reference;
        std::string missing;
    };
    const std::string glyph = glyph_id('b');
    const std::vector<kind_case> kinds = {
        {"get_paint_count", [](resource_delta& d) { d.paints = {make_paint("n")}; },
         [](command_descriptor& c) { c.paintId = "n"; }, "paint n"},
        {"get_image_count", [](resource_delta& d) { d.images = {make_image("n", 3)}; },
         [](command_descriptor& c) {
             c.kind = "image";
             c.resourceId = "n";
             c.imageGeneration = 3;
         },
         "image n@3"},
        {"get_glyph_count", [&glyph](resource_delta& d) { d.glyphs = {make_glyph(glyph)}; },
         [&glyph](command_descriptor& c) {
             c.kind = "glyphAlpha";
             c.resourceId = glyph;
         },
         "glyph " + glyph},
        {"get_clip_count", [](resource_delta& d) { d.clips = {make_clip("n")}; },
         [](command_descriptor& c) { c.clipId = "n"; }, "clip n"},
        {"get_transform_count", [](resource_delta& d) { d.transforms = {make_transform("n")}; },
         [](command_descriptor& c) { c.transformId = "n"; }, "transform n"},
    };
    for (const kind_case& kind : kinds) {
        // Without the new resource the reference is missing and no count may be read; with it,
        // exactly one read is expected.
        for (const bool brought : {false, true}) {
            recording_store store(test_surface);
            resource_delta delta = make_delta();
            if (brought) {
                kind.bring(delta);
            }
            fragment_descriptor fragment = make_fragment("o", 1, {1});
            kind.reference(fragment.commands[0]);
            // A fresh store is at revision 0, so this preflight is not stale.
            const preflight_result pf = store.preflight_single_admission(fragment, delta, 0, admission_bind);
            EXPECT_EQ(pf.message,
                      brought ? "ok" : "retained resource owner o references missing " + kind.missing);
            // recording_store keeps the name of each call it sees in calls, so counting that name
            // gives the number of count reads.
            EXPECT_EQ(std::count(store.calls.begin(), store.calls.end(), kind.count_call), brought ? 1 : 0)
                << kind.count_call << " brought " << brought;
        }
    }
}

} // namespace
} // namespace vuro

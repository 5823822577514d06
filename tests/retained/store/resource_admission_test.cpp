/*
 * Exercises admission of paints, images, glyphs, clips and transforms into a preflight result,
 * checked against the store's rows, the staging tables and the result's own new lists.
 * Table-driven cases pin the validation order and messages for each kind. Further tests cover
 * duplicates that are compared rather than validated, collisions, image generation regression and
 * staged entries shadowing stored ones. They also cover how lookup probes split between the result
 * and the staging index, and how the counters stop at the largest int32_t value.
 */
#include "foundation/format.h"
#include "retained/records/id_index.h"
#include "retained/store/retained_resource_store.h"
#include "tests/retained/store/store_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vuro {
namespace {

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// The three counters of a preflight result compared by expect_counters, in that order.
struct counters {
    int32_t validations;
    int32_t explicit_comparisons;
    int32_t payload_comparisons;
};

void expect_counters(const preflight_result& pf, counters expected) {
    EXPECT_EQ(pf.validations, expected.validations);
    EXPECT_EQ(pf.explicit_comparisons, expected.explicit_comparisons);
    EXPECT_EQ(pf.payload_comparisons, expected.payload_comparisons);
}

// Each test gets an empty store for surface "main", a result for owner "panel" at generation 1 and
// empty staging tables.
class ResourceAdmission : public ::testing::Test {
  protected:
    retained_resource_store store{"main"};
    preflight_result pf = preflight_result::construct("panel", 1);
    staging_tables st{1};
};

// Validation: each row changes one field of a valid resource; an empty message means accepted. Every
// row counts exactly one validation, accepted or not.

template <typename Descriptor> struct check_case {
    // name labels failures, change edits one copy of a valid descriptor, and an empty message
    // means the case must be accepted.
    const char* name;
    std::function<void(Descriptor&)> change;
    std::string message;
};

template <typename Descriptor, typename Admit>
void run_check_cases(const Descriptor& valid, const std::vector<check_case<Descriptor>>& cases, Admit admit,
                     const std::function<size_t(const preflight_result&)>& new_count) {
    // Every case starts from a fresh store, result and staging, so each one is judged alone with
    // its counters at zero.
    for (const auto& c : cases) {
        retained_resource_store store("main");
        preflight_result pf = preflight_result::construct("panel", 1);
        staging_tables st(1);
        Descriptor resource = valid;
        c.change(resource);
        const bool accepted = admit(store, pf, st, resource);
        EXPECT_EQ(accepted, c.message.empty()) << c.name;
        // An accepted resource leaves the message a constructed result starts with. A refusal
        // replaces it with the check's own text.
        EXPECT_EQ(pf.message, c.message.empty() ? "preflight-not-complete" : c.message) << c.name;
        // Exactly one validation for every case, whether it passed or failed.
        EXPECT_EQ(pf.validations, 1) << c.name;
        // The new list grows by one only on acceptance. ok stays false throughout, since admitting
        // a single resource does not complete a preflight.
        EXPECT_EQ(new_count(pf), c.message.empty() ? 1u : 0u) << c.name;
        EXPECT_FALSE(pf.ok) << c.name;
    }
}

TEST(PaintAdmissionChecks, FirstFailingCheckDecides) {
    // The rows pin the check order. An empty id is reported before a bad channel, and channel
    // errors are reported before an overlong id. An id containing braces appears in the message
    // literally, as "{0}".
    const std::vector<check_case<paint_descriptor>> cases = {
        {"valid", [](paint_descriptor&) {}, ""},
        {"empty id", [](paint_descriptor& p) { p.id = ""; }, "render paint requires a nonempty id"},
        {"empty id and bad channel", [](paint_descriptor& p) { p.id = "", p.red = -1; },
         "render paint requires a nonempty id"},
        {"channels at bounds",
         [](paint_descriptor& p) { p.red = 0, p.green = 255, p.blue = 0, p.alpha = 255; }, ""},
        {"red -1", [](paint_descriptor& p) { p.red = -1; },
         "render paint p requires RGBA channels from 0 through 255"},
        {"green 256", [](paint_descriptor& p) { p.green = 256; },
         "render paint p requires RGBA channels from 0 through 255"},
        {"blue min", [](paint_descriptor& p) { p.blue = int32_min; },
         "render paint p requires RGBA channels from 0 through 255"},
        {"alpha -1", [](paint_descriptor& p) { p.alpha = -1; },
         "render paint p requires RGBA channels from 0 through 255"},
        {"alpha 256", [](paint_descriptor& p) { p.alpha = 256; },
         "render paint p requires RGBA channels from 0 through 255"},
        {"radius -1", [](paint_descriptor& p) { p.radius = -1; },
         "render paint p requires nonnegative radius and border width"},
        {"border -1", [](paint_descriptor& p) { p.borderWidth = -1; },
         "render paint p requires nonnegative radius and border width"},
        {"radius and border 0", [](paint_descriptor& p) { p.radius = 0, p.borderWidth = 0; }, ""},
        {"opacity -1", [](paint_descriptor& p) { p.opacity = -1; },
         "render paint p requires opacity from 0 through 100"},
        {"opacity 101", [](paint_descriptor& p) { p.opacity = 101; },
         "render paint p requires opacity from 0 through 100"},
        {"opacity 0", [](paint_descriptor& p) { p.opacity = 0; }, ""},
        {"id 256 bytes", [](paint_descriptor& p) { p.id = std::string(256, 'x'); }, ""},
        {"id 257 bytes", [](paint_descriptor& p) { p.id = std::string(257, 'x'); },
         "retained paint id exceeds 256 bytes"},
        {"long id fails channels first",
         [](paint_descriptor& p) { p.id = std::string(257, 'x'), p.red = 300; },
         "render paint " + std::string(257, 'x') + " requires RGBA channels from 0 through 255"},
        {"braces in id", [](paint_descriptor& p) { p.id = "{0}", p.opacity = 101; },
         "render paint {0} requires opacity from 0 through 100"},
    };
    run_check_cases<paint_descriptor>(
        make_paint("p"), cases,
        [](retained_resource_store& s, preflight_result& pf, staging_tables& st, const paint_descriptor& p) {
            return s.admit_paint(pf, st, p);
        },
        [](const preflight_result& pf) { return pf.new_paints.size(); });
}

TEST(ImageAdmissionChecks, ValidatorMessagePassesThrough) {
    // A generation of 0 or -1 gets the positive-generation message only because no earlier
    // generation exists. With stored generations the same image is reported as a regression
    // instead.
    const std::vector<check_case<image_descriptor>> cases = {
        {"valid", [](image_descriptor&) {}, ""},
        {"kind", [](image_descriptor& i) { i.kind = "Image"; },
         "render image i requires kind=image, received Image"},
        {"generation 0 without earlier generations", [](image_descriptor& i) { i.generation = 0; },
         "render image i requires a positive generation"},
        {"generation -1 without earlier generations", [](image_descriptor& i) { i.generation = -1; },
         "render image i requires a positive generation"},
        {"empty source", [](image_descriptor& i) { i.source = ""; },
         "render image requires id/content identity of at most 64 bytes and a source"},
        {"payload digits", [](image_descriptor& i) { i.payload = "0a0b0c0g"; },
         "render image i BGRA8 payload contains a non-hexadecimal byte"},
    };
    run_check_cases<image_descriptor>(
        make_image("i", 1), cases,
        [](retained_resource_store& s, preflight_result& pf, staging_tables& st, const image_descriptor& i) {
            return s.admit_image(pf, st, i);
        },
        [](const preflight_result& pf) { return pf.new_images.size(); });
}

TEST(GlyphAdmissionChecks, FirstFailingCheckDecides) {
    // A glyph id is "sha256:" followed by 64 hex digits; upper-case digits are accepted too. The
    // identity check runs first, then source, then format, then dimensions, packing and payload.
    const std::string id = glyph_id('a');
    const std::string prefix = "render glyph alpha resource " + id;
    const std::string identity = "render glyph alpha resource requires a sha256 content identity";
    const std::string packing = prefix + " requires tightly packed rows within 512 KiB";
    const std::string payload = prefix + " payload must be exact A8 hexadecimal data";
    const std::string dimensions = prefix + " dimensions must be within 1..4096";
    const std::vector<check_case<glyph_alpha_descriptor>> cases = {
        {"valid", [](glyph_alpha_descriptor&) {}, ""},
        {"upper-case digest", [](glyph_alpha_descriptor& g) { g.id = "sha256:" + std::string(64, 'F'); }, ""},
        {"63 digits", [](glyph_alpha_descriptor& g) { g.id = "sha256:" + std::string(63, 'a'); }, identity},
        {"65 digits", [](glyph_alpha_descriptor& g) { g.id = "sha256:" + std::string(65, 'a'); }, identity},
        {"letter g", [](glyph_alpha_descriptor& g) { g.id = "sha256:g" + std::string(63, 'a'); }, identity},
        {"other prefix", [](glyph_alpha_descriptor& g) { g.id = "sha512:" + std::string(64, 'a'); },
         identity},
        {"empty source", [](glyph_alpha_descriptor& g) { g.source = ""; }, prefix + " requires a source"},
        {"empty source and format", [](glyph_alpha_descriptor& g) { g.source = "", g.format = "a8"; },
         prefix + " requires a source"},
        {"format", [](glyph_alpha_descriptor& g) { g.format = "a8"; },
         prefix + " format must be a8-unorm-hex"},
        {"width 0", [](glyph_alpha_descriptor& g) { g.width = 0; }, dimensions},
        {"height 4097", [](glyph_alpha_descriptor& g) { g.height = 4097; }, dimensions},
        {"4096 x 1",
         [](glyph_alpha_descriptor& g) {
             // The largest width with height 1: stride 4096 and 4096 bytes, written as 8192 hex
             // digits at two per byte.
             g.width = g.stride = 4096, g.height = 1, g.sizeBytes = 4096;
             g.payload = std::string(8192, '7');
         },
         ""},
        {"1 x 4096",
         [](glyph_alpha_descriptor& g) {
             g.width = g.stride = 1, g.height = 4096, g.sizeBytes = 4096;
             g.payload = std::string(8192, '7');
         },
         ""},
        {"height -1", [](glyph_alpha_descriptor& g) { g.height = -1; }, dimensions},
        {"stride", [](glyph_alpha_descriptor& g) { g.stride = 3; }, packing},
        {"size", [](glyph_alpha_descriptor& g) { g.sizeBytes = 5; }, packing},
        {"1024 x 1024 tightly packed",
         [](glyph_alpha_descriptor& g) { g.width = g.height = g.stride = 1024, g.sizeBytes = 1048576; },
         packing},
        {"512 KiB",
         [](glyph_alpha_descriptor& g) {
             // 1024 x 512 is 524288 bytes, exactly 512 KiB, so it is accepted. The 1024 x 1024 row
             // above, at 1048576 bytes, fails the packing check.
             g.width = g.stride = 1024, g.height = 512, g.sizeBytes = 524288;
             g.payload = std::string(1048576, '0');
         },
         ""},
        {"64 x 64 with exact payload",
         [](glyph_alpha_descriptor& g) {
             // 64 x 64 is 4096 bytes, which needs exactly 8192 digits. One digit fewer or more
             // fails the payload check.
             g.width = g.height = g.stride = 64, g.sizeBytes = 4096, g.payload = std::string(8192, 'c');
         },
         ""},
        {"64 x 64 with one digit short",
         [](glyph_alpha_descriptor& g) {
             g.width = g.height = g.stride = 64, g.sizeBytes = 4096, g.payload = std::string(8191, 'c');
         },
         payload},
        {"64 x 64 with one digit over",
         [](glyph_alpha_descriptor& g) {
             g.width = g.height = g.stride = 64, g.sizeBytes = 4096, g.payload = std::string(8193, 'c');
         },
         payload},
        {"non-hex payload", [](glyph_alpha_descriptor& g) { g.payload = "00ff7f8z"; }, payload},
    };
    run_check_cases<glyph_alpha_descriptor>(
        make_glyph(id), cases,
        [](retained_resource_store& s, preflight_result& pf, staging_tables& st,
           const glyph_alpha_descriptor& g) { return s.admit_glyph(pf, st, g); },
        [](const preflight_result& pf) { return pf.new_glyphs.size(); });
}

TEST(ClipAdmissionChecks, FirstFailingCheckDecides) {
    // The clip's x and y are not range-checked. An empty id is reported before the zero width
    // given in the same row.
    const std::string id_message = "retained resource clip requires an id of 1..256 bytes";
    const std::string bounds = "retained resource clip c requires positive bounds and a nonnegative radius";
    const std::vector<check_case<clip_descriptor>> cases = {
        {"valid", [](clip_descriptor&) {}, ""},
        {"any position", [](clip_descriptor& c) { c.x = int32_min, c.y = int32_max; }, ""},
        {"empty id", [](clip_descriptor& c) { c.id = "", c.width = 0; }, id_message},
        {"id 256 bytes", [](clip_descriptor& c) { c.id = std::string(256, 'c'); }, ""},
        {"id 257 bytes", [](clip_descriptor& c) { c.id = std::string(257, 'c'); }, id_message},
        {"width 0", [](clip_descriptor& c) { c.width = 0; }, bounds},
        {"height 0", [](clip_descriptor& c) { c.height = 0; }, bounds},
        {"radius -1", [](clip_descriptor& c) { c.radius = -1; }, bounds},
        {"1 x 1 radius 0", [](clip_descriptor& c) { c.width = c.height = 1, c.radius = 0; }, ""},
    };
    run_check_cases<clip_descriptor>(
        make_clip("c"), cases,
        [](retained_resource_store& s, preflight_result& pf, staging_tables& st, const clip_descriptor& c) {
            return s.admit_clip(pf, st, c);
        },
        [](const preflight_result& pf) { return pf.new_clips.size(); });
}

TEST(TransformAdmissionChecks, FirstFailingCheckDecides) {
    // A 64-byte id is accepted and a 65-byte one refused. "identity" is refused before any value
    // check, even with a zero scale.
    const std::string id_message = "render transform requires a nonempty id of at most 64 bytes";
    const std::string translation = "render transform t translation must be within -1000000..1000000";
    const std::string scale = "render transform t scale must be within 1..10000 percent";
    const std::string rotation = "render transform t rotation must be within -360000..360000 millidegrees";
    const std::vector<check_case<transform_descriptor>> cases = {
        {"valid", [](transform_descriptor&) {}, ""},
        {"empty id", [](transform_descriptor& t) { t.id = ""; }, id_message},
        {"id 64 bytes", [](transform_descriptor& t) { t.id = std::string(64, 't'); }, ""},
        {"id 65 bytes", [](transform_descriptor& t) { t.id = std::string(65, 't'); }, id_message},
        {"identity", [](transform_descriptor& t) { t.id = "identity"; },
         "render transform id identity is reserved for the built-in identity transform"},
        {"identity with bad values", [](transform_descriptor& t) { t.id = "identity", t.scaleXPercent = 0; },
         "render transform id identity is reserved for the built-in identity transform"},
        {"translation at bounds",
         [](transform_descriptor& t) { t.translateX = 1000000, t.translateY = -1000000; }, ""},
        {"translate x 1000001", [](transform_descriptor& t) { t.translateX = 1000001; }, translation},
        {"translate y -1000001", [](transform_descriptor& t) { t.translateY = -1000001; }, translation},
        {"scale at bounds", [](transform_descriptor& t) { t.scaleXPercent = 1, t.scaleYPercent = 10000; },
         ""},
        {"scale x 0", [](transform_descriptor& t) { t.scaleXPercent = 0; }, scale},
        {"scale y 10001", [](transform_descriptor& t) { t.scaleYPercent = 10001; }, scale},
        {"rotation -360000", [](transform_descriptor& t) { t.rotationMillidegrees = -360000; }, ""},
        {"rotation 360001", [](transform_descriptor& t) { t.rotationMillidegrees = 360001; }, rotation},
        {"rotation -360001", [](transform_descriptor& t) { t.rotationMillidegrees = -360001; }, rotation},
    };
    run_check_cases<transform_descriptor>(
        make_transform("t"), cases,
        [](retained_resource_store& s, preflight_result& pf, staging_tables& st,
           const transform_descriptor& t) { return s.admit_transform(pf, st, t); },
        [](const preflight_result& pf) { return pf.new_transforms.size(); });
}

// Duplicates.

TEST_F(ResourceAdmission, StoredPaintRepeatedFieldForFieldIsAccepted) {
    // The stored paint is found, so the resubmission costs one explicit comparison and no
    // validation, and nothing is added to the new list.
    store.push_paint(make_paint("p1"));
    EXPECT_TRUE(store.admit_paint(pf, st, make_paint("p1")));
    expect_counters(pf, {0, 1, 0});
    EXPECT_TRUE(pf.new_paints.empty());
    EXPECT_EQ(pf.message, "preflight-not-complete");
    // The paint's key is the only one in the store: one node visited.
    EXPECT_EQ(pf.lookup_probes, 1);
}

TEST_F(ResourceAdmission, StoredPaintWithOtherFieldsCollides) {
    store.push_paint(make_paint("p1"));
    paint_descriptor changed = make_paint("p1");
    // Opacity 99 is valid, yet the paint collides without being validated: the comparison with the
    // stored copy decides first.
    changed.opacity = 99;
    EXPECT_FALSE(store.admit_paint(pf, st, changed));
    EXPECT_EQ(pf.message, "retained paint identity collision for p1");
    expect_counters(pf, {0, 1, 0});
    EXPECT_TRUE(pf.new_paints.empty());
}

TEST_F(ResourceAdmission, StagedPaintIsTheKnownOne) {
    paint_descriptor staged = make_paint("p1");
    staged.red = 1;
    // The staged paint is keyed at row 0 of the empty store. It is accepted as itself, and the
    // plain version collides with it. Both finds stop in the staging, so the result's probes stay
    // at 0.
    st.paints.push_back(staged);
    st.resource_keys.assign_key(format_identity_key("paint", "p1", 0), 0);
    EXPECT_TRUE(store.admit_paint(pf, st, staged));
    EXPECT_FALSE(store.admit_paint(pf, st, make_paint("p1")));
    EXPECT_EQ(pf.message, "retained paint identity collision for p1");
    expect_counters(pf, {0, 2, 0});
    EXPECT_EQ(pf.lookup_probes, 0);
}

// For every kind a staged resource shadows a stored one with the same identity: the store holds one
// row of the kind, the staging a changed copy at unified row 1. Resubmitting the stored version then
// collides with the staged one, and the staged version is accepted without a store-side lookup.
TEST(StagedResourceOfEveryKind, IsFoundBeforeTheStoredOne) {
    const std::string glyph = glyph_id('9');
    struct kind_case {
        const char* name;
        std::function<void(retained_resource_store&, staging_tables&)> stage;
        // admit builds either the staged variant (true) or the stored one (false).
        std::function<bool(retained_resource_store&, preflight_result&, staging_tables&, bool staged)> admit;
        std::string collision;
        // Payload comparisons counted per comparison: one for images and glyphs, none for paints,
        // clips and transforms.
        int32_t payload_comparisons;
    };
    const kind_case cases[] = {
        {"paint",
         [](retained_resource_store& s, staging_tables& st) {
             s.push_paint(make_paint("x"));
             paint_descriptor staged = make_paint("x");
             staged.red = 1;
             st.paints.push_back(staged);
             st.resource_keys.assign_key(format_identity_key("paint", "x", 0), 1);
         },
         [](retained_resource_store& s, preflight_result& pf, staging_tables& st, bool staged) {
             paint_descriptor paint = make_paint("x");
             paint.red = staged ? 1 : paint.red;
             return s.admit_paint(pf, st, paint);
         },
         "retained paint identity collision for x", 0},
        {"image",
         [](retained_resource_store& s, staging_tables& st) {
             s.push_image(make_image("x", 2));
             image_descriptor staged = make_image("x", 2);
             staged.resident = false;
             st.images.push_back(staged);
             st.resource_keys.assign_key(format_identity_key("image-generation", "x", 2), 1);
         },
         [](retained_resource_store& s, preflight_result& pf, staging_tables& st, bool staged) {
             image_descriptor image = make_image("x", 2);
             image.resident = !staged;
             return s.admit_image(pf, st, image);
         },
         "retained image identity collision for x@2", 1},
        {"glyph",
         [glyph](retained_resource_store& s, staging_tables& st) {
             s.push_glyph(make_glyph(glyph));
             glyph_alpha_descriptor staged = make_glyph(glyph);
             staged.source = "other";
             st.glyphs.push_back(staged);
             st.resource_keys.assign_key(format_identity_key("glyph", glyph, 0), 1);
         },
         [glyph](retained_resource_store& s, preflight_result& pf, staging_tables& st, bool staged) {
             glyph_alpha_descriptor resource = make_glyph(glyph);
             resource.source = staged ? "other" : resource.source;
             return s.admit_glyph(pf, st, resource);
         },
         "retained glyph identity collision for " + glyph, 1},
        {"clip",
         [](retained_resource_store& s, staging_tables& st) {
             s.push_clip(make_clip("x"));
             clip_descriptor staged = make_clip("x");
             staged.radius = 0;
             st.clips.push_back(staged);
             st.resource_keys.assign_key(format_identity_key("clip", "x", 0), 1);
         },
         [](retained_resource_store& s, preflight_result& pf, staging_tables& st, bool staged) {
             clip_descriptor clip = make_clip("x");
             clip.radius = staged ? 0 : clip.radius;
             return s.admit_clip(pf, st, clip);
         },
         "retained clip identity collision for x", 0},
        {"transform",
         [](retained_resource_store& s, staging_tables& st) {
             s.push_transform(make_transform("x"));
             transform_descriptor staged = make_transform("x");
             staged.scaleYPercent = 100;
             st.transforms.push_back(staged);
             st.resource_keys.assign_key(format_identity_key("transform", "x", 0), 1);
         },
         [](retained_resource_store& s, preflight_result& pf, staging_tables& st, bool staged) {
             transform_descriptor transform = make_transform("x");
             transform.scaleYPercent = staged ? 100 : transform.scaleYPercent;
             return s.admit_transform(pf, st, transform);
         },
         "retained transform identity collision for x", 0},
    };
    for (const kind_case& c : cases) {
        retained_resource_store store("main");
        staging_tables st(1);
        c.stage(store, st);
        preflight_result pf = preflight_result::construct("panel", 1);
        EXPECT_TRUE(c.admit(store, pf, st, true)) << c.name;
        EXPECT_FALSE(c.admit(store, pf, st, false)) << c.name;
        EXPECT_EQ(pf.message, c.collision) << c.name;
        // Two admissions each make one explicit comparison; payload comparisons double the
        // per-kind figure.
        expect_counters(pf, {0, 2, 2 * c.payload_comparisons});
        EXPECT_EQ(pf.lookup_probes, 0) << c.name;
        // Each admission's staged find visits the one staged key, two probes in all, and no
        // store-side find runs.
        EXPECT_EQ(st.resource_keys.probes, 2) << c.name;
    }
}

TEST_F(ResourceAdmission, RepeatedNewPaintIsComparedWithTheFirst) {
    // The second copy finds the first in the new list: one validation and one comparison, and the
    // list keeps a single entry.
    EXPECT_TRUE(store.admit_paint(pf, st, make_paint("p1")));
    EXPECT_TRUE(store.admit_paint(pf, st, make_paint("p1")));
    expect_counters(pf, {1, 1, 0});
    ASSERT_EQ(pf.new_paints.size(), 1u);

    paint_descriptor changed = make_paint("p1");
    changed.blue = 0;
    // The changed copy collides with the listed one without a new validation, and the list is left
    // as it was.
    EXPECT_FALSE(store.admit_paint(pf, st, changed));
    EXPECT_EQ(pf.message, "retained paint identity collision for p1");
    expect_counters(pf, {1, 2, 0});
    EXPECT_EQ(pf.new_paints.size(), 1u);
}

TEST_F(ResourceAdmission, RefusalLeavesOkAndEarlierNewResources) {
    // ok is set by hand to show that a refusal does not clear it.
    pf.ok = true;
    EXPECT_TRUE(store.admit_paint(pf, st, make_paint("a")));
    paint_descriptor bad = make_paint("b");
    bad.alpha = -1;
    EXPECT_FALSE(store.admit_paint(pf, st, bad));
    EXPECT_TRUE(pf.ok);
    ASSERT_EQ(pf.new_paints.size(), 1u);
    EXPECT_EQ(pf.new_paints[0].id, "a");
    // The refused paint still counts as a validation: two in all, no comparisons.
    expect_counters(pf, {2, 0, 0});
}

TEST_F(ResourceAdmission, ImageGenerationsAgainstStoredOnes) {
    store.push_image(make_image("i", 1));
    store.push_image(make_image("i", 3));

    // i@2 is below the stored latest of 3. It is refused with no validation and no comparison,
    // since no exact duplicate exists.
    EXPECT_FALSE(store.admit_image(pf, st, make_image("i", 2)));
    EXPECT_EQ(pf.message, "retained image i generation regressed from 3 to 2");
    expect_counters(pf, {0, 0, 0});

    preflight_result zero = preflight_result::construct("panel", 1);
    // Generation 0 gets the regression message here, not the positive-generation message, because
    // the regression test comes before validation.
    EXPECT_FALSE(store.admit_image(zero, st, make_image("i", 0)));
    EXPECT_EQ(zero.message, "retained image i generation regressed from 3 to 0");
    expect_counters(zero, {0, 0, 0});

    preflight_result same = preflight_result::construct("panel", 1);
    EXPECT_TRUE(store.admit_image(same, st, make_image("i", 3)));
    expect_counters(same, {0, 1, 1});
    EXPECT_TRUE(same.new_images.empty());

    preflight_result older = preflight_result::construct("panel", 1);
    // i@1 is older than 3 but stored exactly, so it is accepted as a duplicate: the duplicate find
    // runs before the regression test.
    EXPECT_TRUE(store.admit_image(older, st, make_image("i", 1)));
    expect_counters(older, {0, 1, 1});

    preflight_result newer = preflight_result::construct("panel", 1);
    // Only a generation above every stored one is validated and added to the new list.
    EXPECT_TRUE(store.admit_image(newer, st, make_image("i", 4)));
    expect_counters(newer, {1, 0, 0});
    ASSERT_EQ(newer.new_images.size(), 1u);
}

TEST_F(ResourceAdmission, ImageCollisionNamesIdAndGeneration) {
    store.push_image(make_image("i", 3));
    image_descriptor changed = make_image("i", 3);
    changed.payload = "ffffffff";
    EXPECT_FALSE(store.admit_image(pf, st, changed));
    EXPECT_EQ(pf.message, "retained image identity collision for i@3");
    expect_counters(pf, {0, 1, 1});
}

TEST_F(ResourceAdmission, ImageGenerationsWithinOneDelta) {
    EXPECT_TRUE(store.admit_image(pf, st, make_image("n", 5)));
    // The repeat finds n@5 in the new list: one validation and one comparison that also counts a
    // payload comparison.
    EXPECT_TRUE(store.admit_image(pf, st, make_image("n", 5)));
    expect_counters(pf, {1, 1, 1});
    EXPECT_TRUE(store.admit_image(pf, st, make_image("n", 7)));
    // The latest known is 7, taken from the new list, so 6 regresses.
    EXPECT_FALSE(store.admit_image(pf, st, make_image("n", 6)));
    EXPECT_EQ(pf.message, "retained image n generation regressed from 7 to 6");
    expect_counters(pf, {2, 1, 1});
    EXPECT_EQ(pf.new_images.size(), 2u);

    image_descriptor changed = make_image("n", 5);
    changed.source = "elsewhere";
    // n@5 is older than 7 but listed, so it is compared rather than refused as a regression, and
    // it collides on its source.
    EXPECT_FALSE(store.admit_image(pf, st, changed));
    EXPECT_EQ(pf.message, "retained image identity collision for n@5");
    expect_counters(pf, {2, 2, 2});
}

TEST_F(ResourceAdmission, NewGenerationAboveAStoredOneCountsBothFinds) {
    store.push_image(make_image("i", 2));
    EXPECT_TRUE(store.admit_image(pf, st, make_image("i", 3)));
    // The generation key of 3 falls into an empty bucket; the "image-latest" key is found at once.
    EXPECT_EQ(pf.lookup_probes, 1);
    // No comparison and one validation: the image is new.
    expect_counters(pf, {1, 0, 0});
}

TEST_F(ResourceAdmission, StagedImageGenerationCountsAsLatest) {
    // Keys for both the generation and the latest are staged at row 0 of the empty store, so the
    // staged image sets the latest at 4.
    st.images.push_back(make_image("i", 4));
    st.resource_keys.assign_key(format_identity_key("image-generation", "i", 4), 0);
    st.resource_keys.assign_key(format_identity_key("image-latest", "i", 0), 0);
    EXPECT_FALSE(store.admit_image(pf, st, make_image("i", 2)));
    EXPECT_EQ(pf.message, "retained image i generation regressed from 4 to 2");
    EXPECT_TRUE(store.admit_image(pf, st, make_image("i", 4)));
    // 4 is found as a staged duplicate. Neither admission validates, and only the second compares.
    expect_counters(pf, {0, 1, 1});
}

TEST_F(ResourceAdmission, GlyphDuplicatesCompareTheirPayload) {
    const std::string id = glyph_id('d');
    store.push_glyph(make_glyph(id));
    // Glyph duplicates count a payload comparison alongside the explicit one.
    EXPECT_TRUE(store.admit_glyph(pf, st, make_glyph(id)));
    expect_counters(pf, {0, 1, 1});
    glyph_alpha_descriptor changed = make_glyph(id);
    changed.payload = "00000000";
    EXPECT_FALSE(store.admit_glyph(pf, st, changed));
    EXPECT_EQ(pf.message, "retained glyph identity collision for " + id);
    expect_counters(pf, {0, 2, 2});

    preflight_result fresh = preflight_result::construct("panel", 1);
    const std::string other = glyph_id('e');
    EXPECT_TRUE(store.admit_glyph(fresh, st, make_glyph(other)));
    // A new glyph listed once and submitted again: one validation, then one comparison against the
    // listed copy.
    EXPECT_TRUE(store.admit_glyph(fresh, st, make_glyph(other)));
    expect_counters(fresh, {1, 1, 1});
}

TEST_F(ResourceAdmission, ClipAndTransformDuplicates) {
    store.push_clip(make_clip("c"));
    store.push_transform(make_transform("t"));
    EXPECT_TRUE(store.admit_clip(pf, st, make_clip("c")));
    EXPECT_TRUE(store.admit_transform(pf, st, make_transform("t")));
    // Clip and transform duplicates count explicit comparisons only; their payload count stays 0.
    expect_counters(pf, {0, 2, 0});

    clip_descriptor moved = make_clip("c");
    moved.x = 1;
    EXPECT_FALSE(store.admit_clip(pf, st, moved));
    EXPECT_EQ(pf.message, "retained clip identity collision for c");
    transform_descriptor turned = make_transform("t");
    turned.rotationMillidegrees = 0;
    EXPECT_FALSE(store.admit_transform(pf, st, turned));
    EXPECT_EQ(pf.message, "retained transform identity collision for t");
    expect_counters(pf, {0, 4, 0});

    preflight_result fresh = preflight_result::construct("panel", 1);
    EXPECT_TRUE(store.admit_clip(fresh, st, make_clip("c2")));
    moved.id = "c2";
    // c2 is in the new list, so the moved copy collides with it there rather than with a stored
    // row.
    EXPECT_FALSE(store.admit_clip(fresh, st, moved));
    EXPECT_EQ(fresh.message, "retained clip identity collision for c2");
    EXPECT_TRUE(store.admit_transform(fresh, st, make_transform("t2")));
    EXPECT_TRUE(store.admit_transform(fresh, st, make_transform("t2")));
    expect_counters(fresh, {2, 2, 0});
}

TEST_F(ResourceAdmission, InvalidResourceIsNotRemembered) {
    paint_descriptor bad = make_paint("p");
    bad.opacity = 200;
    // A refused paint is not listed, so the next submission of "p" is new, validated again and
    // added once.
    EXPECT_FALSE(store.admit_paint(pf, st, bad));
    // The same id is new again: validated again, then accepted when valid.
    EXPECT_TRUE(store.admit_paint(pf, st, make_paint("p")));
    expect_counters(pf, {2, 0, 0});
    EXPECT_EQ(pf.new_paints.size(), 1u);
}

// Lookup probes. Every key the admissions look for gets a foreign key in its bucket of the store's
// index, so that each store-side find visits a node and the probes show which finds ran.

// A key that falls into the same bucket of the store's index as key, found by trying names.
std::string key_in_bucket_of(const std::string& key) {
    // Tries "filler.0", "filler.1" and so on until one lands in the same bucket of the store's
    // index. The loop has no bound and ends only on a match.
    const int32_t bucket = hash_index_key(key, retained_resource_store::index_bucket_count);
    for (int i = 0;; ++i) {
        const std::string candidate = "filler." + std::to_string(i);
        if (hash_index_key(candidate, retained_resource_store::index_bucket_count) == bucket) {
            return candidate;
        }
    }
}

TEST_F(ResourceAdmission, LookupProbesCountOnlyTheStoreSideFindsOfEachOutcome) {
    const std::vector<std::string> looked_up = {
        format_identity_key("paint", "p1", 0), format_identity_key("image-generation", "n", 5),
        format_identity_key("image-generation", "n", 4), format_identity_key("image-latest", "n", 0)};
    std::vector<int32_t> buckets;
    for (const std::string& key : looked_up) {
        buckets.push_back(hash_index_key(key, retained_resource_store::index_bucket_count));
        // Each foreign key gets value 99. An absent key then costs exactly one probe in its
        // bucket.
        store.register_index_key(key_in_bucket_of(key), 99);
    }
    std::sort(buckets.begin(), buckets.end());
    // Distinct buckets ensure each find visits only its own single foreign node, so every probe
    // total below is exact.
    ASSERT_EQ(std::unique(buckets.begin(), buckets.end()), buckets.end()) << "one foreign node per bucket";

    const struct {
        const char* name;
        std::function<bool()> admit;
        bool accepted;
        // The expected totals: a paint find costs 1. A new image runs its generation find and its
        // latest find, costing 2. A listed image stops after its generation find, costing 1. The
        // regression n@4 runs both finds, costing 2.
        int64_t probes; // pf's lookup probes after the step
    } steps[] = {
        {"new paint: one find", [&] { return store.admit_paint(pf, st, make_paint("p1")); }, true, 1},
        {"paint found in the new list: the find only",
         [&] { return store.admit_paint(pf, st, make_paint("p1")); }, true, 2},
        {"new image: both finds", [&] { return store.admit_image(pf, st, make_image("n", 5)); }, true, 4},
        {"image found in the new list: the first find only",
         [&] { return store.admit_image(pf, st, make_image("n", 5)); }, true, 5},
        {"image regression: both finds", [&] { return store.admit_image(pf, st, make_image("n", 4)); }, false,
         7},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(step.admit(), step.accepted) << step.name;
        EXPECT_EQ(pf.lookup_probes, step.probes) << step.name;
    }
    EXPECT_EQ(pf.message, "retained image n generation regressed from 5 to 4");
    // Validations come from p1 and n@5. Explicit comparisons come from the two repeats; only the
    // image repeat adds a payload comparison.
    expect_counters(pf, {2, 2, 1});
    // The staging's own index was searched before every store-side find and holds nothing.
    EXPECT_EQ(st.resource_keys.probes, 0);
    // Admissions leave the store's own probe total alone.
    EXPECT_EQ(store.get_index_probe_total(), 0);
}

TEST_F(ResourceAdmission, StoredMatchBehindANewerKeyCountsBothNodes) {
    const std::string key = format_identity_key("clip", "c", 0);
    store.push_clip(make_clip("c"));
    // Registered after the push, the foreign key is visited before the clip's own key, so the find
    // costs 2 probes.
    store.register_index_key(key_in_bucket_of(key), 99); // now heads the chain
    EXPECT_TRUE(store.admit_clip(pf, st, make_clip("c")));
    EXPECT_EQ(pf.lookup_probes, 2);
    expect_counters(pf, {0, 1, 0});
}

TEST_F(ResourceAdmission, StagedMatchCountsIntoTheStagingNotTheResult) {
    const std::string key = format_identity_key("transform", "t", 0);
    store.push_transform(make_transform("t"));
    store.register_index_key(key_in_bucket_of(key), 99);
    st.transforms.push_back(make_transform("t"));
    // The staged key is found first, so the store-side find never runs. Its one probe lands in the
    // staging index and the result's probes stay 0.
    st.resource_keys.assign_key(key, 1);
    EXPECT_TRUE(store.admit_transform(pf, st, make_transform("t")));
    EXPECT_EQ(pf.lookup_probes, 0);
    EXPECT_EQ(st.resource_keys.probes, 1);
    expect_counters(pf, {0, 1, 0});
}

TEST_F(ResourceAdmission, CountersOfAResultStopAtTheLargestInt32Value) {
    // Each counter starts one below the largest value.
    pf.validations = int32_max - 1;
    pf.explicit_comparisons = int32_max - 1;
    pf.payload_comparisons = int32_max - 1;
    // Each counter reaches the largest value once and then stays there.
    for (const char digit : {'f', 'e'}) {
        // The first admission of each glyph validates and the second compares. The first digit
        // therefore takes all three counters to the largest value, and the second digit shows they
        // stay there without wrapping.
        EXPECT_TRUE(store.admit_glyph(pf, st, make_glyph(glyph_id(digit))));
        EXPECT_TRUE(store.admit_glyph(pf, st, make_glyph(glyph_id(digit))));
        expect_counters(pf, {int32_max, int32_max, int32_max});
    }
}

} // namespace
} // namespace vuro

/*
 * Checks that the retained resource store's admission steps reach one another through its virtual
 * methods, so a derived store overriding one of them sees it called and can change its answer. The
 * derived stores here record calls, force counts or rows, make index lookups find nothing, or
 * rename entries in the preflight's new-resource lists. Each test runs a bind, an update, a
 * prepared update or a candidate batch against one of them. It then compares the recorded call
 * order, the refusal message or the resulting rows. Every test builds its own stores, so no state
 * is carried from one test to the next.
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

// A derived store that sees and can steer the operations the admission reaches through the table.
class steering_store : public retained_resource_store {
  public:
    steering_store() : retained_resource_store(test_surface) {}

    // Negative means no forcing: the count is then the base store's own.
    int32_t forced_entry_count = -1;
    // When non-negative, every clip resolution answers this row in place of the one the base store
    // found.
    int32_t forced_clip_row = -1;
    // Each overridden step appends its name and the owner or id it handled, in the order the store
    // reaches them.
    std::vector<std::string> calls;

    // Lets a test put the store at its size limit without filling it.
    int32_t get_entry_count() override {
        return forced_entry_count >= 0 ? forced_entry_count : retained_resource_store::get_entry_count();
    }
    unified_row resolve_clip_reference(preflight_result& pf, staging_tables& st,
                                       std::string clip_id) override {
        calls.push_back("resolve_clip_reference " + clip_id);
        // The base resolution still runs, so its work on pf and st happens even when its row is
        // then replaced.
        const unified_row row = retained_resource_store::resolve_clip_reference(pf, st, clip_id);
        return forced_clip_row >= 0 ? forced_clip_row : row;
    }
    preflight_result preflight_owner(fragment_descriptor fragment, resource_delta delta,
                                     int32_t expected_revision, admission_kind kind,
                                     staging_tables& st) override {
        calls.push_back("preflight_owner " + fragment.ownerId);
        return retained_resource_store::preflight_owner(fragment, delta, expected_revision, kind, st);
    }
    void apply_admission(preflight_result pf, admission_kind kind) override {
        calls.push_back("apply_admission " + pf.binding.owner_id);
        retained_resource_store::apply_admission(pf, kind);
    }
    operation_result commit_admission(const preflight_result& pf, admission_kind kind) override {
        calls.push_back("commit_admission " + pf.binding.owner_id);
        return retained_resource_store::commit_admission(pf, kind);
    }
};

TEST(AdmissionDispatch, PreflightUsesTheOverriddenCountsAndResolutions) {
    steering_store store;
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    // At 65536 the bind is refused with the size message; at 65535 it passes, although the delta
    // brings one more paint.
    store.forced_entry_count = 65536;
    EXPECT_EQ(store.validate_bind(make_fragment("a", 1, {1}), delta, 0).message,
              "retained resource store exceeds 65536 entries/commands or 64 MiB");
    store.forced_entry_count = 65535;
    EXPECT_TRUE(store.validate_bind(make_fragment("a", 1, {1}), delta, 0).ok);

    // No delta brings the clip "anything", yet the forced row becomes the command's clip row, so
    // preflight_single_admission resolves clips through the override.
    store.forced_clip_row = 7;
    fragment_descriptor fragment = make_fragment("a", 1, {1});
    fragment.commands[0].clipId = "anything";
    const preflight_result pf = store.preflight_single_admission(fragment, make_delta(), 0, admission_bind);
    EXPECT_TRUE(pf.ok);
    EXPECT_EQ(pf.binding.clip_rows, (std::vector<int32_t>{7}));
}

TEST(AdmissionDispatch, OperationsReachOneAnotherThroughTheTable) {
    steering_store store;
    ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 0).ok);
    ASSERT_TRUE(store.bind_owner(make_fragment("b", 1, {2}), make_delta(), 1).ok);
    // The expected revision rises by one per committed operation: 0 and 1 for the binds, 2 here, 3
    // for the batch.
    const auto handle = store.prepare_update(make_fragment("a", 2, {1}), make_delta(), 2);
    ASSERT_TRUE(store.commit_prepared_update(handle, make_fragment("a", 2, {1}), make_delta()).ok);
    const auto batch = store.prepare_candidate_batch({make_fragment("a", 3, {1}), make_fragment("b", 2, {2})},
                                                     {make_delta(), make_delta()}, 3);
    ASSERT_TRUE(store
                    .commit_candidate_batch(batch, {make_fragment("a", 3, {1}), make_fragment("b", 2, {2})},
                                            {make_delta(), make_delta()})
                    .ok);
    // A bind and a prepared update each run preflight, commit, apply; prepare_update does the
    // preflight and commit_prepared_update the rest. The batch preflights every candidate when
    // prepared and only applies them when committed, with no commit_admission call.
    EXPECT_EQ(store.calls, (std::vector<std::string>{
                               "preflight_owner a", "commit_admission a", "apply_admission a", // bind a
                               "preflight_owner b", "commit_admission b", "apply_admission b", // bind b
                               "preflight_owner a", "commit_admission a", "apply_admission a", // prepared
                               "preflight_owner a", "preflight_owner b",                       // batch
                               "apply_admission a", "apply_admission b"}));
}

// An update, committed in one call or prepared first, applies its new resources before it looks its
// owner up and rewrites the owner's command rows; the commit step looks nothing up of its own.
TEST(AdmissionDispatch, UpdateLooksItsOwnerUpAfterThePushes) {
    resource_delta delta = make_delta();
    delta.paints = {make_paint("p")};
    fragment_descriptor newer = make_fragment("o", 2, {1});
    newer.commands[0].paintId = "p";
    // The tail from the commit on: apply, then the paint push and its index key, and only then the
    // owner lookup and the rewrite of command row 0.
    const std::vector<std::string> expected = {"commit_admission o", "apply_admission o",
                                               "push_paint p",       "register_index_key 5:paint:1:p:0 0",
                                               "find_owner_row o",   "find_index_key 7:binding:1:o:0",
                                               "overwrite_command 0"};
    // Both paths must give the same tail, so the one-call update and the prepared one keep one
    // order.
    for (const bool prepared : {false, true}) {
        recording_store store(test_surface);
        ASSERT_TRUE(store.bind_owner(make_fragment("o", 1, {1}), make_delta(), 0).ok);
        store.calls.clear();
        const operation_result result =
            prepared ? store.commit_prepared_update(store.prepare_update(newer, delta, 1), newer, delta)
                     : store.update_owner(newer, delta, 1);
        ASSERT_TRUE(result.ok) << result.message;
        const auto commit = std::find(store.calls.begin(), store.calls.end(), "commit_admission o");
        EXPECT_EQ(std::vector<std::string>(commit, store.calls.end()), expected) << "prepared " << prepared;
        // Over the whole update, preflight included, the owner is looked up once, and that lookup
        // comes after the pushes.
        EXPECT_EQ(std::count(store.calls.begin(), store.calls.end(), "find_owner_row o"), 1);
        // The rewritten command points at the newly pushed paint in row 0, and the owner takes the
        // newer fragment's generation 2.
        EXPECT_EQ(store.get_command_paint_row(0), 0);
        EXPECT_EQ(store.get_owner_generation(0), 2);
    }
}

// A derived store whose plain index lookups find nothing.
class blind_store : public retained_resource_store {
  public:
    blind_store() : retained_resource_store(test_surface) {}

    // Every key lookup made through the table answers not found.
    int32_t find_index_key(const std::string&) override { return -1; }
};

// The bind's refusal of a command sequence that a stored command holds is the store's own check: a
// derived store sees no lookup of it and cannot answer it.
TEST(AdmissionDispatch, BindLooksItsCommandSequencesUpOutsideTheTable) {
    recording_store recording(test_surface);
    ASSERT_TRUE(recording.bind_owner(make_fragment("b", 1, {5, 6}), make_delta(), 0).ok);
    for (const std::string& call : recording.calls) {
        // No recorded call starts with the command-sequence key, so bind looks its sequences up
        // without the overridable find_index_key.
        EXPECT_NE(call.rfind("find_index_key 16:command-sequence", 0), 0u) << call;
    }

    blind_store blind;
    ASSERT_TRUE(blind.bind_owner(make_fragment("b", 1, {5, 6}), make_delta(), 0).ok);
    // Sequence 6 is held by b; the blind store still refuses c with that message, so the check
    // uses the store's own lookup, and c is not added.
    expect_refused(blind.bind_owner(make_fragment("c", 1, {20, 6, 30}), make_delta(), 1), 1,
                   "retained resource owner c command sequence 6 is already used by b");
    EXPECT_EQ(blind.get_owner_count(), 1);
}

// The id a test resource of the kind takes for a letter: the letter itself, for a glyph a sha256 form
// that ends in the letter's code in hexadecimal.
std::string test_id(bool glyph, char letter) {
    // Paints, images, clips and transforms use the bare letter.
    if (!glyph) {
        return std::string(1, letter);
    }
    constexpr const char* hex = "0123456789abcdef";
    const auto code = static_cast<unsigned char>(letter);
    // For 'a', code 0x61 gives the digits 6 and 1, so the id is "sha256:", 62 zeros, then "61": 64
    // hex digits in all.
    return "sha256:" + std::string(62, '0') + hex[code >> 4] + hex[code & 15];
}

// A derived store whose admissions and resolutions rename the first new resource of their kind from
// the "a" id to the "b" id once three are listed, before the store's own operation runs.
class renaming_store : public retained_resource_store {
  public:
    renaming_store() : retained_resource_store(test_surface) {}

    bool admit_paint(preflight_result& pf, staging_tables& st, const paint_descriptor& paint) override {
        rename(pf.new_paints, false);
        return retained_resource_store::admit_paint(pf, st, paint);
    }
    bool admit_image(preflight_result& pf, staging_tables& st, const image_descriptor& image) override {
        rename(pf.new_images, false);
        return retained_resource_store::admit_image(pf, st, image);
    }
    bool admit_glyph(preflight_result& pf, staging_tables& st, const glyph_alpha_descriptor& glyph) override {
        rename(pf.new_glyphs, true);
        return retained_resource_store::admit_glyph(pf, st, glyph);
    }
    bool admit_clip(preflight_result& pf, staging_tables& st, const clip_descriptor& clip) override {
        rename(pf.new_clips, false);
        return retained_resource_store::admit_clip(pf, st, clip);
    }
    bool admit_transform(preflight_result& pf, staging_tables& st,
                         const transform_descriptor& transform) override {
        rename(pf.new_transforms, false);
        return retained_resource_store::admit_transform(pf, st, transform);
    }
    unified_row resolve_paint_reference(preflight_result& pf, staging_tables& st, std::string id) override {
        rename(pf.new_paints, false);
        return retained_resource_store::resolve_paint_reference(pf, st, id);
    }
    unified_row resolve_image_reference(preflight_result& pf, staging_tables& st, std::string id,
                                        int32_t generation) override {
        rename(pf.new_images, false);
        return retained_resource_store::resolve_image_reference(pf, st, id, generation);
    }
    unified_row resolve_glyph_reference(preflight_result& pf, staging_tables& st, std::string id) override {
        rename(pf.new_glyphs, true);
        return retained_resource_store::resolve_glyph_reference(pf, st, id);
    }
    unified_row resolve_clip_reference(preflight_result& pf, staging_tables& st, std::string id) override {
        rename(pf.new_clips, false);
        return retained_resource_store::resolve_clip_reference(pf, st, id);
    }
    unified_row resolve_transform_reference(preflight_result& pf, staging_tables& st,
                                            std::string id) override {
        rename(pf.new_transforms, false);
        return retained_resource_store::resolve_transform_reference(pf, st, id);
    }

  private:
    // Renames only when exactly three entries are listed and the first has the a id. With a delta
    // of a, z, y, b this happens just before b is admitted, turning the listed a into b, so the
    // base admission sees the edited list.
    template <typename Item> static void rename(std::vector<Item>& list, bool glyph) {
        if (list.size() == 3 && list[0].id == test_id(glyph, 'a')) {
            list[0].id = test_id(glyph, 'b');
        }
    }
};

// One resource kind: how a delta brings resources of it with the given letters, how a command
// references one, where its resolved row lands, and the store's row count of the kind.
struct renamed_kind {
    std::string name;
    // True for image and glyph; it picks the 1 or 0 that AdmissionsSeeNewListsEditedByAnOverride
    // expects in its fifth figure.
    bool compares_payload;
    std::function<void(resource_delta&, const std::string& letters)> bring;
    // Points a command at the resource whose id is b, in this kind's id form.
    std::function<void(command_descriptor&)> reference_b;
    std::function<std::vector<int32_t>(const owner_binding&)> rows;
    std::function<int32_t(retained_resource_store&)> stored;
};

// Five kinds, each driven through the same two renaming tests.
std::vector<renamed_kind> renamed_kinds() {
    return {
        {"paint", false,
         [](resource_delta& d, const std::string& letters) {
             for (const char c : letters)
                 d.paints.push_back(make_paint(test_id(false, c)));
         },
         [](command_descriptor& c) { c.paintId = "b"; }, [](const owner_binding& b) { return b.paint_rows; },
         [](retained_resource_store& s) { return s.get_paint_count(); }},
        {"image", true,
         [](resource_delta& d, const std::string& letters) {
             for (const char c : letters) {
                 image_descriptor image = make_image(test_id(false, c), 1);
                 // Every image carries the same content identity, so the images differ by id
                 // alone.
                 image.contentIdentity = "sha:same";
                 d.images.push_back(image);
             }
         },
         [](command_descriptor& c) {
             c.kind = "image";
             c.resourceId = "b";
             c.imageGeneration = 1;
         },
         [](const owner_binding& b) { return b.image_rows; },
         [](retained_resource_store& s) { return s.get_image_count(); }},
        {"glyph", true,
         [](resource_delta& d, const std::string& letters) {
             for (const char c : letters)
                 d.glyphs.push_back(make_glyph(test_id(true, c)));
         },
         [](command_descriptor& c) {
             c.kind = "glyphAlpha";
             // Glyph ids take the sha256 form, so the reference is built with test_id and not the
             // bare letter.
             c.resourceId = test_id(true, 'b');
         },
         [](const owner_binding& b) { return b.glyph_rows; },
         [](retained_resource_store& s) { return s.get_glyph_count(); }},
        {"clip", false,
         [](resource_delta& d, const std::string& letters) {
             for (const char c : letters)
                 d.clips.push_back(make_clip(test_id(false, c)));
         },
         [](command_descriptor& c) { c.clipId = "b"; }, [](const owner_binding& b) { return b.clip_rows; },
         [](retained_resource_store& s) { return s.get_clip_count(); }},
        {"transform", false,
         [](resource_delta& d, const std::string& letters) {
             for (const char c : letters)
                 d.transforms.push_back(make_transform(test_id(false, c)));
         },
         [](command_descriptor& c) { c.transformId = "b"; },
         [](const owner_binding& b) { return b.transform_rows; },
         [](retained_resource_store& s) { return s.get_transform_count(); }},
    };
}

// An override that edits an earlier entry of the new lists must be seen by the duplicate search: the
// renamed "b" entry makes the delta's own "b" a duplicate, so one id never gets two rows.
TEST(AdmissionDispatch, AdmissionsSeeNewListsEditedByAnOverride) {
    // A fresh store for each kind, so that kind's rows start at 0.
    for (const renamed_kind& kind : renamed_kinds()) {
        renaming_store store;
        resource_delta delta = make_delta();
        // The delta lists a, z, y, b; once a is renamed, the delta's b duplicates it, which leaves
        // three new entries and three stored rows.
        kind.bring(delta, "azyb");
        const fragment_descriptor fragment = make_fragment("o", 1, {1});
        const preflight_result pf = store.preflight_single_admission(fragment, delta, 0, admission_bind);
        EXPECT_EQ(pf.message, "ok") << kind.name;
        // Summed over all kinds, since only the kind under test has entries.
        EXPECT_EQ(pf.new_paints.size() + pf.new_images.size() + pf.new_glyphs.size() + pf.new_clips.size() +
                      pf.new_transforms.size(),
                  3u)
            << kind.name;
        expect_result(store.bind_owner(fragment, delta, 0), true, 1, 3, 1, kind.compares_payload ? 1 : 0,
                      "ok");
        EXPECT_EQ(kind.stored(store), 3) << kind.name;
    }
}

TEST(AdmissionDispatch, ResolutionsSeeNewListsEditedByAnOverride) {
    for (const renamed_kind& kind : renamed_kinds()) {
        renaming_store store;
        resource_delta delta = make_delta();
        // No b is brought: b exists only after the resolution renames a, the first new entry, once
        // all three are listed.
        kind.bring(delta, "azy");
        fragment_descriptor fragment = make_fragment("o", 1, {1});
        // The command refers to b, which must be resolved from the new lists because the store
        // holds nothing yet.
        kind.reference_b(fragment.commands[0]);
        const preflight_result pf = store.preflight_single_admission(fragment, delta, 0, admission_bind);
        EXPECT_EQ(pf.message, "ok") << kind.name;
        // Row 0 belongs to the first new entry, the renamed one, so the resolution found b through
        // the edited list.
        EXPECT_EQ(kind.rows(pf.binding), (std::vector<int32_t>{0})) << kind.name;
    }
}

} // namespace
} // namespace vuro

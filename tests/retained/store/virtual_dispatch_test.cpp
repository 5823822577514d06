/*
 * Checks that the retained resource store routes its internal work through its virtual members, so
 * that a derived store sees that work and can change it. Derived stores override index lookups,
 * registrations, finds and stored getters, either recording the keys that pass or forcing the
 * answers. Each test then drives a public operation, such as an admission, a push, a summary or a
 * row read, and checks that the override took effect. A last store starts lookups from inside
 * lookups to check that the outer call still answers correctly.
 */
#include "foundation/format.h"
#include "retained/store/retained_resource_store.h"
#include "tests/retained/store/store_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vuro {
namespace {

// A derived store that records the internal calls it sees and can change what they answer.
class observing_store : public retained_resource_store {
  public:
    observing_store() : retained_resource_store("main") {}

    // Keys passed to the counted lookup, in call order.
    std::vector<std::string> counted_keys;
    // Keys passed to the plain lookup, in call order.
    std::vector<std::string> plain_keys;
    // Keys registered, in call order.
    std::vector<std::string> registered_keys;
    int stored_paint_reads = 0;
    // A negative value keeps the base answer; 0 or more replaces find_paint_row's result.
    int32_t forced_paint_row = -1;
    // Replaces the latest generation only when positive, since 0 is the answer for an unknown
    // image.
    int32_t forced_latest_generation = 0;
    // -1 keeps the real entry count.
    int32_t forced_entry_count = -1;
    // -1 keeps the real exact-command match.
    int32_t forced_exact_command = -1;

    int32_t find_index_key_counted(preflight_result& pf, const std::string& key) override {
        counted_keys.push_back(key);
        return retained_resource_store::find_index_key_counted(pf, key);
    }
    int32_t find_index_key(const std::string& key) override {
        plain_keys.push_back(key);
        return retained_resource_store::find_index_key(key);
    }
    void register_index_key(const std::string& key, int32_t row) override {
        registered_keys.push_back(key);
        retained_resource_store::register_index_key(key, row);
    }
    unified_row find_paint_row(preflight_result& pf, staging_tables& st, const std::string& id) override {
        // The base find still runs first, so its lookup is recorded and counted before the answer
        // is replaced.
        const unified_row row = retained_resource_store::find_paint_row(pf, st, id);
        return forced_paint_row >= 0 ? forced_paint_row : row;
    }
    int32_t find_latest_image_generation(preflight_result& pf, staging_tables& st,
                                         const std::string& id) override {
        const int32_t latest = retained_resource_store::find_latest_image_generation(pf, st, id);
        return forced_latest_generation > 0 ? forced_latest_generation : latest;
    }
    paint_descriptor get_stored_paint(int32_t row) override {
        ++stored_paint_reads;
        return retained_resource_store::get_stored_paint(row);
    }
    int32_t get_entry_count() override {
        return forced_entry_count >= 0 ? forced_entry_count : retained_resource_store::get_entry_count();
    }
    int32_t find_exact_command(const command_descriptor& command) override {
        return forced_exact_command >= 0 ? forced_exact_command
                                         : retained_resource_store::find_exact_command(command);
    }
};

class VirtualDispatch : public ::testing::Test {
  protected:
    observing_store store;
    preflight_result pf = preflight_result::construct("panel", 1);
    staging_tables st{1};
};

TEST_F(VirtualDispatch, AdmissionSeesAnOverriddenFind) {
    // The stored paint alias sits at row 0, which the forced find reports for the id fresh.
    store.push_paint(make_paint("alias"));
    store.forced_paint_row = 0;
    EXPECT_FALSE(store.admit_paint(pf, st, make_paint("fresh")));
    // The ids differ, so the single explicit comparison fails and the admission reports a
    // collision before any validation.
    EXPECT_EQ(pf.message, "retained paint identity collision for fresh");
    EXPECT_EQ(pf.explicit_comparisons, 1);
    EXPECT_EQ(pf.validations, 0);
    // The known descriptor came through get_paint_at and the overridable stored getter.
    EXPECT_EQ(store.stored_paint_reads, 1);
}

// A derived store whose finds answer row 0 for every id: each kind's admission must take a fresh id
// for the stored row 0 and collide with it, which it can only do through the table.
class aliasing_store : public retained_resource_store {
  public:
    aliasing_store() : retained_resource_store("main") {}
    unified_row find_paint_row(preflight_result&, staging_tables&, const std::string&) override { return 0; }
    unified_row find_image_row(preflight_result&, staging_tables&, const std::string&, int32_t) override {
        return 0;
    }
    unified_row find_glyph_row(preflight_result&, staging_tables&, const std::string&) override { return 0; }
    unified_row find_clip_row(preflight_result&, staging_tables&, const std::string&) override { return 0; }
    unified_row find_transform_row(preflight_result&, staging_tables&, const std::string&) override {
        return 0;
    }
};

TEST(VirtualDispatchEveryKind, AdmissionsUseTheOverriddenFinds) {
    aliasing_store store;
    // One stored row of each kind sits at row 0, for the aliasing finds to point at.
    store.push_paint(make_paint("alias"));
    store.push_image(make_image("alias", 1));
    store.push_glyph(make_glyph(glyph_id('0')));
    store.push_clip(make_clip("alias"));
    store.push_transform(make_transform("alias"));
    staging_tables st(1);
    // A glyph id distinct from the stored one, built the same way as glyph_id('0').
    const std::string fresh_glyph = glyph_id('1');
    const struct {
        std::function<bool(preflight_result&)> admit;
        std::string message;
        int32_t payload_comparisons;
    } cases[] = {
        {[&](preflight_result& pf) { return store.admit_paint(pf, st, make_paint("fresh")); },
         "retained paint identity collision for fresh", 0},
        {[&](preflight_result& pf) { return store.admit_image(pf, st, make_image("fresh", 4)); },
         "retained image identity collision for fresh@4", 1},
        {[&](preflight_result& pf) { return store.admit_glyph(pf, st, make_glyph(fresh_glyph)); },
         "retained glyph identity collision for " + fresh_glyph, 1},
        {[&](preflight_result& pf) { return store.admit_clip(pf, st, make_clip("fresh")); },
         "retained clip identity collision for fresh", 0},
        {[&](preflight_result& pf) { return store.admit_transform(pf, st, make_transform("fresh")); },
         "retained transform identity collision for fresh", 0},
    };
    for (const auto& c : cases) {
        // Each case gets its own preflight result, so its counters start at zero.
        preflight_result pf = preflight_result::construct("panel", 1);
        EXPECT_FALSE(c.admit(pf)) << c.message;
        EXPECT_EQ(pf.message, c.message);
        EXPECT_EQ(pf.explicit_comparisons, 1) << c.message;
        // The image and glyph cases expect one payload comparison before failing; paint, clip and
        // transform expect none.
        EXPECT_EQ(pf.payload_comparisons, c.payload_comparisons) << c.message;
        EXPECT_EQ(pf.validations, 0) << c.message;
    }
}

TEST_F(VirtualDispatch, ImageRegressionSeesAnOverriddenLatestGeneration) {
    // Latest generation 9 against pushed generation 2 must be rejected as a regression, even
    // though no image i is stored.
    store.forced_latest_generation = 9;
    EXPECT_FALSE(store.admit_image(pf, st, make_image("i", 2)));
    EXPECT_EQ(pf.message, "retained image i generation regressed from 9 to 2");
}

TEST_F(VirtualDispatch, FindsByIdentityUseTheCountedLookup) {
    // The answers are ignored; only the recorded keys matter.
    store.find_paint_row(pf, st, "p");
    store.find_image_row(pf, st, "i", 2);
    store.find_latest_image_generation(pf, st, "i");
    store.find_glyph_row(pf, st, "g");
    store.find_clip_row(pf, st, "c");
    store.find_transform_row(pf, st, "t");
    store.find_owner_row_counted(pf, "panel");
    // Each key is the kind's length and name, the id's length and id, then the generation, which
    // is 0 except for image-generation keys.
    EXPECT_EQ(store.counted_keys,
              (std::vector<std::string>{"5:paint:1:p:0", "16:image-generation:1:i:2", "12:image-latest:1:i:0",
                                        "5:glyph:1:g:0", "4:clip:1:c:0", "9:transform:1:t:0",
                                        "7:binding:5:panel:0"}));
    EXPECT_TRUE(store.plain_keys.empty());
}

TEST_F(VirtualDispatch, PlainLookupsUseTheUncountedFind) {
    store.find_owner_row("panel");
    store.find_exact_command(make_command(7, "panel"));
    // The exact-command key uses kind command-sequence, an empty id, and sequence 7 in the last
    // field.
    EXPECT_EQ(store.plain_keys,
              (std::vector<std::string>{"7:binding:5:panel:0", "16:command-sequence:0::7"}));
    EXPECT_TRUE(store.counted_keys.empty());
}

TEST_F(VirtualDispatch, PushesRegisterThroughTheTable) {
    store.push_paint(make_paint("p"));
    store.push_image(make_image("i", 3));
    store.push_glyph(make_glyph("g"));
    store.push_clip(make_clip("c"));
    store.push_transform(make_transform("t"));
    // An image push registers two keys, its generation key first and then its latest key.
    EXPECT_EQ(store.registered_keys,
              (std::vector<std::string>{"5:paint:1:p:0", "16:image-generation:1:i:3", "12:image-latest:1:i:0",
                                        "5:glyph:1:g:0", "4:clip:1:c:0", "9:transform:1:t:0"}));
}

TEST_F(VirtualDispatch, SummaryUsesTheOverriddenEntryCount) {
    store.forced_entry_count = 42;
    // The entries field reads 42, so format_summary takes the count through the virtual getter.
    EXPECT_EQ(store.format_summary(),
              "retained-resource-store-v1: surface=main; state=open; revision=0; entries=42; owners=0; "
              "commands=0; payload=0; validations=0; explicit-comparisons=0; payload-comparisons=0; "
              "admissions=0; rejections=operation-results-only");
}

TEST_F(VirtualDispatch, ExactCommandOwnerUsesTheOverriddenFind) {
    retained_resource_store_test_access::add_owner(store, "a", 1, 0, 1);
    retained_resource_store_test_access::add_owner(store, "b", 1, 1, 1);
    store.push_command(0, make_command(1, "a"), -1, -1, -1, -1, -1);
    // Command row 1 belongs to owner row 1.
    store.push_command(1, make_command(2, "b"), -1, -1, -1, -1, -1);
    store.forced_exact_command = 1;
    // Sequence 99 with owner x matches nothing stored, so the forced row 1 alone decides the
    // answer, owner row 1.
    EXPECT_EQ(store.find_exact_command_owner(make_command(99, "x")), 1);
}

// A derived store whose stored getters rename what they rebuild.
class renaming_store : public retained_resource_store {
  public:
    renaming_store() : retained_resource_store("main") {}

    paint_descriptor get_stored_paint(int32_t row) override {
        return renamed(retained_resource_store::get_stored_paint(row));
    }
    image_descriptor get_stored_image(int32_t row) override {
        return renamed(retained_resource_store::get_stored_image(row));
    }
    glyph_alpha_descriptor get_stored_glyph(int32_t row) override {
        return renamed(retained_resource_store::get_stored_glyph(row));
    }
    clip_descriptor get_stored_clip(int32_t row) override {
        return renamed(retained_resource_store::get_stored_clip(row));
    }
    transform_descriptor get_stored_transform(int32_t row) override {
        return renamed(retained_resource_store::get_stored_transform(row));
    }

  private:
    // Takes the descriptor by value, so the base getter's result is renamed in the copy that is
    // returned.
    template <typename Descriptor> static Descriptor renamed(Descriptor descriptor) {
        descriptor.id = "renamed-" + descriptor.id;
        return descriptor;
    }
};

TEST(VirtualDispatchEveryKind, DescriptorsAtAStoredRowComeFromTheOverriddenStoredGetters) {
    renaming_store store;
    staging_tables st(1);
    store.push_paint(make_paint("p"));
    store.push_image(make_image("i", 2));
    store.push_glyph(make_glyph("g"));
    store.push_clip(make_clip("c"));
    store.push_transform(make_transform("t"));
    // Row 0 is a stored row for every kind, so each get_*_at call goes through the overridden
    // stored getter.
    EXPECT_EQ(store.get_paint_at(st, 0).id, "renamed-p");
    EXPECT_EQ(store.get_image_at(st, 0).id, "renamed-i");
    EXPECT_EQ(store.get_glyph_at(st, 0).id, "renamed-g");
    EXPECT_EQ(store.get_clip_at(st, 0).id, "renamed-c");
    EXPECT_EQ(store.get_transform_at(st, 0).id, "renamed-t");
}

// A derived store whose lookups and registrations first make lookups of their own, each building
// another key while the store still holds the key of the outer call.
class reentrant_store : public retained_resource_store {
  public:
    reentrant_store() : retained_resource_store("main") {}

    int32_t find_index_key_counted(preflight_result& pf, const std::string& key) override {
        look_elsewhere();
        return retained_resource_store::find_index_key_counted(pf, key);
    }
    int32_t find_index_key(const std::string& key) override {
        look_elsewhere();
        return retained_resource_store::find_index_key(key);
    }
    void register_index_key(const std::string& key, int32_t row) override {
        look_elsewhere();
        retained_resource_store::register_index_key(key, row);
    }

  private:
    // nested_ stops the nested lookups from starting more of their own, which would otherwise
    // recurse without end through these overrides.
    void look_elsewhere() {
        if (nested_) {
            return;
        }
        nested_ = true;
        // A separate preflight result and staging table, so nested counted probes land outside the
        // outer test's counters.
        preflight_result pf = preflight_result::construct("other", 1);
        staging_tables st(1);
        // Ids longer than any the test uses, so each nested key is longer than the outer key it
        // runs beside.
        find_owner_row("an-owner-with-a-longer-id");
        find_clip_row(pf, st, "a-clip-with-a-longer-id");
        nested_ = false;
    }
    bool nested_ = false;
};

TEST(VirtualDispatchReentry, NestedLookupsLeaveTheOuterKeyIntact) {
    reentrant_store store;
    preflight_result pf = preflight_result::construct("panel", 1);
    staging_tables st(1);
    store.push_paint(make_paint("p"));
    store.push_image(make_image("i", 3));
    store.push_clip(make_clip("c"));
    // A plain lookup, with a plain and a counted lookup nested inside it, must still find p at row
    // 0.
    EXPECT_EQ(store.find_index_key(format_identity_key("paint", "p", 0)), 0);
    EXPECT_EQ(store.find_paint_row(pf, st, "p"), 0);
    EXPECT_EQ(store.find_image_row(pf, st, "i", 3), 0);
    // The image push registered both of its keys while nested lookups ran inside each
    // registration.
    EXPECT_EQ(store.find_latest_image_generation(pf, st, "i"), 3);
    EXPECT_EQ(store.find_clip_row(pf, st, "c"), 0);
    // Four nodes: paint, image generation, image latest and clip. The nested lookups miss and add
    // none.
    EXPECT_EQ(store.get_index_node_count(), 4);
}

} // namespace
} // namespace vuro

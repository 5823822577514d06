/*
 * Tests the store-wide limits that a single-owner preflight enforces before anything is committed:
 * entries and commands together at 65536, payload at 64 MiB, index nodes at 200704 and owners at
 * 4096. The test access class sets the stored counters and adds owners directly, so each limit is
 * reached without building that many real records. staging_tables hold resources already staged
 * and count towards the same limits. Each case sits exactly at a limit and one unit over it, and
 * compares the preflight message with "ok" or with the refusal text. One case shows which limit is
 * tested first.
 */
#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = retained_resource_store_test_access;

// The one refusal text shared by the entry, command and payload limits.
constexpr const char* over_entries = "retained resource store exceeds 65536 entries/commands or 64 MiB";

// Builds a delta with one image of size_bytes bytes, one pixel wide and size_bytes / 4 rows high,
// so 64 gives the 1 x 16 image and 4 gives 1 x 1.
resource_delta delta_with_image(int32_t size_bytes) {
    resource_delta delta = make_delta();
    image_descriptor image = make_image("i", 1);
    image.width = 1;
    image.height = size_bytes / 4;
    image.sizeBytes = size_bytes;
    // The payload string holds two characters for each byte of sizeBytes, 128 for a 64-byte image.
    image.payload = std::string(static_cast<size_t>(size_bytes) * 2, 'a');
    delta.images = {image};
    return delta;
}

// Runs only the preflight of a bind at the store's current revision, so the revision check passes,
// nothing is admitted, and only the message is kept.
std::string bind_message(retained_resource_store& store, const fragment_descriptor& fragment,
                         const resource_delta& delta = make_delta()) {
    return store.preflight_single_admission(fragment, delta, store.get_revision(), admission_bind).message;
}

TEST(StoreLimits, CommandsAfterTheAdmissionMayReach65536) {
    struct row {
        int64_t stored_commands;
        std::string message;
    };
    // The fragment brings four commands. 65532 stored plus 4 reaches exactly 65536 and is
    // accepted; 65533 plus 4 is 65537 and is refused.
    for (const row& r : std::vector<row>{{65532, "ok"}, {65533, over_entries}}) {
        retained_resource_store store(test_surface);
        access::set_command_and_payload_counters(store, r.stored_commands, 0);
        EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1, 2, 3, 4})), r.message) << r.stored_commands;
    }
}

TEST(StoreLimits, UpdateCountsItsOwnCommandsOnce) {
    retained_resource_store store(test_surface);
    ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, sequence_range(10, 10)), make_delta(), 0).ok);
    // The 65536 stored commands include owner a's 10. Replacing them with 10 new ones keeps the
    // total at 65536, so the update is not charged for the old and new commands together. At 65537
    // the same update goes one over.
    access::set_command_and_payload_counters(store, 65536, 0);
    EXPECT_EQ(store
                  .preflight_single_admission(make_fragment("a", 2, sequence_range(10, 10)), make_delta(), 1,
                                              admission_update)
                  .message,
              "ok");
    access::set_command_and_payload_counters(store, 65537, 0);
    EXPECT_EQ(store
                  .preflight_single_admission(make_fragment("a", 2, sequence_range(10, 10)), make_delta(), 1,
                                              admission_update)
                  .message,
              over_entries);
}

TEST(StoreLimits, PayloadMayReach64MiB) {
    struct row {
        int64_t stored_bytes;
        std::string message;
    };
    // The image adds 64 bytes. 67108864 - 64 + 64 is exactly 64 MiB and passes; one stored byte
    // more is refused.
    for (const row& r : std::vector<row>{{67108864 - 64, "ok"}, {67108864 - 63, over_entries}}) {
        retained_resource_store store(test_surface);
        access::set_command_and_payload_counters(store, 0, r.stored_bytes);
        EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1}), delta_with_image(64)), r.message)
            << r.stored_bytes;
    }
}

// The payload sums the stored bytes and the bytes of every new image and glyph (a 1 x 16 image and a
// 2 x 2 mask: 64 and 4 bytes). A refusal at the store-wide limits keeps what the delta admitted and
// leaves the command range unset.
TEST(StoreLimits, PayloadCountsNewImagesAndGlyphs) {
    resource_delta both = delta_with_image(64);
    both.glyphs = {make_glyph(glyph_id('a'))};
    resource_delta glyph_only = make_delta();
    glyph_only.glyphs = both.glyphs;
    struct row {
        int64_t stored_bytes;
        resource_delta delta;
        std::string message;
    };
    // The glyph alone adds 4 bytes and image plus glyph add 68, so each pair of rows sits exactly
    // at the limit and then one byte over.
    const std::vector<row> rows = {
        {67108864 - 4, glyph_only, "ok"},
        {67108864 - 3, glyph_only, over_entries},
        {67108864 - 68, both, "ok"},
        {67108864 - 67, both, over_entries},
    };
    for (const row& r : rows) {
        retained_resource_store store(test_surface);
        access::set_command_and_payload_counters(store, 0, r.stored_bytes);
        const preflight_result pf =
            store.preflight_single_admission(make_fragment("b", 1, {7, 3}), r.delta, 0, admission_bind);
        EXPECT_EQ(pf.message, r.message) << r.stored_bytes;
        const int32_t images = static_cast<int32_t>(r.delta.images.size());
        // The validation count is one more than the number of images whether or not the limit
        // refuses, and the one new glyph is listed either way.
        EXPECT_EQ(pf.validations, images + 1) << r.stored_bytes;
        EXPECT_EQ(pf.new_glyphs.size(), 1u) << r.stored_bytes;
        // The fragment lists commands 7 then 3, and the binding keeps that order: first_sequence
        // is 7 and last_sequence is 3, not the smaller and larger.
        EXPECT_EQ(pf.binding.first_sequence, pf.ok ? 7 : -1) << r.stored_bytes;
        EXPECT_EQ(pf.binding.last_sequence, pf.ok ? 3 : -1) << r.stored_bytes;
        EXPECT_EQ(pf.binding.commands.size(), pf.ok ? 2u : 0u) << r.stored_bytes;
    }
}

TEST(StoreLimits, StagedResourcesCountTowardsEveryLimit) {
    retained_resource_store store(test_surface);
    // Preflights a bind of owner b against the given staging tables, so whatever they hold counts
    // as if it were already stored.
    const auto preflight = [&store](staging_tables& st, const resource_delta& delta) {
        return store.preflight_owner(make_fragment("b", 1, {1}), delta, 0, admission_bind, st).message;
    };
    {
        staging_tables st(64);
        // Staged payload counts like stored payload: 64 bytes short of the limit plus the 64-byte
        // image reaches it exactly.
        st.staged_payload_bytes = 67108864 - 64;
        EXPECT_EQ(preflight(st, delta_with_image(64)), "ok");
        st.staged_payload_bytes += 1;
        EXPECT_EQ(preflight(st, delta_with_image(64)), over_entries);
    }
    {
        staging_tables st(64);
        // 65535 staged clips plus the one new paint make 65536 entries. A single staged transform
        // more tips it over, so staged clips and transforms add to one shared total.
        st.clips.assign(65535, make_clip("staged"));
        resource_delta delta = make_delta();
        delta.paints = {make_paint("p")};
        EXPECT_EQ(preflight(st, delta), "ok");
        st.transforms.push_back(make_transform("t"));
        EXPECT_EQ(preflight(st, delta), over_entries);
    }
    {
        staging_tables st(64);
        st.staged_index_nodes = 200704 - 2; // a bind of one command adds its binding and sequence keys
        EXPECT_EQ(preflight(st, make_delta()), "ok");
        st.staged_index_nodes += 1;
        EXPECT_EQ(preflight(st, make_delta()), "retained resource store exceeds 200704 index nodes");
    }
}

// Every kind's new resources count towards the entries, and towards the index nodes with one key each,
// two for an image. Beside 65535 staged entries one new resource fits and a second does not; beside
// staged index nodes that leave room for exactly the bind's two keys and one new resource, that
// resource fits and one node more does not.
TEST(StoreLimits, NewResourcesOfEveryKindCount) {
    struct kind_case {
        std::string name;
        std::function<void(resource_delta&, const std::string&)> bring;
        int32_t keys;
    };
    const std::vector<kind_case> kinds = {
        {"paint", [](resource_delta& d, const std::string& id) { d.paints.push_back(make_paint(id)); }, 1},
        {"image", [](resource_delta& d, const std::string& id) { d.images.push_back(make_image(id, 1)); }, 2},
        {"glyph",
         [](resource_delta& d, const std::string& id) { d.glyphs.push_back(make_glyph(glyph_id(id[0]))); },
         1},
        {"clip", [](resource_delta& d, const std::string& id) { d.clips.push_back(make_clip(id)); }, 1},
        {"transform",
         [](resource_delta& d, const std::string& id) { d.transforms.push_back(make_transform(id)); }, 1},
    };
    retained_resource_store store(test_surface);
    const auto preflight = [&store](staging_tables& st, const resource_delta& delta) {
        return store.preflight_owner(make_fragment("b", 1, {1}), delta, 0, admission_bind, st).message;
    };
    for (const kind_case& kind : kinds) {
        resource_delta one = make_delta();
        kind.bring(one, "a");
        resource_delta two = one;
        kind.bring(two, "b");

        // 65535 staged clips leave room for exactly one new resource of any kind.
        staging_tables entries(64);
        entries.clips.assign(65535, make_clip("staged"));
        EXPECT_EQ(preflight(entries, one), "ok") << kind.name;
        EXPECT_EQ(preflight(entries, two), over_entries) << kind.name;

        staging_tables nodes(64);
        // Leaves room for the bind's two keys plus this kind's own keys. An image, with two keys,
        // starts from 200700 and every other kind from 200701.
        nodes.staged_index_nodes = 200704 - 2 - kind.keys;
        EXPECT_EQ(preflight(nodes, one), "ok") << kind.name;
        nodes.staged_index_nodes += 1;
        EXPECT_EQ(preflight(nodes, one), "retained resource store exceeds 200704 index nodes") << kind.name;
    }
}

TEST(StoreLimits, BindNeedsFewerThan4096Owners) {
    retained_resource_store store(test_surface);
    ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 0).ok);
    // Owner a plus fake1 to fake4094 make 4095 owners, so binding b would make the 4096th and is
    // accepted.
    for (int32_t i = 1; i < 4095; ++i) {
        access::add_owner(store, "fake" + std::to_string(i), 1, 0, 0);
    }
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {100})), "ok");
    // This brings the count to 4096, and a new bind is refused. Updating a, which adds no owner,
    // still passes.
    access::add_owner(store, "fake", 1, 0, 0);
    ASSERT_EQ(store.get_owner_count(), 4096);
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {100})),
              "retained resource store exceeds 4096 owners");
    EXPECT_EQ(store.update_owner(make_fragment("a", 2, {1}), make_delta(), 1).message, "ok");
}

TEST(StoreLimits, IndexNodesAreEstimatedBeforeAnyKeyExists) {
    retained_resource_store store(test_surface);
    // A bind of one command and one new image adds four keys: binding, command sequence and the
    // image's generation and latest keys.
    for (int32_t i = 0; i < 200700; ++i) {
        // 200700 filler keys plus the bind's four make exactly 200704.
        store.register_index_key("filler:" + std::to_string(i), i);
    }
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1}), delta_with_image(4)), "ok");
    // One filler more makes 200701, and the same bind would reach 200705.
    store.register_index_key("filler:last", 0);
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1}), delta_with_image(4)),
              "retained resource store exceeds 200704 index nodes");
    // The count is the 200701 fillers alone, so neither preflight registered a key of its own.
    EXPECT_EQ(store.get_index_node_count(), 200701); // the preflights registered nothing
}

TEST(StoreLimits, EntryLimitIsTestedBeforeTheOwnerLimit) {
    retained_resource_store store(test_surface);
    // 4096 owners alone already refuse a bind, and 65536 commands plus b's one pass the entry
    // limit. The entry message is what comes back, so that limit is tested first.
    for (int32_t i = 0; i < 4096; ++i) {
        access::add_owner(store, "fake" + std::to_string(i), 1, 0, 0);
    }
    access::set_command_and_payload_counters(store, 65536, 0);
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {100})), over_entries);
}

} // namespace
} // namespace vuro

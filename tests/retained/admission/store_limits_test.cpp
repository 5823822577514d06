#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vuro {
namespace {

using access = retained_resource_store_test_access;

constexpr const char* over_entries = "retained resource store exceeds 65536 entries/commands or 64 MiB";

resource_delta delta_with_image(int32_t size_bytes) {
    resource_delta delta = make_delta();
    image_descriptor image = make_image("i", 1);
    image.width = 1;
    image.height = size_bytes / 4;
    image.sizeBytes = size_bytes;
    image.payload = std::string(static_cast<size_t>(size_bytes) * 2, 'a');
    delta.images = {image};
    return delta;
}

std::string bind_message(retained_resource_store& store, const fragment_descriptor& fragment,
                         const resource_delta& delta = make_delta()) {
    return store.preflight_single_admission(fragment, delta, store.get_revision(), admission_bind).message;
}

TEST(StoreLimits, CommandsAfterTheAdmissionMayReach65536) {
    struct row {
        int64_t stored_commands;
        std::string message;
    };
    for (const row& r : std::vector<row>{{65532, "ok"}, {65533, over_entries}}) {
        retained_resource_store store(test_surface);
        access::set_command_and_payload_counters(store, r.stored_commands, 0);
        EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1, 2, 3, 4})), r.message) << r.stored_commands;
    }
}

TEST(StoreLimits, UpdateCountsItsOwnCommandsOnce) {
    retained_resource_store store(test_surface);
    ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, sequence_range(10, 10)), make_delta(), 0).ok);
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
    for (const row& r : std::vector<row>{{67108864 - 64, "ok"}, {67108864 - 63, over_entries}}) {
        retained_resource_store store(test_surface);
        access::set_command_and_payload_counters(store, 0, r.stored_bytes);
        EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1}), delta_with_image(64)), r.message)
            << r.stored_bytes;
    }
}

TEST(StoreLimits, StagedResourcesCountTowardsEveryLimit) {
    retained_resource_store store(test_surface);
    const auto preflight = [&store](staging_tables& st, const resource_delta& delta) {
        return store.preflight_owner(make_fragment("b", 1, {1}), delta, 0, admission_bind, st).message;
    };
    {
        staging_tables st(64);
        st.staged_payload_bytes = 67108864 - 64;
        EXPECT_EQ(preflight(st, delta_with_image(64)), "ok");
        st.staged_payload_bytes += 1;
        EXPECT_EQ(preflight(st, delta_with_image(64)), over_entries);
    }
    {
        staging_tables st(64);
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

TEST(StoreLimits, BindNeedsFewerThan4096Owners) {
    retained_resource_store store(test_surface);
    ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 0).ok);
    for (int32_t i = 1; i < 4095; ++i) {
        access::add_owner(store, "fake" + std::to_string(i), 1, 0, 0);
    }
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {100})), "ok");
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
        store.register_index_key("filler:" + std::to_string(i), i);
    }
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1}), delta_with_image(4)), "ok");
    store.register_index_key("filler:last", 0);
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {1}), delta_with_image(4)),
              "retained resource store exceeds 200704 index nodes");
    EXPECT_EQ(store.get_index_node_count(), 200701); // the preflights registered nothing
}

TEST(StoreLimits, EntryLimitIsTestedBeforeTheOwnerLimit) {
    retained_resource_store store(test_surface);
    for (int32_t i = 0; i < 4096; ++i) {
        access::add_owner(store, "fake" + std::to_string(i), 1, 0, 0);
    }
    access::set_command_and_payload_counters(store, 65536, 0);
    EXPECT_EQ(bind_message(store, make_fragment("b", 1, {100})), over_entries);
}

} // namespace
} // namespace vuro

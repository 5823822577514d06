#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vuro {
namespace {

// A derived store that sees and can steer the operations the admission reaches through the table.
class steering_store : public retained_resource_store {
  public:
    steering_store() : retained_resource_store(test_surface) {}

    int32_t forced_entry_count = -1;
    int32_t forced_clip_row = -1;
    std::vector<std::string> calls;

    int32_t get_entry_count() override {
        return forced_entry_count >= 0 ? forced_entry_count : retained_resource_store::get_entry_count();
    }
    unified_row resolve_clip_reference(preflight_result& pf, staging_tables& st,
                                       std::string clip_id) override {
        calls.push_back("resolve_clip_reference " + clip_id);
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
    store.forced_entry_count = 65536;
    EXPECT_EQ(store.validate_bind(make_fragment("a", 1, {1}), delta, 0).message,
              "retained resource store exceeds 65536 entries/commands or 64 MiB");
    store.forced_entry_count = 65535;
    EXPECT_TRUE(store.validate_bind(make_fragment("a", 1, {1}), delta, 0).ok);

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
    const auto handle = store.prepare_update(make_fragment("a", 2, {1}), make_delta(), 2);
    ASSERT_TRUE(store.commit_prepared_update(handle, make_fragment("a", 2, {1}), make_delta()).ok);
    const auto batch = store.prepare_candidate_batch({make_fragment("a", 3, {1}), make_fragment("b", 2, {2})},
                                                     {make_delta(), make_delta()}, 3);
    ASSERT_TRUE(store
                    .commit_candidate_batch(batch, {make_fragment("a", 3, {1}), make_fragment("b", 2, {2})},
                                            {make_delta(), make_delta()})
                    .ok);
    EXPECT_EQ(store.calls, (std::vector<std::string>{
                               "preflight_owner a", "commit_admission a", "apply_admission a", // bind a
                               "preflight_owner b", "commit_admission b", "apply_admission b", // bind b
                               "preflight_owner a", "commit_admission a", "apply_admission a", // prepared
                               "preflight_owner a", "preflight_owner b",                       // batch
                               "apply_admission a", "apply_admission b"}));
}

} // namespace
} // namespace vuro

/*
 * Checks that every owner-admission operation of a closed store refuses without effect. Each
 * result is not ok, carries back the revision it was given, has zero counters and has a message
 * naming the operation. The prepare calls return nullptr, the two preflights keep only the owner
 * binding, and the reference resolvers return -1. Staging and applying an admission leave the
 * staging tables, the summary and the index node count as they were.
 */
#include "retained/store/retained_resource_store.h"
#include "tests/retained/store/store_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vuro {
namespace {

// Owner admission is not built yet: its operations refuse, name themselves and change nothing.

fragment_descriptor make_fragment() {
    // Owner "panel" at generation 2 with one command. The preflights must copy both values into
    // their binding even while refusing.
    fragment_descriptor fragment;
    fragment.ownerId = "panel";
    fragment.generation = 2;
    fragment.commands = {make_command(1, "panel")};
    return fragment;
}

// A delta with one paint, so a refusal that silently admitted resources would show up in the
// counters or lists.
resource_delta make_delta() {
    resource_delta delta;
    delta.surface = "main";
    delta.paints = {make_paint("p1")};
    return delta;
}

// The revision passed in, 1 in every call below, must come back unchanged. The counters stay zero
// because nothing is validated or compared.
void expect_refused(const operation_result& result, int32_t revision, const std::string& operation) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.revision, revision);
    EXPECT_EQ(result.validations, 0);
    EXPECT_EQ(result.explicit_comparisons, 0);
    EXPECT_EQ(result.payload_comparisons, 0);
    EXPECT_EQ(result.message, "retained resource store " + operation + " is not available yet");
}

TEST(OperationTable, OwnerAdmissionOperationsRefuseUntilBuilt) {
    retained_resource_store store("main");
    // The summary is taken after close, so the final comparison shows that none of the calls below
    // changed the store.
    store.close();
    const std::string before = store.format_summary();
    const fragment_descriptor fragment = make_fragment();
    const resource_delta delta = make_delta();
    preflight_result pf = preflight_result::construct("panel", 2);
    // A result marked ok with one new paint gives stage_admission and apply_admission something
    // they could act on. The checks at the end show they do not.
    pf.ok = true;
    pf.new_paints = {make_paint("p1")};
    staging_tables st(1);

    expect_refused(store.bind_owner(fragment, delta, 1), 1, "bind_owner");
    expect_refused(store.validate_bind(fragment, delta, 1), 1, "validate_bind");
    expect_refused(store.update_owner(fragment, delta, 1), 1, "update_owner");
    expect_refused(store.validate_update(fragment, delta, 1), 1, "validate_update");
    expect_refused(store.commit_admission(pf, admission_bind), 1, "commit_admission");
    expect_refused(store.commit_prepared_admission(nullptr, fragment, delta, admission_update), 1,
                   "commit_prepared_admission");
    expect_refused(store.commit_prepared_bind(nullptr, fragment, delta), 1, "commit_prepared_bind");
    expect_refused(store.commit_prepared_update(nullptr, fragment, delta), 1, "commit_prepared_update");
    expect_refused(store.commit_candidate_batch(nullptr, {fragment}, {delta}), 1, "commit_candidate_batch");
    EXPECT_EQ(store.prepare_bind(fragment, delta, 1), nullptr);
    EXPECT_EQ(store.prepare_update(fragment, delta, 1), nullptr);
    EXPECT_EQ(store.prepare_candidate_batch({fragment}, {delta}, 1), nullptr);

    // Both preflight entry points are checked: the refusal keeps the binding from the fragment but
    // counts nothing and lists nothing.
    for (const preflight_result& refused :
         {store.preflight_single_admission(fragment, delta, 1, admission_bind),
          store.preflight_owner(fragment, delta, 1, admission_update, st)}) {
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.binding.owner_id, "panel");
        EXPECT_EQ(refused.binding.fragment_generation, 2);
        EXPECT_EQ(refused.validations, 0);
        EXPECT_TRUE(refused.new_paints.empty());
    }
    EXPECT_EQ(store.preflight_single_admission(fragment, delta, 1, admission_bind).message,
              "retained resource store preflight_single_admission is not available yet");
    EXPECT_EQ(store.preflight_owner(fragment, delta, 1, admission_bind, st).message,
              "retained resource store preflight_owner is not available yet");

    EXPECT_EQ(store.resolve_paint_reference(pf, st, "p1"), -1);
    EXPECT_EQ(store.resolve_image_reference(pf, st, "i", 1), -1);
    EXPECT_EQ(store.resolve_glyph_reference(pf, st, "g"), -1);
    EXPECT_EQ(store.resolve_clip_reference(pf, st, "c"), -1);
    EXPECT_EQ(store.resolve_transform_reference(pf, st, "t"), -1);

    // Neither call may stage the paint, add staged index nodes or touch the store's summary or
    // index.
    store.stage_admission(pf, st);
    store.apply_admission(pf, admission_bind);
    EXPECT_TRUE(st.paints.empty());
    EXPECT_EQ(st.staged_index_nodes, 0);
    EXPECT_EQ(store.format_summary(), before);
    EXPECT_EQ(store.get_index_node_count(), 0);
}

} // namespace
} // namespace vuro

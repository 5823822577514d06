// Admissions that a derived store or a derived handle runs while another admission is being checked or
// applied: none may write rows resolved against tables that moved under it.

#include "tests/retained/admission/admission_test_support.h"
#include "tests/retained/admission/meddling_store.h"

#include "foundation/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vuro {
namespace {

fragment_descriptor painted(fragment_descriptor fragment, const std::string& paint_id) {
    fragment.commands[0].paintId = paint_id;
    return fragment;
}

resource_delta delta_of(const std::vector<std::string>& paint_ids) {
    resource_delta delta = make_delta();
    for (const std::string& id : paint_ids) {
        delta.paints.push_back(make_paint(id));
    }
    return delta;
}

// a is bound to command 10 at revision 0; its next generation paints that command with z and brings
// x and z, which land at paint rows 0 and 1. p is another owner that brings and paints y.
const fragment_descriptor a_bound = make_fragment("a", 1, {10});
const fragment_descriptor a_newer = painted(make_fragment("a", 2, {10}), "z");
const resource_delta a_delta = delta_of({"x", "z"});
const fragment_descriptor p_bound = painted(make_fragment("p", 1, {50}), "y");
const resource_delta p_delta = delta_of({"y"});

// How the store applies a's next generation: one update, or a candidate batch of it.
struct outer_admission {
    std::string name;
    std::function<operation_result(retained_resource_store&)> run;
};

std::vector<outer_admission> updates_of_a() {
    return {
        {"update_owner", [](retained_resource_store& s) { return s.update_owner(a_newer, a_delta, 1); }},
        {"commit_candidate_batch",
         [](retained_resource_store& s) {
             const std::shared_ptr<prepared_candidate_batch> batch =
                 s.prepare_candidate_batch({a_newer}, {a_delta}, 1);
             return s.commit_candidate_batch(batch, {a_newer}, {a_delta});
         }},
    };
}

// Every admission, check or preparation run from an override of x's push while a's update is being
// applied is refused as stale with its own stale text, although the revision has not moved yet: the
// tables already hold part of the update. The update is then written as if nothing had run inside
// it, with the same counters, probe total and revision.
TEST(ReentrantAdmission, AdmissionsInsideAnApplicationAreRefusedAsStale) {
    const std::string stale = "retained resource store stale revision: expected 1, current 1";
    const fragment_descriptor a_later = make_fragment("a", 3, {10});
    preflight_result early_bind;
    struct row {
        std::string name;
        std::function<std::string(meddling_store&)> meddle;
    };
    const std::vector<row> rows = {
        {"bind_owner", [](meddling_store& s) { return s.bind_owner(p_bound, p_delta, s.get_revision()).message; }},
        {"update_owner",
         [&](meddling_store& s) { return s.update_owner(a_later, make_delta(), s.get_revision()).message; }},
        {"validate_bind",
         [](meddling_store& s) { return s.validate_bind(p_bound, p_delta, s.get_revision()).message; }},
        {"validate_update",
         [&](meddling_store& s) { return s.validate_update(a_later, make_delta(), s.get_revision()).message; }},
        {"prepare_bind",
         [](meddling_store& s) { return s.prepare_bind(p_bound, p_delta, s.get_revision())->get_message(); }},
        {"prepare_update",
         [&](meddling_store& s) {
             return s.prepare_update(a_later, make_delta(), s.get_revision())->get_message();
         }},
        {"prepare_candidate_batch",
         [&](meddling_store& s) {
             return s.prepare_candidate_batch({a_later}, {make_delta()}, s.get_revision())->get_message();
         }},
        // A result checked before the update began is no longer a check of the tables as they are.
        {"commit_admission",
         [&](meddling_store& s) { return s.commit_admission(early_bind, admission_bind).message; }},
    };
    for (const outer_admission& outer : updates_of_a()) {
        retained_resource_store twin(test_surface);
        ASSERT_TRUE(twin.bind_owner(a_bound, make_delta(), 0).ok);
        ASSERT_TRUE(outer.run(twin).ok);
        for (const row& r : rows) {
            SCOPED_TRACE(outer.name + " running " + r.name);
            meddling_store store;
            ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
            early_bind = store.preflight_single_admission(p_bound, p_delta, 1, admission_bind);
            ASSERT_TRUE(early_bind.ok);
            store.awaited_key = format_identity_key("paint", "x", 0);
            store.meddle = r.meddle;

            expect_result(outer.run(store), true, 2, 2, 0, 0, "ok");
            EXPECT_EQ(store.seen, stale);
            EXPECT_EQ(store_snapshot::of(store), store_snapshot::of(twin));
            EXPECT_EQ(store.find_owner_row("p"), -1);
            EXPECT_EQ(store.get_owner_generation(0), 2);
            EXPECT_EQ(store.get_owner_command_paint_row(0, 0), 1);
            EXPECT_EQ(store.get_stored_paint(1).id, "z");
        }
    }
}

// An override of x's push applies a bind of p that brings y directly, which moves the paint rows under
// the admission being applied without moving the revision: its command would name y instead of z, so
// its owner and command rows are left unwritten, while the resources and p's rows stay written.
TEST(ReentrantAdmission, OwnerRowsAreLeftUnwrittenWhenAnOverrideAddedRowsUnderThem) {
    const fragment_descriptor o_bound = painted(make_fragment("o", 1, {20}), "z");
    const fragment_descriptor p_plain = make_fragment("p", 1, {50});
    std::vector<outer_admission> outers = updates_of_a();
    outers.push_back({"bind_owner", [&](retained_resource_store& s) { return s.bind_owner(o_bound, a_delta, 1); }});
    for (const outer_admission& outer : outers) {
        SCOPED_TRACE(outer.name);
        meddling_store store;
        ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
        const preflight_result early_bind = store.preflight_single_admission(p_plain, p_delta, 1, admission_bind);
        ASSERT_TRUE(early_bind.ok);
        store.awaited_key = format_identity_key("paint", "x", 0);
        store.meddle = [&](meddling_store& s) {
            s.apply_admission(early_bind, admission_bind);
            return std::string("applied");
        };

        outer.run(store);
        EXPECT_EQ(store.seen, "applied");
        EXPECT_EQ(store.get_paint_count(), 3);
        EXPECT_EQ(store.get_stored_paint(1).id, "y");
        EXPECT_EQ(store.get_stored_paint(2).id, "z");
        EXPECT_EQ(store.find_owner_row("p"), 1);
        EXPECT_EQ(store.get_owner_count(), 2) << "o is not bound";
        EXPECT_EQ(store.get_owner_generation(0), 1);
        EXPECT_EQ(store.get_owner_command_paint_row(0, 0), -1);
        EXPECT_EQ(store.get_command_count(), 2);
    }
}

} // namespace
} // namespace vuro

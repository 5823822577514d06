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

// Runs the hook once, if there is one.
void run_once(std::function<void()>& hook) {
    if (hook) {
        const std::function<void()> once = std::move(hook);
        hook = nullptr;
        once();
    }
}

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

// A derived store whose paint admission runs a hook once, after the admission of its own: inside the
// preflight of a single bind or update, before its commit.
class admission_meddling_store : public retained_resource_store {
  public:
    admission_meddling_store() : retained_resource_store(test_surface) {}

    std::function<void(retained_resource_store&)> in_admission;

    bool admit_paint(preflight_result& pf, staging_tables& st, const paint_descriptor& paint) override {
        const bool admitted = retained_resource_store::admit_paint(pf, st, paint);
        if (in_admission) {
            const std::function<void(retained_resource_store&)> once = std::move(in_admission);
            in_admission = nullptr;
            once(*this);
        }
        return admitted;
    }
};

// A bind or an update whose preflight passed at revision 1 while an override of its paint admission
// moved the store to revision 2 (a bind or an update of the same owner, or a close) is refused as stale
// instead of being committed over what changed: the owner would be bound twice, its generation would
// go back, or a closed store would hold rows again.
TEST(ReentrantAdmission, SingleAdmissionWhosePreflightSawTheRevisionMoveIsRefusedAsStale) {
    const fragment_descriptor b_bound = painted(make_fragment("b", 1, {30}), "p");
    const resource_delta b_delta = delta_of({"p"});
    const fragment_descriptor a_later = make_fragment("a", 3, {10});
    struct row {
        std::string name;
        std::function<operation_result(retained_resource_store&)> outer;
        std::function<void(retained_resource_store&)> change;
    };
    const auto bind_b = [&](retained_resource_store& s) { return s.bind_owner(b_bound, b_delta, 1); };
    const auto update_a = [](retained_resource_store& s) { return s.update_owner(a_newer, a_delta, 1); };
    const std::vector<row> rows = {
        {"bind inside a bind of the same owner", bind_b,
         [&](retained_resource_store& s) { ASSERT_TRUE(s.bind_owner(b_bound, b_delta, 1).ok); }},
        {"close inside a bind", bind_b, [](retained_resource_store& s) { s.close(); }},
        {"update inside an update of the same owner", update_a,
         [&](retained_resource_store& s) { ASSERT_TRUE(s.update_owner(a_later, make_delta(), 1).ok); }},
        {"close inside an update", update_a, [](retained_resource_store& s) { s.close(); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        admission_meddling_store store;
        ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
        retained_resource_store twin(test_surface);
        ASSERT_TRUE(twin.bind_owner(a_bound, make_delta(), 0).ok);
        r.change(twin);
        store.in_admission = r.change;

        expect_refused(r.outer(store), 2, "retained resource store stale revision: expected 1, current 2");
        EXPECT_EQ(store_snapshot::of(store), store_snapshot::of(twin));
        EXPECT_EQ(store.get_owner_generation(0), twin.get_owner_generation(0));
    }
}

// The same for the checks alone: a validate whose preflight passed at revision 1 while an override
// moved the store to revision 2 does not report that the admission would pass at revision 2.
TEST(ReentrantAdmission, ValidateWhosePreflightSawTheRevisionMoveIsRefusedAsStale) {
    const fragment_descriptor b_bound = painted(make_fragment("b", 1, {30}), "p");
    const resource_delta b_delta = delta_of({"p"});
    const fragment_descriptor a_later = make_fragment("a", 3, {10});
    struct row {
        std::string name;
        std::function<operation_result(retained_resource_store&)> validate;
        std::function<void(retained_resource_store&)> change;
    };
    const std::vector<row> rows = {
        {"bind inside validate_bind",
         [&](retained_resource_store& s) { return s.validate_bind(b_bound, b_delta, 1); },
         [&](retained_resource_store& s) { ASSERT_TRUE(s.bind_owner(b_bound, b_delta, 1).ok); }},
        {"update inside validate_update",
         [](retained_resource_store& s) { return s.validate_update(a_newer, a_delta, 1); },
         [&](retained_resource_store& s) { ASSERT_TRUE(s.update_owner(a_later, make_delta(), 1).ok); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        admission_meddling_store store;
        ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
        store.in_admission = r.change;
        expect_refused(r.validate(store), 2, "retained resource store stale revision: expected 1, current 2");
    }
}

// A handle whose own operations run a hook once before giving the answers of the handle it derives
// from, and that claims to belong to any store.
class meddling_handle : public prepared_admission {
  public:
    using prepared_admission::prepared_admission;

    std::function<void()> in_matches;
    std::function<void()> in_rebuild;

    bool belongs_to_store(const std::shared_ptr<store_token>&) override { return true; }
    bool matches_inputs(const fragment_descriptor& fragment, const resource_delta& delta) override {
        run_once(in_matches);
        return prepared_admission::matches_inputs(fragment, delta);
    }
    preflight_result rebuild_preflight_result(const fragment_descriptor& fragment,
                                              const resource_delta& delta) override {
        run_once(in_rebuild);
        return prepared_admission::rebuild_preflight_result(fragment, delta);
    }
};

// The same for a candidate batch, which may also accept any inputs.
class meddling_batch : public prepared_candidate_batch {
  public:
    meddling_batch(std::vector<std::shared_ptr<prepared_admission>> items, int32_t revision)
        : prepared_candidate_batch(nullptr, revision, true, "ok", std::move(items), 0, 0, 0) {}

    std::function<void()> in_matches;
    std::function<void()> in_rebuild;
    bool matches_anything = false;

    bool belongs_to_store(const std::shared_ptr<store_token>&) override { return true; }
    bool matches_inputs(const std::vector<fragment_descriptor>& fragments,
                        const std::vector<resource_delta>& deltas) override {
        run_once(in_matches);
        return matches_anything || prepared_candidate_batch::matches_inputs(fragments, deltas);
    }
    preflight_result rebuild_item_admission(int32_t index, const fragment_descriptor& fragment,
                                            const resource_delta& delta) override {
        run_once(in_rebuild);
        return prepared_candidate_batch::rebuild_item_admission(index, fragment, delta);
    }
};

// What a hook of a handle runs: a bind of c, which brings and paints q, or a close; either moves the
// revision from 1 to 2.
struct nested_change {
    std::string name;
    std::function<void(retained_resource_store&)> run;
};

std::vector<nested_change> revision_moves() {
    return {
        {"bind_owner", [](retained_resource_store& s) {
             ASSERT_TRUE(s.bind_owner(painted(make_fragment("c", 1, {70}), "q"), delta_of({"q"}), 1).ok);
         }},
        {"close", [](retained_resource_store& s) { s.close(); }},
    };
}

// A handle of b's bind prepared at revision 1 whose matches_inputs or rebuild_preflight_result moves
// the revision after the stale check has passed: the commit is refused as stale with the revision it
// finds then, writes nothing and leaves the handle unconsumed.
TEST(ReentrantAdmission, HandleThatMovesTheRevisionIsRefusedAsStale) {
    const fragment_descriptor b_bound = painted(make_fragment("b", 1, {30}), "p");
    const resource_delta b_delta = delta_of({"p"});
    for (const nested_change& change : revision_moves()) {
        for (const bool in_matches : {true, false}) {
            SCOPED_TRACE(change.name + (in_matches ? " in matches_inputs" : " in rebuild_preflight_result"));
            retained_resource_store store(test_surface);
            ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
            retained_resource_store twin(test_surface);
            ASSERT_TRUE(twin.bind_owner(a_bound, make_delta(), 0).ok);
            change.run(twin);

            const preflight_result pf = store.preflight_single_admission(b_bound, b_delta, 1, admission_bind);
            ASSERT_TRUE(pf.ok);
            const auto handle =
                std::make_shared<meddling_handle>(nullptr, pf, b_bound, b_delta, 1, admission_bind);
            (in_matches ? handle->in_matches : handle->in_rebuild) = [&] { change.run(store); };

            expect_refused(store.commit_prepared_bind(handle, b_bound, b_delta), 2,
                           "retained resource prepared admission is stale: expected 1, current 2");
            EXPECT_FALSE(handle->is_consumed());
            EXPECT_EQ(store.find_owner_row("b"), -1);
            EXPECT_EQ(store_snapshot::of(store), store_snapshot::of(twin));
        }
    }
}

// The same for a candidate batch of a's update prepared at revision 1, whose matches_inputs or first
// rebuild_item_admission moves the revision before any item is applied. (A bind run from the rebuild
// runs inside the batch's application and is refused itself, as in the first test.)
TEST(ReentrantAdmission, BatchThatMovesTheRevisionIsRefusedAsStale) {
    const std::vector<nested_change> changes = revision_moves();
    struct row {
        bool in_matches;
        const nested_change& change;
    };
    const std::vector<row> rows = {{true, changes[0]}, {true, changes[1]}, {false, changes[1]}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.change.name + (r.in_matches ? " in matches_inputs" : " in rebuild_item_admission"));
        retained_resource_store store(test_surface);
        ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
        retained_resource_store twin(test_surface);
        ASSERT_TRUE(twin.bind_owner(a_bound, make_delta(), 0).ok);
        r.change.run(twin);

        const auto batch = std::make_shared<meddling_batch>(
            std::vector<std::shared_ptr<prepared_admission>>{store.prepare_update(a_newer, a_delta, 1)}, 1);
        (r.in_matches ? batch->in_matches : batch->in_rebuild) = [&] { r.change.run(store); };

        expect_refused(store.commit_candidate_batch(batch, {a_newer}, {a_delta}), 2,
                       "retained resource prepared candidate batch is stale: expected 1, current 2");
        EXPECT_FALSE(batch->is_consumed());
        EXPECT_EQ(store_snapshot::of(store), store_snapshot::of(twin));
    }
}

// A batch of a's and b's updates whose matches_inputs accepts anything is refused when the lists do
// not pair up with each other and with its items, before any item is read or applied.
TEST(ReentrantAdmission, BatchInputsThatDoNotPairUpAreRefusedWhateverTheBatchSays) {
    const fragment_descriptor b_bound = make_fragment("b", 1, {30});
    const fragment_descriptor b_newer = painted(make_fragment("b", 2, {30}), "y");
    const resource_delta b_delta = delta_of({"y"});
    struct row {
        std::string name;
        std::vector<fragment_descriptor> fragments;
        std::vector<resource_delta> deltas;
    };
    const std::vector<row> rows = {
        {"a delta short", {a_newer, b_newer}, {a_delta}},
        {"a fragment short", {a_newer}, {a_delta, b_delta}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        retained_resource_store store(test_surface);
        ASSERT_TRUE(store.bind_owner(a_bound, make_delta(), 0).ok);
        ASSERT_TRUE(store.bind_owner(b_bound, make_delta(), 1).ok);
        const auto batch = std::make_shared<meddling_batch>(
            std::vector<std::shared_ptr<prepared_admission>>{store.prepare_update(a_newer, a_delta, 2),
                                                             store.prepare_update(b_newer, b_delta, 2)},
            2);
        batch->matches_anything = true;
        const store_snapshot before = store_snapshot::of(store);

        expect_refused(store.commit_candidate_batch(batch, r.fragments, r.deltas), 2,
                       "retained resource prepared candidate batch inputs were changed or reordered");
        EXPECT_FALSE(batch->is_consumed());
        EXPECT_EQ(store_snapshot::of(store), before);
    }
}

// A derived store whose override empties the caller's own lists, which it passed by reference, while a
// candidate batch of a's and b's updates reads them: the batch is prepared, and committed, from the
// lists as they stood when the call began, as a plain store does.
TEST(ReentrantAdmission, ABatchIsReadAsItStoodWhenAnOverrideEmptiesTheCallersLists) {
    const fragment_descriptor b_bound = make_fragment("b", 1, {30});
    const fragment_descriptor b_newer = painted(make_fragment("b", 2, {30}), "y");
    const std::vector<fragment_descriptor> fragments = {a_newer, b_newer};
    const std::vector<resource_delta> deltas = {a_delta, delta_of({"y"})};
    const auto bound = [&](retained_resource_store& s) {
        ASSERT_TRUE(s.bind_owner(a_bound, make_delta(), 0).ok);
        ASSERT_TRUE(s.bind_owner(b_bound, make_delta(), 1).ok);
    };
    retained_resource_store twin(test_surface);
    bound(twin);
    const auto twin_batch = twin.prepare_candidate_batch(fragments, deltas, 2);
    const operation_result committed = twin.commit_candidate_batch(twin_batch, fragments, deltas);
    ASSERT_TRUE(committed.ok);
    const auto expect_committed = [&](const operation_result& result) {
        expect_result(result, true, committed.revision, committed.validations, committed.explicit_comparisons,
                      committed.payload_comparisons, "ok");
    };

    // Emptied while the first new paint is admitted during the preparation.
    {
        class emptying_store : public retained_resource_store {
          public:
            emptying_store() : retained_resource_store(test_surface) {}
            std::function<void()> in_admit;
            bool admit_paint(preflight_result& pf, staging_tables& st,
                             const paint_descriptor& paint) override {
                const bool admitted = retained_resource_store::admit_paint(pf, st, paint);
                run_once(in_admit);
                return admitted;
            }
        } store;
        bound(store);
        std::vector<fragment_descriptor> passed = fragments;
        std::vector<resource_delta> passed_deltas = deltas;
        store.in_admit = [&] {
            passed = {};
            passed_deltas = {};
        };
        const auto batch = store.prepare_candidate_batch(passed, passed_deltas, 2);
        ASSERT_EQ(batch->get_message(), "ok");
        EXPECT_EQ(batch->get_lookup_probe_count(), twin_batch->get_lookup_probe_count());
        expect_committed(store.commit_candidate_batch(batch, fragments, deltas));
        EXPECT_EQ(store_snapshot::of(store), store_snapshot::of(twin));
    }
    // Emptied while x's key is registered, as the first item is applied.
    {
        meddling_store store;
        bound(store);
        std::vector<fragment_descriptor> passed = fragments;
        std::vector<resource_delta> passed_deltas = deltas;
        const auto batch = store.prepare_candidate_batch(passed, passed_deltas, 2);
        ASSERT_TRUE(batch->is_ok());
        store.awaited_key = format_identity_key("paint", "x", 0);
        store.meddle = [&](meddling_store&) {
            passed = {};
            passed_deltas = {};
            return std::string();
        };
        expect_committed(store.commit_candidate_batch(batch, passed, passed_deltas));
        EXPECT_TRUE(passed.empty());
        EXPECT_EQ(store_snapshot::of(store), store_snapshot::of(twin));
    }
}

} // namespace
} // namespace vuro

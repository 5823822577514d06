/*
 * Checks single-owner admission on retained_resource_store. bind_owner and update_owner commit
 * their change, while validate_bind, validate_update and prepare_update only report whether the
 * call would pass. Each test builds its own store on test_surface and passes the revision it
 * expects the store to have. It then compares the results, and snapshots of the store taken before
 * and after, with fixed expectations. The tests pin down which refusal wins when several apply,
 * that a refusal changes nothing, and how the revision moves.
 */
#include "tests/retained/admission/admission_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vuro {
namespace {

using operation = std::function<operation_result(retained_resource_store&, const fragment_descriptor&,
                                                 const resource_delta&, int32_t)>;

// Gives the four admission calls under one signature, each with its name, so a test can run the
// same check against every one of them. The function-local static builds the table once and hands
// out a reference to it.
const std::vector<std::pair<std::string, operation>>& all_operations() {
    static const std::vector<std::pair<std::string, operation>> operations = {
        {"bind_owner", [](retained_resource_store& s, const fragment_descriptor& f, const resource_delta& d,
                          int32_t r) { return s.bind_owner(f, d, r); }},
        {"update_owner", [](retained_resource_store& s, const fragment_descriptor& f, const resource_delta& d,
                            int32_t r) { return s.update_owner(f, d, r); }},
        {"validate_bind", [](retained_resource_store& s, const fragment_descriptor& f,
                             const resource_delta& d, int32_t r) { return s.validate_bind(f, d, r); }},
        {"validate_update", [](retained_resource_store& s, const fragment_descriptor& f,
                               const resource_delta& d, int32_t r) { return s.validate_update(f, d, r); }},
    };
    return operations;
}

TEST(SingleAdmission, ClosedOrInvalidStoreRefusesEveryOperation) {
    // Built from a string of 129 characters instead of test_surface, this store is not open, so it
    // is refused exactly like the closed one.
    retained_resource_store invalid(std::string(129, 's'));
    retained_resource_store closed(test_surface);
    closed.close();
    for (retained_resource_store* store : {&invalid, &closed}) {
        const store_snapshot before = store_snapshot::of(*store);
        // Every operation is given the store's own revision, so the only ground left for refusal
        // is that the store is not open.
        for (const auto& [name, run] : all_operations()) {
            expect_refused(run(*store, make_fragment("a", 2, {1}), make_delta(), store->get_revision()),
                           store->get_revision(), "retained resource store is not open");
        }
        // The snapshot from before all four calls must still match, so no refusal wrote anything.
        EXPECT_EQ(store_snapshot::of(*store), before);
    }
}

TEST(SingleAdmission, StaleRevisionRefusesEveryOperation) {
    retained_resource_store store(test_surface);
    ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 0).ok);
    // Owner a is already bound here, yet every call, bind_owner included, reports the stale
    // revision. The revision check therefore comes before the owner-state check, and the refusal
    // reports the current revision 1.
    for (const auto& [name, run] : all_operations()) {
        expect_refused(run(store, make_fragment("a", 2, {1}), make_delta(), 0), 1,
                       "retained resource store stale revision: expected 0, current 1");
    }
}

TEST(SingleAdmission, ValidateReportsWhatBindThenCommits) {
    retained_resource_store store(test_surface);
    resource_delta delta = make_delta();
    // Two paints with the same id and identical content are accepted here, unlike the differing
    // pair in RefusalCarriesZeroCountersAndChangesNothing.
    delta.paints = {make_paint("p"), make_paint("p")};
    delta.images = {make_image("i", 1)};
    const fragment_descriptor fragment = make_fragment("a", 1, {1});
    const store_snapshot before = store_snapshot::of(store);
    // validate_bind reports revision 0 and bind_owner reports 1, with the other three counters the
    // same. The unchanged snapshot shows that validation wrote nothing.
    expect_result(store.validate_bind(fragment, delta, 0), true, 0, 2, 1, 0, "ok");
    EXPECT_EQ(store_snapshot::of(store), before);
    expect_result(store.bind_owner(fragment, delta, 0), true, 1, 2, 1, 0, "ok");
    EXPECT_EQ(store.get_revision(), 1);
    // One validate_bind and one bind_owner leave the validation count at 2.
    EXPECT_EQ(store.get_validation_count(), 2);

    const store_snapshot bound = store_snapshot::of(store);
    // Validating an update of the bound owner with the same delta reports the still-current
    // revision 1 and counters that differ from the bind's. It leaves the store as it was.
    expect_result(store.validate_update(make_fragment("a", 2, {1}), delta, 1), true, 1, 0, 3, 1, "ok");
    EXPECT_EQ(store_snapshot::of(store), bound);
}

TEST(SingleAdmission, BindAndUpdateNeedTheRightOwnerState) {
    retained_resource_store store(test_surface);
    ASSERT_TRUE(store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 0).ok);
    expect_refused(store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 1), 1,
                   "retained resource owner a is already bound");
    // With a bound and revision 0 passed, the stale-revision message wins over "already bound".
    expect_refused(store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 0), 1,
                   "retained resource store stale revision: expected 0, current 1");
    // Both update paths need an owner that has been bound once, and b never was, whether the call
    // commits or only validates.
    expect_refused(store.update_owner(make_fragment("b", 1, {5}), make_delta(), 1), 1,
                   "retained resource owner b requires an initial binding");
    expect_refused(store.validate_update(make_fragment("b", 1, {5}), make_delta(), 1), 1,
                   "retained resource owner b requires an initial binding");
}

TEST(SingleAdmission, RefusalCarriesZeroCountersAndChangesNothing) {
    retained_resource_store store(test_surface);
    resource_delta delta = make_delta();
    paint_descriptor other = make_paint("p");
    other.red = 0;
    // Paint p appears twice with different red values, so the delta itself holds two different
    // records under one id. It is refused before anything is stored, and the refusal reports
    // revision 0.
    delta.paints = {make_paint("p"), make_paint("q"), other};
    const store_snapshot before = store_snapshot::of(store);
    expect_refused(store.bind_owner(make_fragment("a", 1, {1}), delta, 0), 0,
                   "retained paint identity collision for p");
    EXPECT_EQ(store_snapshot::of(store), before);
}

// +1 per committed admission; nothing for validation, preparation or a refusal; +1 for the close of a
// store that was not closed.
TEST(SingleAdmission, RevisionDiscipline) {
    retained_resource_store store(test_surface);
    struct step {
        std::string what;
        std::function<bool()> run;
        int32_t revision;
    };
    // Each step's revision is what the store must report after it. The refused step resubmits
    // generation 1, which a already holds because validate and prepare committed nothing. It
    // leaves the revision at 1.
    const std::vector<step> steps = {
        {"bind", [&] { return store.bind_owner(make_fragment("a", 1, {1}), make_delta(), 0).ok; }, 1},
        {"validate", [&] { return store.validate_update(make_fragment("a", 2, {1}), make_delta(), 1).ok; },
         1},
        {"prepare",
         [&] { return store.prepare_update(make_fragment("a", 2, {1}), make_delta(), 1)->is_ok(); }, 1},
        {"refused", [&] { return !store.update_owner(make_fragment("a", 1, {1}), make_delta(), 1).ok; }, 1},
        {"update", [&] { return store.update_owner(make_fragment("a", 2, {1}), make_delta(), 1).ok; }, 2},
        {"second bind", [&] { return store.bind_owner(make_fragment("b", 1, {2}), make_delta(), 2).ok; }, 3},
        {"close", [&] { return store.close(); }, 4},
        {"close again", [&] { return store.close(); }, 4},
        {"closed", [&] { return !store.bind_owner(make_fragment("c", 1, {3}), make_delta(), 4).ok; }, 4},
    };
    // The steps share one store and run in order, so each expected revision depends on every step
    // before it.
    for (const step& s : steps) {
        EXPECT_TRUE(s.run()) << s.what;
        EXPECT_EQ(store.get_revision(), s.revision) << s.what;
    }
    // Only bind, update and the second bind are admissions. Close returns true both times but
    // moves the revision only once, and it is not counted here.
    EXPECT_EQ(store.get_admission_count(), 3);
}

} // namespace
} // namespace vuro

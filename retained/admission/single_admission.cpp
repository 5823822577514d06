// The single-step owner operations: bind and update commit a passed preflight at once; the validate
// forms report the same checks and change nothing, not even the index probe total.

#include "retained/admission/admission_checks.h"
#include "retained/store/retained_resource_store.h"

#include <utility>

namespace vuro {

namespace {

operation_result refused(int32_t revision, const preflight_result& pf) {
    return operation_result::construct(false, revision, 0, 0, 0, pf.message);
}

operation_result stale(int32_t expected_revision, int32_t revision) {
    return operation_result::construct(false, revision, 0, 0, 0, stale_revision(expected_revision, revision));
}

// A validate's answer: the preflight's refusal; a stale refusal when the revision moved while it ran
// (current false), as bind_owner and update_owner give; or the counts of the checks that passed.
operation_result validation_answer(const preflight_result& pf, int32_t expected_revision, int32_t revision,
                                   bool current) {
    if (!pf.ok) {
        return refused(revision, pf);
    }
    if (!current) {
        return stale(expected_revision, revision);
    }
    return operation_result::construct(true, revision, pf.validations, pf.explicit_comparisons,
                                       pf.payload_comparisons, "ok");
}

} // namespace

// A derived store's operations run by the preflight may have committed an admission or closed the store
// meanwhile; a result checked against the tables before that is stale, as a prepared handle would be.
operation_result retained_resource_store::commit_single_admission(const preflight_result& pf,
                                                                  int32_t expected_revision,
                                                                  admission_kind kind) {
    if (!pf.ok) {
        return refused(revision, pf);
    }
    if (!revision_is_current(expected_revision)) {
        return stale(expected_revision, revision);
    }
    return commit_admission(pf, kind);
}

operation_result retained_resource_store::bind_owner(fragment_descriptor fragment, resource_delta delta,
                                                     int32_t expected_revision) {
    const preflight_result pf =
        preflight_single_admission(std::move(fragment), std::move(delta), expected_revision, admission_bind);
    return commit_single_admission(pf, expected_revision, admission_bind);
}

operation_result retained_resource_store::validate_bind(fragment_descriptor fragment, resource_delta delta,
                                                        int32_t expected_revision) {
    const preflight_result pf =
        preflight_single_admission(std::move(fragment), std::move(delta), expected_revision, admission_bind);
    return validation_answer(pf, expected_revision, revision, revision_is_current(expected_revision));
}

operation_result retained_resource_store::update_owner(fragment_descriptor fragment, resource_delta delta,
                                                       int32_t expected_revision) {
    const preflight_result pf = preflight_single_admission(std::move(fragment), std::move(delta),
                                                           expected_revision, admission_update);
    return commit_single_admission(pf, expected_revision, admission_update);
}

operation_result retained_resource_store::validate_update(fragment_descriptor fragment, resource_delta delta,
                                                          int32_t expected_revision) {
    const preflight_result pf = preflight_single_admission(std::move(fragment), std::move(delta),
                                                           expected_revision, admission_update);
    return validation_answer(pf, expected_revision, revision, revision_is_current(expected_revision));
}

} // namespace vuro

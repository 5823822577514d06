// The single-step owner operations: bind and update commit a passed preflight at once; the validate
// forms report the same checks and change nothing, not even the index probe total.

#include "retained/store/retained_resource_store.h"

#include <utility>

namespace vuro {

namespace {

operation_result refused(int32_t revision, const preflight_result& pf) {
    return operation_result::construct(false, revision, 0, 0, 0, pf.message);
}

} // namespace

operation_result retained_resource_store::bind_owner(fragment_descriptor fragment, resource_delta delta,
                                                     int32_t expected_revision) {
    const preflight_result pf =
        preflight_single_admission(std::move(fragment), std::move(delta), expected_revision, admission_bind);
    return pf.ok ? commit_admission(pf, admission_bind) : refused(revision, pf);
}

operation_result retained_resource_store::validate_bind(fragment_descriptor fragment, resource_delta delta,
                                                        int32_t expected_revision) {
    const preflight_result pf =
        preflight_single_admission(std::move(fragment), std::move(delta), expected_revision, admission_bind);
    if (!pf.ok) {
        return refused(revision, pf);
    }
    return operation_result::construct(true, revision, pf.validations, pf.explicit_comparisons,
                                       pf.payload_comparisons, "ok");
}

operation_result retained_resource_store::update_owner(fragment_descriptor fragment, resource_delta delta,
                                                       int32_t expected_revision) {
    const preflight_result pf = preflight_single_admission(std::move(fragment), std::move(delta),
                                                           expected_revision, admission_update);
    return pf.ok ? commit_admission(pf, admission_update) : refused(revision, pf);
}

operation_result retained_resource_store::validate_update(fragment_descriptor fragment, resource_delta delta,
                                                          int32_t expected_revision) {
    const preflight_result pf = preflight_single_admission(std::move(fragment), std::move(delta),
                                                           expected_revision, admission_update);
    if (!pf.ok) {
        return refused(revision, pf);
    }
    return operation_result::construct(true, revision, pf.validations, pf.explicit_comparisons,
                                       pf.payload_comparisons, "ok");
}

} // namespace vuro

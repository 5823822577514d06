// Owner admission in two steps: prepare (the whole preflight, nothing written) and commit later with
// the same inputs, refused unless the handle still fits this store as it is now.

#include "retained/admission/prepared_admission.h"
#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"

#include <memory>
#include <string>
#include <utility>

namespace vuro {

std::shared_ptr<prepared_admission> retained_resource_store::prepare_bind(fragment_descriptor fragment,
                                                                          resource_delta delta,
                                                                          int32_t expected_revision) {
    const preflight_result pf =
        preflight_single_admission(fragment, delta, expected_revision, admission_bind);
    return std::make_shared<prepared_admission>(token, pf, fragment, delta, expected_revision,
                                                admission_bind);
}

std::shared_ptr<prepared_admission> retained_resource_store::prepare_update(fragment_descriptor fragment,
                                                                            resource_delta delta,
                                                                            int32_t expected_revision) {
    const preflight_result pf =
        preflight_single_admission(fragment, delta, expected_revision, admission_update);
    return std::make_shared<prepared_admission>(token, pf, fragment, delta, expected_revision,
                                                admission_update);
}

// The refusals in the order the handle is asked; a missing handle is refused before anything else.
operation_result
retained_resource_store::commit_prepared_admission(std::shared_ptr<prepared_admission> handle,
                                                   fragment_descriptor fragment, resource_delta delta,
                                                   admission_kind kind) {
    const auto refuse = [this](std::string message) {
        return operation_result::construct(false, revision, 0, 0, 0, std::move(message));
    };
    if (handle == nullptr) {
        return refuse("retained resource prepared admission is missing");
    }
    if (!handle->belongs_to_store(token)) {
        return refuse("retained resource prepared admission belongs to another store");
    }
    if (handle->is_consumed()) {
        return refuse("retained resource prepared admission was already consumed");
    }
    if (handle->get_kind() != kind) {
        return refuse("retained resource prepared admission kind does not match commit");
    }
    if (!handle->is_ok()) {
        return refuse(handle->get_message());
    }
    const int32_t expected_revision = handle->get_expected_revision();
    // The message reads the handle's expected revision anew.
    const auto stale = [&] {
        return refuse(
            format_placeholders("retained resource prepared admission is stale: expected {0}, current {1}",
                                {std::to_string(handle->get_expected_revision()), std::to_string(revision)}));
    };
    if (!revision_is_current(expected_revision)) {
        return stale();
    }
    if (!handle->matches_inputs(fragment, delta)) {
        return refuse("retained resource prepared admission inputs were changed");
    }
    preflight_result pf = handle->rebuild_preflight_result(fragment, delta);
    // A derived handle's operations may have run admissions or a close of their own.
    if (!revision_is_current(expected_revision)) {
        return stale();
    }
    // Once handed to the commit step the handle is used up, whatever that step answers.
    operation_result result = commit_admission(pf, kind);
    handle->mark_consumed();
    return result;
}

operation_result retained_resource_store::commit_prepared_bind(std::shared_ptr<prepared_admission> handle,
                                                               fragment_descriptor fragment,
                                                               resource_delta delta) {
    return commit_prepared_admission(std::move(handle), std::move(fragment), std::move(delta),
                                     admission_bind);
}

operation_result retained_resource_store::commit_prepared_update(std::shared_ptr<prepared_admission> handle,
                                                                 fragment_descriptor fragment,
                                                                 resource_delta delta) {
    return commit_prepared_admission(std::move(handle), std::move(fragment), std::move(delta),
                                     admission_update);
}

} // namespace vuro

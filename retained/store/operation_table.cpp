// The store's destructor, which is the key function of its table of virtual operations, and the
// owner-admission operations of that table. Until owner admission is built the latter refuse: a row
// of -1, a result that is not ok and names the operation, no handle, or no change at all. They live
// apart from the rest of the store so that they can be replaced as a whole, destructor included: the
// library that builds them then also holds the table, and this library never refers to it.

#include "retained/store/retained_resource_store.h"

#include "foundation/format.h"

#include <utility>

namespace vuro {

namespace {

// Puts the operation's name in place of {0}, so "bind_owner" yields "retained resource store
// bind_owner is not available yet"; every refusal below that carries a message is built here.
std::string unavailable(const char* operation) {
    return format_placeholders("retained resource store {0} is not available yet", {operation});
}

} // namespace

// Defining the destructor here, out of line, is what makes this translation unit the one that
// emits the class's table of virtual operations.
retained_resource_store::~retained_resource_store() = default;

// Answers -1, the unified_row for "none", without reading pf or st: pf gets no message and no
// lookup probe, so pf alone cannot tell this answer from an id that is known nowhere.
unified_row retained_resource_store::resolve_paint_reference(preflight_result&, staging_tables&,
                                                             std::string) {
    return -1;
}

// The generation is ignored as well: every id and generation pair resolves to -1.
unified_row retained_resource_store::resolve_image_reference(preflight_result&, staging_tables&, std::string,
                                                             int32_t) {
    return -1;
}

unified_row retained_resource_store::resolve_glyph_reference(preflight_result&, staging_tables&,
                                                             std::string) {
    return -1;
}

unified_row retained_resource_store::resolve_clip_reference(preflight_result&, staging_tables&, std::string) {
    return -1;
}

unified_row retained_resource_store::resolve_transform_reference(preflight_result&, staging_tables&,
                                                                 std::string) {
    return -1;
}

// Builds a fresh result from the owner id, moved out of the fragment this call owns by value, and
// the fragment's generation; the delta, expected revision and kind are never read, so no revision
// is compared with the store's.
preflight_result retained_resource_store::preflight_single_admission(fragment_descriptor fragment,
                                                                     resource_delta, int32_t,
                                                                     admission_kind) {
    preflight_result result = preflight_result::construct(std::move(fragment.ownerId), fragment.generation);
    result.message = unavailable("preflight_single_admission");
    return result;
}

// Same answer as preflight_single_admission; st is left exactly as the caller passed it, with
// whatever earlier items staged.
preflight_result retained_resource_store::preflight_owner(fragment_descriptor fragment, resource_delta,
                                                          int32_t, admission_kind, staging_tables&) {
    preflight_result result = preflight_result::construct(std::move(fragment.ownerId), fragment.generation);
    result.message = unavailable("preflight_owner");
    return result;
}

// Does nothing, so st gains no rows and no resource keys from pf.
void retained_resource_store::stage_admission(const preflight_result&, staging_tables&) {}

// A null handle; the commit operations below never inspect their handle, so passing this one on
// gets the same refusal as any other.
std::shared_ptr<prepared_candidate_batch>
retained_resource_store::prepare_candidate_batch(const std::vector<fragment_descriptor>&,
                                                 const std::vector<resource_delta>&, int32_t) {
    return nullptr;
}

// pf is taken by value and dropped; the tables, counters and revision stay as they were.
void retained_resource_store::apply_admission(preflight_result, admission_kind) {}

// The result reports the revision as it stands, since advance_revision is never called, together
// with zero counts.
operation_result retained_resource_store::commit_admission(const preflight_result&, admission_kind) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("commit_admission"));
}

// Answers at once without a preflight or check_admission_allowed, so a closed or invalid store
// gets this same message rather than a state refusal.
operation_result retained_resource_store::bind_owner(fragment_descriptor, resource_delta, int32_t) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("bind_owner"));
}

std::shared_ptr<prepared_admission> retained_resource_store::prepare_bind(fragment_descriptor, resource_delta,
                                                                          int32_t) {
    return nullptr;
}

operation_result retained_resource_store::validate_bind(fragment_descriptor, resource_delta, int32_t) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("validate_bind"));
}

operation_result retained_resource_store::update_owner(fragment_descriptor, resource_delta, int32_t) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("update_owner"));
}

std::shared_ptr<prepared_admission> retained_resource_store::prepare_update(fragment_descriptor,
                                                                            resource_delta, int32_t) {
    return nullptr;
}

// The handle is held only for the length of the call and then released; fragment and delta are not
// read.
operation_result retained_resource_store::commit_prepared_admission(std::shared_ptr<prepared_admission>,
                                                                    fragment_descriptor, resource_delta,
                                                                    admission_kind) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("commit_prepared_admission"));
}

operation_result retained_resource_store::commit_prepared_bind(std::shared_ptr<prepared_admission>,
                                                               fragment_descriptor, resource_delta) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("commit_prepared_bind"));
}

operation_result retained_resource_store::commit_prepared_update(std::shared_ptr<prepared_admission>,
                                                                 fragment_descriptor, resource_delta) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("commit_prepared_update"));
}

operation_result retained_resource_store::commit_candidate_batch(std::shared_ptr<prepared_candidate_batch>,
                                                                 std::vector<fragment_descriptor>,
                                                                 std::vector<resource_delta>) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("commit_candidate_batch"));
}

operation_result retained_resource_store::validate_update(fragment_descriptor, resource_delta, int32_t) {
    return operation_result::construct(false, revision, 0, 0, 0, unavailable("validate_update"));
}

} // namespace vuro

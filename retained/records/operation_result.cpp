/*
 * Builds an operation_result by copying each given value into a default-constructed result and
 * moving the message in, so that a caller can fill all six fields in one expression.
 */
#include "retained/records/operation_result.h"

#include <utility>

namespace vuro {

operation_result operation_result::construct(bool ok, int32_t revision, int32_t validations,
                                             int32_t explicit_comparisons, int32_t payload_comparisons,
                                             std::string message) {
    operation_result result;
    result.ok = ok;
    result.revision = revision;
    result.validations = validations;
    result.explicit_comparisons = explicit_comparisons;
    result.payload_comparisons = payload_comparisons;
    // The message is taken by value and moved, so a caller passing a temporary string does not
    // copy it.
    result.message = std::move(message);
    return result;
}

} // namespace vuro

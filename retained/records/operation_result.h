#pragma once

#include <cstdint>
#include <string>

namespace vuro {

// What the store's bind, update, validate and commit operations return instead of throwing.
struct operation_result {
    bool ok = false;
    int32_t revision = 0;
    int32_t validations = 0;
    int32_t explicit_comparisons = 0;
    int32_t payload_comparisons = 0;
    std::string message;

    // Keeps the six values exactly as given.
    static operation_result construct(bool ok, int32_t revision, int32_t validations,
                                      int32_t explicit_comparisons, int32_t payload_comparisons,
                                      std::string message);
};

} // namespace vuro

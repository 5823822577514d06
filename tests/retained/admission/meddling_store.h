#pragma once

#include "tests/retained/admission/admission_test_support.h"

#include <functional>
#include <string>
#include <utility>

namespace vuro {

// A derived store that runs an operation of its own once, right after the key it waits for is
// registered: inside a push, or inside a bind that is writing its owner and command rows.
class meddling_store : public retained_resource_store {
  public:
    meddling_store() : retained_resource_store(test_surface) {}

    std::string awaited_key;
    std::function<std::string(meddling_store&)> meddle;
    std::string seen; // what the operation answered

    void register_index_key(const std::string& key, int32_t row) override {
        retained_resource_store::register_index_key(key, row);
        if (meddle && key == awaited_key) {
            const std::function<std::string(meddling_store&)> once = std::move(meddle);
            meddle = nullptr;
            seen = once(*this);
        }
    }
};

} // namespace vuro

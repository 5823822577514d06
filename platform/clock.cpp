/*
 * Answers the layer's milliseconds: a time a test fixed in the overrides wins, otherwise the
 * steady clock's count since its epoch.
 */
#include "platform/detail/clock.h"

#include "platform/detail/state.h"

#include <chrono>

namespace vuro::platform::detail {

int64_t clock_milliseconds() {
    if (const std::optional<int64_t>& fixed = state().overrides.clock_milliseconds) {
        return *fixed;
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace vuro::platform::detail

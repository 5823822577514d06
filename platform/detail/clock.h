#pragma once

// The layer's monotonic clock. Internal to platform/; the test interface can stop it at a chosen time.

#include <cstdint>

namespace vuro::platform::detail {

// Milliseconds of the system's monotonic clock, or the time a test set.
int64_t clock_milliseconds();

} // namespace vuro::platform::detail

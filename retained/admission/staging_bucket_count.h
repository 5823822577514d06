#pragma once

#include <cstdint>

namespace vuro {

// The bucket count of a candidate batch's three staging indexes, chosen once from the batch's own
// figures: the smallest power of two from 64 to 8192 that is at least items + commands + 2 x delta
// entries, or 8192.
int32_t staging_bucket_count(int64_t items, int64_t commands, int64_t entries);

} // namespace vuro

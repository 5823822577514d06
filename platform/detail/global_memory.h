#pragma once

// The layer's global memory blocks, for the clipboard and the test interface; internal to platform/.

#include "platform/global_memory.h"

namespace vuro::platform::detail {

size_t live_global_memory_blocks();
bool is_global_memory(HGLOBAL memory);
// Frees a block whoever holds it (GlobalFree refuses the clipboard's); false when it is not a live block.
bool free_global_memory(HGLOBAL memory);

} // namespace vuro::platform::detail

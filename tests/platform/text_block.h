#pragma once

// Clipboard text as applications hand it over: a movable global memory block holding UTF-16 text and its
// terminator.

#include "platform/global_memory.h"

#include <algorithm>
#include <string_view>

namespace vuro::testing {

inline platform::HGLOBAL text_block(std::u16string_view text) {
    const platform::HGLOBAL memory =
        platform::GlobalAlloc(platform::GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    auto* units = static_cast<char16_t*>(platform::GlobalLock(memory));
    std::copy(text.begin(), text.end(), units);
    units[text.size()] = u'\0';
    platform::GlobalUnlock(memory);
    return memory;
}

} // namespace vuro::testing

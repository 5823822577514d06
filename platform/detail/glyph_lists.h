#pragma once

// The glyph display lists made by wglUseFontBitmapsA, remembered per context so that glCallLists over
// them can draw the glyphs directly; internal to platform/.

#include "platform/detail/state.h"

#include <cstdint>
#include <vector>

namespace vuro::platform::detail {

// Records that the lists list_base, list_base + 1, ... of the current context now hold these glyphs.
void remember_glyph_lists(uint32_t list_base, std::vector<glyph_bitmap> glyphs);

// Pushes the client pixel store and sets the layout glyph bits are kept in: rows padded to whole bytes,
// most significant bit first, no skips. The caller pops it with glPopClientAttrib.
void push_glyph_unpack_state();

} // namespace vuro::platform::detail

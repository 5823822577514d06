#pragma once

// The glyph display lists made by wglUseFontBitmapsA, remembered per context so that glCallLists over
// them can draw the glyphs directly; internal to platform/.

#include "platform/detail/state.h"
#include "platform/gl_state.h"

#include <cstdint>
#include <vector>

namespace vuro::platform::detail {

// Records that the lists list_base, list_base + 1, ... of the current context now hold these glyphs.
void remember_glyph_lists(uint32_t list_base, std::vector<glyph_bitmap> glyphs);

// The layout glyph bits are kept in, set while the guard lives: rows padded to whole bytes, most
// significant bit first, no skips. The program's pixel store comes back after.
class glyph_unpack_state {
  public:
    glyph_unpack_state();

  private:
    saved_pixel_store saved_;
};

} // namespace vuro::platform::detail

#pragma once

// Font resolution shared by the GDI object code; internal to platform/.

#include "platform/detail/state.h"

namespace vuro::platform::detail {

// Resolves the font of a font object through fontconfig and FreeType when that was not done yet;
// false when no face could be opened.
bool resolve_font(gdi_object& font);

} // namespace vuro::platform::detail

#pragma once

// Modules a test made loadable by name (test_modules.cpp); internal to platform/.

#include "platform/win32_types.h"

#include <string_view>

namespace vuro::platform::detail {

// Counts a LoadLibraryA request for the (normalised) name.
void note_library_request(std::string_view name);
// Whether a test provides a module of that (normalised) name, and its entry point of that name (null
// when it has none).
bool test_module_provided(std::string_view name);
FARPROC test_module_export(std::string_view module_name, std::string_view entry_point);

} // namespace vuro::platform::detail

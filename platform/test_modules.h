#pragma once

// The test interface's modules, for tests only: a library that does not exist here can be made loadable
// by name with entry points of the test's making, so that code that loads it can be driven.

#include "platform/win32_types.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vuro::platform::test {

// LoadLibraryA loads a module of that name from now on (names compare as LoadLibraryA compares them:
// without regard to ASCII case, ".dll" implied); GetProcAddress finds exactly the given entry points.
void provide_module(std::string_view name, std::vector<std::pair<std::string, FARPROC>> entry_points);
// LoadLibraryA requests for that name since the process started, whether the library loaded or not (a
// request failed through fail_call("LoadLibraryA") is not counted).
int library_requests(std::string_view name);

} // namespace vuro::platform::test

#pragma once

#include <string>

namespace vuro {

// The value of an environment variable as UTF-8, or an empty string whenever it cannot be read exactly:
// an empty name or one with a zero byte or "=", a name or value that is not valid UTF-8 (no surrogates,
// no overlong forms), a name of more than 32767 UTF-16 units or 131068 bytes, a value of more than 32767
// UTF-16 units, an unset or empty variable.
std::string get_environment_utf8(const std::string& name);

} // namespace vuro

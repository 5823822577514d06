#include "canvas/uia_bridge.h"

namespace vuro {

using namespace platform;

// No slot is ever active, so every request goes to the default window procedure.
std::optional<LRESULT> answer_object_request(const window_record*, HWND, WPARAM, LPARAM) {
    return std::nullopt;
}

void reset_uia_slot(int32_t) {}

} // namespace vuro

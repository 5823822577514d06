#pragma once

// The accessibility bridge of the window procedure.

#include "canvas/window_registry.h"
#include "platform/win32_types.h"

#include <optional>

namespace vuro {

// WM_GETOBJECT: the provider's answer, or nullopt when the default window procedure answers.
std::optional<platform::LRESULT> answer_object_request(const window_record* record, platform::HWND window,
                                                       platform::WPARAM wparam, platform::LPARAM lparam);
// Resets the slot and the nodes of a destroyed window (ids 1..16).
void reset_uia_slot(int32_t window_id);

} // namespace vuro

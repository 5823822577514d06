#include "canvas/uia_bridge.h"

#include "platform/kernel32.h"

#include <cstdlib>

namespace vuro {

using namespace platform;

namespace {

constexpr const char* core_library = "UIAutomationCore.dll";
constexpr const char* automation_library = "OleAut32.dll";

template <class Function> void resolve(HMODULE module, const char* name, Function& target) {
    target = reinterpret_cast<Function>(GetProcAddress(module, name));
}

// Once per process; a missing library or entry point stays null and is not looked for again.
void load_uia_libraries(uia_bridge_state& bridge) {
    if (bridge.libraries_loaded != 0) {
        return;
    }
    bridge.libraries_loaded = 1;
    bridge.core_module = LoadLibraryA(core_library);
    bridge.automation_module = LoadLibraryA(automation_library);
    uia_entry_points& entry = bridge.entry_points;
    if (const HMODULE core = bridge.core_module) {
        resolve(core, "UiaReturnRawElementProvider", entry.return_raw_element_provider);
        resolve(core, "UiaHostProviderFromHwnd", entry.host_provider_from_hwnd);
        resolve(core, "UiaRaiseAutomationEvent", entry.raise_automation_event);
        resolve(core, "UiaRaiseAutomationPropertyChangedEvent", entry.raise_property_changed_event);
        resolve(core, "UiaRaiseStructureChangedEvent", entry.raise_structure_changed_event);
    }
    if (const HMODULE automation = bridge.automation_module) {
        resolve(automation, "SysAllocString", entry.sys_alloc_string);
        resolve(automation, "SysFreeString", entry.sys_free_string);
        resolve(automation, "SafeArrayCreateVector", entry.safe_array_create_vector);
        resolve(automation, "SafeArrayAccessData", entry.safe_array_access_data);
        resolve(automation, "SafeArrayUnaccessData", entry.safe_array_unaccess_data);
    }
}

bool is_bridge_window_id(int32_t id) {
    return id >= 1 && id <= int32_t(uia_window_slot_count);
}

void free_texts(uia_node& node) {
    for (std::u16string& text : node.texts) {
        std::u16string().swap(text);
    }
}

} // namespace

uia_bridge_state& get_uia_bridge_state() {
    // The state itself outlives every exit-time destructor that might still reach it; its strings are
    // freed by destroy_uia_bridge_state.
    static uia_bridge_state* const bridge = [] {
        auto* created = new uia_bridge_state();
        std::atexit(destroy_uia_bridge_state);
        return created;
    }();
    return *bridge;
}

void destroy_uia_bridge_state() {
    uia_bridge_state& bridge = get_uia_bridge_state();
    std::string().swap(bridge.text);
    for (auto node = bridge.nodes.rbegin(); node != bridge.nodes.rend(); ++node) {
        free_texts(*node);
    }
    for (auto slot = bridge.window_slots.rbegin(); slot != bridge.window_slots.rend(); ++slot) {
        free_texts(*slot);
    }
}

std::optional<LRESULT> answer_object_request(const window_record* record, HWND window, WPARAM wparam,
                                             LPARAM lparam) {
    uia_bridge_state& bridge = get_uia_bridge_state();
    ++bridge.object_requests;
    const int32_t id = record != nullptr ? record->id : 0;
    if (!is_bridge_window_id(id)) {
        return std::nullopt;
    }
    uia_node& slot = bridge.window_slots[size_t(id - 1)];
    if (slot.active == 0 || slot.window != window) {
        return std::nullopt;
    }
    bridge.provider_requested = 1;
    load_uia_libraries(bridge);
    if (bridge.entry_points.return_raw_element_provider == nullptr) {
        return std::nullopt;
    }
    const LRESULT result = bridge.entry_points.return_raw_element_provider(window, wparam, lparam, &slot);
    bridge.last_provider_result = result;
    return result;
}

void reset_uia_slot(int32_t window_id) {
    if (!is_bridge_window_id(window_id)) {
        return;
    }
    uia_bridge_state& bridge = get_uia_bridge_state();
    const size_t index = size_t(window_id - 1);
    uia_node& slot = bridge.window_slots[index];
    slot.active = 0;
    slot.second_flag = 0;
    slot.cleared_words = {};
    slot.texts[0].clear();
    slot.texts[1].clear();
    bridge.window_words[index] = 0;
    bridge.window_counts[index] = 0;
    for (uia_node& node : bridge.nodes) {
        if (node.window_id == window_id) {
            node.active = 0;
            node.second_flag = 0;
        }
    }
    bridge.slot_reset_word = 0;
}

} // namespace vuro

#pragma once

// The accessibility bridge of the window procedure: one slot per window id (1..16) and a pool of
// accessible nodes, answering object requests through the UI Automation library (loaded by name on first
// need) while a slot is active and bound to its window. Nothing in this runtime activates a slot, so every
// request goes to the default window procedure.

#include "canvas/window_registry.h"
#include "platform/win32_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vuro {

// The published UI Automation control type id of a window.
constexpr int32_t uia_window_control_type = 50032;
constexpr size_t uia_window_slot_count = 16;
constexpr size_t uia_node_count = 256;

struct uia_node {
    uint64_t first_word = 0;
    int32_t second_word = 1;
    int32_t window_id = 0; // the window the node belongs to
    platform::HWND window = nullptr;
    std::array<uint64_t, 2> cleared_words{};
    int32_t control_type = uia_window_control_type;
    uint8_t first_flag = 1;
    uint8_t active = 0;      // the slot or node is live
    uint8_t second_flag = 0; // cleared with active
    uint8_t fourth_flag = 1;
    int32_t third_word = 1;
    std::array<std::u16string, 4> texts;
};

// A VARIANT as the property-change event takes it by value.
struct uia_variant {
    uint16_t type = 0;
    std::array<uint16_t, 3> reserved{};
    std::array<uint64_t, 2> value{};
};

// The entry points, resolved by name and never called except the first.
struct uia_entry_points {
    platform::LRESULT (*return_raw_element_provider)(platform::HWND, platform::WPARAM, platform::LPARAM,
                                                     void*) = nullptr;
    platform::HRESULT (*host_provider_from_hwnd)(platform::HWND, void**) = nullptr;
    char16_t* (*sys_alloc_string)(const char16_t*) = nullptr;
    void (*sys_free_string)(char16_t*) = nullptr;
    void* (*safe_array_create_vector)(uint16_t, int32_t, uint32_t) = nullptr;
    platform::HRESULT (*safe_array_access_data)(void*, void**) = nullptr;
    platform::HRESULT (*safe_array_unaccess_data)(void*) = nullptr;
    platform::HRESULT (*raise_automation_event)(void*, int32_t) = nullptr;
    platform::HRESULT (*raise_property_changed_event)(void*, int32_t, uia_variant, uia_variant) = nullptr;
    platform::HRESULT (*raise_structure_changed_event)(void*, int32_t, int32_t*, int32_t) = nullptr;
};

struct uia_bridge_state {
    uint8_t libraries_loaded = 0; // set before the first load attempt; loads happen at most once
    platform::HMODULE core_module = nullptr;
    platform::HMODULE automation_module = nullptr;
    uia_entry_points entry_points;
    std::array<uia_node, uia_window_slot_count> window_slots; // slot i belongs to window id i + 1
    std::array<uia_node, uia_node_count> nodes;
    std::array<uint64_t, uia_window_slot_count> window_words{}; // by window id - 1
    std::array<int32_t, uia_window_slot_count> window_counts{}; // by window id - 1
    uint64_t slot_reset_word = 0;
    uint64_t object_requests = 0;
    int64_t last_provider_result = 0;
    int64_t provider_requested = 0;
    std::string text; // nothing in this runtime writes it
};

// The process-wide bridge state, created on first use; destroy_uia_bridge_state runs at exit.
uia_bridge_state& get_uia_bridge_state();
// Frees the string, then the texts of every node and of every slot, each last to first.
void destroy_uia_bridge_state();

// WM_GETOBJECT (record null for a window without one): the provider's answer, or nullopt when the default
// window procedure answers.
std::optional<platform::LRESULT> answer_object_request(const window_record* record, platform::HWND window,
                                                       platform::WPARAM wparam, platform::LPARAM lparam);
// Resets the slot and the nodes of a destroyed window (ids 1..16; any other id changes nothing).
void reset_uia_slot(int32_t window_id);

} // namespace vuro

#pragma once

// The window canvas runtime's process-wide state: the registry of windows with one window_record each,
// the primary and active window ids, the global event sequence and the pointer-lock state.

#include "platform/win32_types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vuro {

// One bitmap font of a window: 96 display lists for the characters 32..127.
struct font_slot {
    uint32_t list_base = 0; // 0 = none
    platform::HFONT font = nullptr;
};

// The font slots in order: 12, 13, 15, 20 and 28 pixels, each regular then bold.
constexpr size_t font_slot_count = 10;

struct keyed_texture_entry {
    std::string key;
    std::string variant;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t texture = 0;
};

struct named_texture_entry {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t texture = 0;
};

template <class Entry> struct texture_cache {
    std::vector<Entry> entries;
    uint64_t hits = 0;
    uint64_t misses = 0;
};

struct spare_texture_slot {
    uint32_t texture = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t format = 0;
    uint8_t flags = 0;
    std::array<uint8_t, 64> metadata{};
};

using blend_func_separate_proc = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);

struct window_record {
    // Handles and surface.
    int32_t id = 0;
    platform::HWND window = nullptr;
    platform::HDC device_context = nullptr;
    platform::HGLRC gl_context = nullptr;
    bool srgb_capable_format = false;
    bool srgb_framebuffer = false;
    bool translucent = false;
    blend_func_separate_proc blend_func_separate = nullptr;

    // Layered capture.
    platform::HDC capture_dc = nullptr;
    platform::HBITMAP capture_bitmap = nullptr;
    platform::HGDIOBJ capture_previous_bitmap = nullptr;
    void* capture_bits = nullptr;
    int32_t capture_width = 0;
    int32_t capture_height = 0;
    int64_t capture_bytes = 0;
    uint64_t layered_present_count = 0;
    uint64_t layered_sample_pixel = 0;
    bool layered_presented = false;

    // Fonts.
    std::array<font_slot, font_slot_count> fonts{};

    // Geometry and state flags.
    int32_t client_width = 0;
    int32_t client_height = 0;
    int32_t client_x = 0;
    int32_t client_y = 0;
    bool alive = true;
    bool visible = true;
    bool focused = false;
    bool minimized = false;
    bool close_requested = false;
    int32_t owner_window_id = 0;
    int32_t dpi_percent = 100;
    int32_t monitor_ordinal = 1;

    // Last event and input state.
    int64_t last_event_sequence = 0;
    int64_t event_kind = 0;
    int64_t event_serial = 0;
    int64_t event_code = 0;
    int64_t event_detail = 0;
    int64_t event_modifiers = 0;
    int64_t event_repeat = 0;
    int64_t input_sequence = 0;
    std::array<int64_t, 3> key_event_words{};
    int64_t pointer_id = 0;
    int64_t pointer_type = 0;
    int64_t pointer_buttons = 0;
    int64_t pointer_pressure = 0;
    int64_t pointer_reserved = 0;
    int64_t pointer_wheel = 0;
    int64_t pointer_client_x = 0;
    int64_t pointer_client_y = 0;
    int64_t pointer_x = 0;
    int64_t pointer_y = 0;
    int64_t pointer_captured = 0;
    int64_t pointer_capture_lost = 0;
    int64_t pointer_cancelled = 0;
    int64_t press_sequence = 0;
    int64_t press_id = 0;
    int64_t press_type = 0;
    int64_t press_pressure = 0;
    int64_t press_client_x = 0;
    int64_t press_client_y = 0;
    int64_t press_x = 0;
    int64_t press_y = 0;
    int64_t press_captured = 0;
    uint64_t touch_count = 0;
    std::string dropped_path;
    int64_t modifier_mask = 0;
    std::array<uint8_t, 256> key_press_counts{};
    std::string text_input;
    uint64_t text_input_revision = 0;
    uint16_t pending_high_surrogate = 0;
    std::string composition;
    uint64_t composition_revision = 0;
    bool composing = false;
    int32_t caret_x = -1;
    int32_t caret_y = -1;
    int32_t caret_height = 0;

    // Custom frame.
    bool caption_buttons = false;
    bool custom_frame = false;
    bool frame_dragging = false;
    uint32_t frame_drag_code = 0;
    platform::POINT drag_start_cursor{};
    platform::RECT drag_start_rect{};

    // Texture caches (nothing in this runtime fills them).
    texture_cache<keyed_texture_entry> keyed_texture_cache;
    texture_cache<named_texture_entry> named_texture_cache;
    spare_texture_slot spare_texture;
};

struct window_runtime_state {
    window_runtime_state();

    // Every window ever opened; records stay registered after CloseWindow with their handles cleared.
    std::unordered_map<int32_t, std::unique_ptr<window_record>> registry;
    std::vector<platform::HMONITOR> monitors;
    int32_t next_window_id = 1;
    int32_t primary_window_id = 0;
    int32_t active_window_id = 0;
    int64_t event_sequence = 1;
    platform::HWND pointer_lock_window = nullptr;
    uint8_t pointer_lock_requested = 0;
    uint8_t cursor_clipped = 0;
    uint8_t raw_mouse_registered = 0;
    uint8_t cursor_visible = 1;
    // x in the low 32 bits, y in the high 32 bits, each a saturating signed sum.
    std::atomic<uint64_t> raw_mouse_delta{0};
    int32_t raw_mouse_reserved = 0;
};

// Live resources of all windows, kept by the code that creates and deletes them.
struct canvas_resource_tallies {
    int64_t layered_dibs = 0;
    int64_t layered_dib_bytes = 0;
    int64_t keyed_textures = 0;
    int64_t named_textures = 0;
    int64_t spare_textures = 0;
};
canvas_resource_tallies& resource_tallies();

// The process-wide state, created on first use; destroy_window_runtime_state runs at exit.
window_runtime_state& get_window_runtime_state();
// Null for an id that was never registered.
window_record* find_window_record(int32_t id);
// The active window when alive, else the primary (which becomes active) when alive, else null.
window_record* find_current_window();
// True when the system's foreground window is the window of an alive record.
bool is_own_window_foreground();
// Hands out the next global sequence number to the record; a kind of 0 keeps the previous event_kind.
void stamp_window_event(window_record& record, int64_t event_kind);
// Frees the monitor list and every record (strings and vectors only: OS handles are CloseWindow's).
void destroy_window_runtime_state();

} // namespace vuro

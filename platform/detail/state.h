#pragma once

// The layer's common state: window objects, the class table, device contexts, GL contexts, GDI objects,
// modules, monitors, the message queue, activation and capture, and the test overrides. Internal to
// platform/.

#include "platform/win32_types.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vuro::platform::detail {

class backend;
struct layered_image;

// A resolved font: the FreeType face at its pixel size (defined in fonts.cpp).
struct font_face;
struct font_face_deleter {
    void operator()(font_face* face) const;
};

// What CreateFontA was asked for.
struct font_request {
    int height = 0;
    int weight = 0;
    std::string face_name;
};

struct window_class {
    std::u16string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    ATOM atom = 0;
};

struct window_object {
    HWND handle = nullptr;
    std::u16string class_name;
    UINT class_style = 0;
    WNDPROC procedure = nullptr;
    HCURSOR class_cursor = nullptr;
    HBRUSH class_background = nullptr;
    std::u16string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;
    POINT client_origin{};         // screen position of the client area's top-left corner
    bool default_position = false; // the window system places the window
    SIZE client_size{};
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool destroying = false;
    bool needs_paint = false;
    int last_show_command = -1;
    HDC own_dc = nullptr;
    int pixel_format = 0;
    bool accepts_files = false;
    bool touch_registered = false;
    ULONG touch_flags = 0;
    bool session_registered = false;
    std::vector<std::pair<DWORD, std::vector<uint8_t>>> dwm_attributes;
    UINT dpi_override = 0;
    int monitor_override = -1;
    // The backend's own window and the pixel format its surface was made for.
    void* backend_window = nullptr;
    int backend_format = 0;
    // What UpdateLayeredWindow last presented (layered_windows.cpp).
    std::shared_ptr<const layered_image> layered;
};

struct device_context {
    HDC handle = nullptr;
    HWND window = nullptr; // null for memory device contexts and the screen
    bool owned_by_window = false;
    bool memory = false;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ brush = nullptr;
};

// What one glyph display list made by wglUseFontBitmapsA holds: the arguments of its single glBitmap,
// the rows bottom-up, each padded to whole bytes.
struct glyph_bitmap {
    int32_t width = 0;
    int32_t height = 0;
    float x_origin = 0.0f;
    float y_origin = 0.0f;
    float x_move = 0.0f;
    float y_move = 0.0f;
    std::vector<uint8_t> bits;
};

struct gl_context {
    HGLRC handle = nullptr;
    int pixel_format = 0;
    void* backend_context = nullptr;
    // The glyph lists of this context that still hold what wglUseFontBitmapsA compiled, by list name.
    std::unordered_map<uint32_t, glyph_bitmap> glyph_lists;
};

enum class gdi_kind { font, brush, bitmap };

struct gdi_object {
    gdi_kind kind = gdi_kind::font;
    bool stock = false;
    font_request requested_font;
    std::unique_ptr<font_face, font_face_deleter> font; // resolved on first use for stock fonts
    COLORREF colour = 0;
    // A DIB section's pixels, 4 bytes each, in the row order its header gave (dib_sections.cpp).
    std::vector<uint32_t> dib_bits;
    SIZE dib_size{};
    bool dib_bottom_up = false;
};

struct module_object {
    std::string name;
    int references = 0;
};

struct queued_message {
    MSG message{};
    LPARAM extra_info = 0;
    // A WM_IME_COMPOSITION of committed text: taking it makes that text the window's result string.
    bool carries_composition_result = false;
    // The window-system event it was made of, or the post itself; the queue is in this order.
    uint64_t event = 0;
};

struct fault {
    bool always = false;
    int successes_before = 0;
};

// What the test interface decided instead of the devices and the window system.
struct test_overrides {
    bool simulated_input = false;
    std::array<bool, 256> keys{};
    POINT cursor{};
    std::optional<SIZE> max_window_size;
    std::optional<int64_t> clock_milliseconds; // the layer's clock stands here (detail/clock.h)
    // DefWindowProcW's answers planned by message, and the calls it answered so (no time or point kept).
    std::map<UINT, LRESULT> default_answers;
    std::vector<MSG> default_answered_calls;
};

// What GetAsyncKeyState knows of one mouse button's presses (detail/button_latch.h).
struct button_press_state {
    bool unseen_press = false; // pressed, and no GetAsyncKeyState call has seen the button down since
    int64_t pressed_at = 0;    // when that press became a message, in the layer's clock milliseconds
    bool seen_down = false;    // the last call saw the button down, and the device has not released it since
};

struct platform_state {
    uintptr_t next_handle = 0x1000;
    std::map<HWND, std::unique_ptr<window_object>> windows; // in creation order
    std::vector<window_class> classes;
    ATOM next_atom = 0xC000;
    std::map<HDC, std::unique_ptr<device_context>> device_contexts;
    std::map<HGLRC, std::unique_ptr<gl_context>> gl_contexts;
    std::map<HGDIOBJ, std::unique_ptr<gdi_object>> gdi_objects;
    std::map<HMODULE, module_object> modules;
    std::map<int, HMONITOR> monitors; // by display index
    std::map<int, HCURSOR> cursors;   // by standard cursor id
    HINSTANCE process_module = nullptr;
    std::deque<queued_message> queue;
    uint64_t last_event = 0;
    // The window-system event being turned into messages (detail/events.h), if any.
    std::optional<uint64_t> translating_event;
    HWND foreground = nullptr;
    HWND focus = nullptr;
    // While the process hands the foreground away: the window that held the focus, until it is told it lost it.
    HWND focus_leaving = nullptr;
    HWND capture = nullptr;
    bool window_system_captures = false; // the window system was asked to capture the mouse
    LPARAM message_extra_info = 0;
    DPI_AWARENESS_CONTEXT dpi_awareness = nullptr;
    HCURSOR cursor = nullptr;
    std::array<bool, 256> keys_down{}; // for the previous-state bit of key messages
    // By virtual key, VK_LBUTTON (1) to VK_XBUTTON2 (6).
    std::array<button_press_state, 7> button_presses{};
    std::map<std::string, fault, std::less<>> faults;
    // Kept only once a test has asked for it (test::clear_calls): a program that runs for hours would
    // otherwise add a name for every call it makes.
    bool logging_calls = false;
    std::vector<std::string> call_log;
    test_overrides overrides;
    std::unique_ptr<backend> active_backend;
    bool backend_failed = false;
};

// The process-wide state, created on first use and kept until exit.
platform_state& state();

// A new handle value; values are unique across all kinds and never reused.
template <class Handle> Handle new_handle() {
    platform_state& s = state();
    s.next_handle += 0x10;
    return reinterpret_cast<Handle>(s.next_handle);
}

window_object* find_window(HWND handle);
device_context* find_device_context(HDC handle);
gl_context* find_gl_context(HGLRC handle);
gdi_object* find_gdi_object(HGDIOBJ handle);

// Records a named call and reports whether a fault planned for it fires now.
bool call_fails(std::string_view call);
// Records a named call that has no fault.
void note_call(std::string_view call);

// The backend, started on first use; null when no window system is available.
backend* window_system();
// The backend when it was already started.
backend* started_window_system();

// The thread's current GL context, the device context it was made current with, and that context's
// window, kept apart because the program may release the device context while the context stays current.
struct current_gl {
    HDC dc = nullptr;
    HGLRC context = nullptr;
    HWND window = nullptr;
};
current_gl& current();

} // namespace vuro::platform::detail

#pragma once

// The platform layer's test interface, for tests only. It lets a test drive the layer without a desktop
// (SDL's offscreen driver has no input devices): post and send messages, simulate the keyboard and the
// mouse, decide the foreground window, the cursor, the key state, the message extra info, the capture,
// the DPI and the monitor of a window, make named platform calls fail, and read back what the layer was
// asked to do. Nothing in the runtime includes this header.

#include "platform/win32_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuro::platform::test {

// ---- Messages -------------------------------------------------------------------------------------

// Queues a message as a window-system event would; GetMessageExtraInfo reports extra_info while the
// message is being handled.
BOOL post(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LPARAM extra_info = 0);
// Calls the window procedure at once, as SendMessageW does.
LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Messages waiting in the queue (window-system events not yet turned into messages are not counted).
size_t queued_message_count();

// ---- Simulated keyboard and mouse ------------------------------------------------------------------
// Each posts the messages the real devices would produce and updates the state that GetAsyncKeyState
// and GetCursorPos report. Once any of them (or set_async_key_state / set_cursor_pos) was used, the
// key, button and cursor state come from the simulation only.

// WM_KEYDOWN (WM_SYSKEYDOWN while Alt is down, or for F10); a second key_down without key_up is an
// auto-repeat (previous-state bit set).
void key_down(HWND window, int virtual_key);
// WM_KEYUP (WM_SYSKEYUP while Alt is down, or for Alt and F10 themselves).
void key_up(HWND window, int virtual_key);
// One WM_CHAR per UTF-16 unit of the text (invalid UTF-8 bytes become U+FFFD).
void type_text(HWND window, std::string_view utf8);
// The cursor moves to the client point; WM_MOUSEMOVE with the held buttons in wParam.
void mouse_move(HWND window, int client_x, int client_y);
// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1 or VK_XBUTTON2 pressed or released at the client point;
// any other key changes nothing.
// A press released before any GetAsyncKeyState call for the button saw it reads down at the next such
// call, if that comes less than 250 ms (by the layer's clock, see set_clock) after the press.
void mouse_button(HWND window, int button_virtual_key, bool down, int client_x, int client_y);
// WM_MOUSEWHEEL with delta in wheel units (120 per notch); the point is a client point.
void mouse_wheel(HWND window, int delta, int client_x, int client_y);

// ---- State -----------------------------------------------------------------------------------------

// Only what GetForegroundWindow reports from now on; no message is sent.
void set_foreground_window(HWND window);
// What happens when the user brings a window to the front: WM_ACTIVATEAPP, WM_ACTIVATE, WM_KILLFOCUS
// and WM_SETFOCUS are sent as the real platform sends them. A null window or
// other_application_window() hands the foreground to another application.
void activate_window(HWND window);
// A window handle of another application: never one of the process's own windows.
HWND other_application_window();
// Screen coordinates reported by GetCursorPos (held inside the rectangle of ClipCursor while one is set).
void set_cursor_pos(int x, int y);
// The high bit of GetAsyncKeyState for one virtual key or mouse button.
void set_async_key_state(int virtual_key, bool down);
// All keys and buttons up, and no press waiting to be seen.
void release_all_keys();
// The layer's monotonic clock stands at this many milliseconds until set again; std::nullopt returns it
// to the system's clock.
void set_clock(std::optional<int64_t> milliseconds);
// What GetMessageExtraInfo reports until the next message is taken from the queue.
void set_message_extra_info(LPARAM extra_info);
// SetCapture (or ReleaseCapture for null), with WM_CAPTURECHANGED as the real platform sends it.
void set_capture(HWND window);
// Whether the layer has asked the window system to capture the mouse and not yet to let it go.
bool window_system_capture();
// GetDpiForWindow's answer for the window (0 returns to the window system's own value).
void set_window_dpi(HWND window, UINT dpi);
// The monitor MonitorFromWindow reports for the window (index 0 is the primary display); -1 returns to
// the window system's own answer.
void set_window_monitor(HWND window, int monitor_index);
// The handle MonitorFromWindow uses for a monitor index.
HMONITOR monitor_handle(int monitor_index);
// The largest window the platform creates (GetSystemMetrics SM_CXMAXTRACK / SM_CYMAXTRACK); 0, 0
// returns to the window system's own limit.
void set_max_window_size(int width, int height);

// ---- The user acting through the window system ------------------------------------------------------
// These go through the real backend: the change is made to the SDL window and arrives as a window-system
// event at the next PeekMessageW.

// The window manager's close button: WM_CLOSE is queued.
void request_close(HWND window);
// The user moved the window so that its client area starts at screen point (x, y).
void move_by_user(HWND window, int x, int y);
// The user resized the window's client area.
void resize_by_user(HWND window, int width, int height);

// ---- Faults ------------------------------------------------------------------------------------------
// Calls are named as the platform call they stand for: "CreateWindowExW", "GetDC", "ChoosePixelFormat",
// "DescribePixelFormat", "SetPixelFormat", "wglCreateContext", "wglMakeCurrent",
// "wglChoosePixelFormatARB", "wglGetPixelFormatAttribivARB", "CreateFontA", "wglUseFontBitmapsA",
// "LoadLibraryA", "RegisterClassExW", "RegisterTouchWindow", "WTSRegisterSessionNotification",
// "SwapBuffers", "GetDpiForWindow" (answers 0), "MonitorFromWindow" (answers no monitor). Two names change
// what the system's OpenGL reports instead of failing a call: "glIsEnabled(GL_FRAMEBUFFER_SRGB)" reports sRGB
// encoding disabled, and "glGetTexLevelParameteriv(GL_TEXTURE_INTERNAL_FORMAT)" reports GL_RGBA8 for an sRGB
// texture. "wglGetProcAddress(wglChoosePixelFormatARB)" and "wglGetProcAddress(wglGetPixelFormatAttribivARB)"
// make the entry point missing, as on a driver without the extension.

enum class fault_mode { once, always };
// The call fails after it succeeded successes_before more times: once, or every time from then on.
void fail_call(std::string_view call, fault_mode mode = fault_mode::once, int successes_before = 0);
void clear_faults();

// ---- What the layer was asked to do --------------------------------------------------------------------

// Every named platform call made since the last clear_calls, in order (only the names above and the
// window-manager calls: "ShowWindow", "DestroyWindow", "SetCursor", ...). Nothing is kept before the
// first clear_calls, so that a program that never uses this interface keeps no log.
std::vector<std::string> calls();
int call_count(std::string_view call);
void clear_calls();

// DefWindowProcW answers `answer` for `message` from now on instead of its own answer, and keeps the
// window and parameters of every call it answers so; std::nullopt returns the message to its own answer.
void set_default_procedure_answer(UINT message, std::optional<LRESULT> answer);
struct default_procedure_call {
    HWND window = nullptr;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    friend bool operator==(const default_procedure_call&, const default_procedure_call&) = default;
};
// The calls of DefWindowProcW that a planned answer answered for `message` since the last clear_calls, in
// order.
std::vector<default_procedure_call> default_procedure_calls(UINT message);

struct dwm_attribute {
    DWORD attribute;
    std::vector<uint8_t> value;
};

struct window_snapshot {
    std::string class_name;
    std::string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    RECT window_rect{};
    int client_width = 0;
    int client_height = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    int last_show_command = -1; // -1 before the first ShowWindow
    bool accepts_files = false;
    bool touch_registered = false;
    ULONG touch_flags = 0;
    bool session_registered = false;
    int pixel_format = 0;
    std::vector<dwm_attribute> dwm_attributes; // in the order "DwmSetWindowAttribute" set them
    bool has_real_window = false;              // the backend made a window of its own
    int real_width = 0;                        // the backend window's client size
    int real_height = 0;
};
// Null when the handle is not a window of this process (never created or already destroyed).
std::optional<window_snapshot> describe_window(HWND window);

// The standard cursor id (32512 for the arrow, ...) of the cursor SetCursor last set; 0 for none.
int current_cursor_id();
DPI_AWARENESS_CONTEXT process_dpi_awareness();
std::vector<std::string> registered_class_names();

struct resource_counts {
    int windows = 0;
    int device_contexts = 0;
    int gl_contexts = 0;
    int fonts = 0;
    int other_gdi_objects = 0;
    int loaded_libraries = 0;
};
// Objects of the layer that exist now (stock objects and the process module not counted).
resource_counts live_resources();

// "offscreen", "x11", "wayland", ...; empty before the first window was made.
std::string backend_name();

// ---- Reading pixels back -------------------------------------------------------------------------------

// Pixels of the window's drawing buffer, read with glReadPixels from the current context (which must be
// the window's): rows top-down from client row y, each pixel 0xAARRGGBB. On the offscreen driver the
// drawing buffer is kept after SwapBuffers, so a finished frame can be read after it was presented. A
// region that is empty or not wholly inside the client area answers no pixels (read_pixel: 0).
std::vector<uint32_t> read_pixels(HWND window, int x, int y, int width, int height);
uint32_t read_pixel(HWND window, int x, int y);

} // namespace vuro::platform::test

/*
 * Implements the main test interface. It simulates keyboard, mouse and window-manager input,
 * overrides what the layer reports (keys, cursor, clock, DPI, monitor, largest window size), plans
 * call failures and reads the call log. It also describes windows, live resources and rendered
 * pixels. Simulated input first marks the overrides as in use, then updates the simulated key or
 * cursor state, and only then makes the event, so that state has already changed when the event is
 * produced. Window-manager actions reach the backend only once it has been started, because
 * nothing in this file starts it.
 */
#include "platform/test_interface.h"

#include "platform/detail/backend.h"
#include "platform/detail/button_latch.h"
#include "platform/detail/events.h"
#include "platform/detail/pointer_confinement.h"
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/gl.h"
#include "platform/gl_state.h"
#include "platform/user32.h"

#include <algorithm>

namespace vuro::platform::test {

using namespace detail;

namespace {

void simulate_input() {
    // Marks the simulated-input overrides as in use; nothing in this file ever turns the flag off
    // again.
    state().overrides.simulated_input = true;
}

void set_simulated_key(int virtual_key, bool down) {
    // Key codes outside 1..255 are ignored, which keeps the index within the table; for example, 0
    // or 256 changes nothing.
    if (virtual_key > 0 && virtual_key <= 255) {
        simulate_input();
        state().overrides.keys[size_t(virtual_key)] = down;
        // Only a release is passed on to note_button_release; a press changes just the simulated
        // key.
        if (!down) {
            note_button_release(virtual_key);
        }
    }
}

// Moves the simulated cursor to the client point, or as near as the cursor clip lets it; answers where it
// went in client coordinates.
POINT move_simulated_cursor(HWND window, int client_x, int client_y) {
    // The point goes from client to screen, through the clip in set_cursor_pos, and back. For
    // example, a clip that stops the cursor at screen x 300 answers the client x of 300, not the x
    // that was asked for.
    POINT point{client_x, client_y};
    ClientToScreen(window, &point);
    set_cursor_pos(point.x, point.y);
    point = state().overrides.cursor;
    ScreenToClient(window, &point);
    return point;
}

bool is_extended(int virtual_key) {
    // Only these keys are sent with the extended flag; every other key is sent without it.
    switch (virtual_key) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
    case VK_NUMLOCK:
    case VK_SNAPSHOT:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_RCONTROL:
    case VK_RMENU:
        return true;
    default:
        return false;
    }
}

// Whether the region is a non-empty part of the client area; the edges are summed in 64 bits.
bool client_area_holds(const window_object& window, int x, int y, int width, int height) {
    // Because the edges are summed in 64 bits, x = 2147483600 with width 100 fails the size test
    // instead of wrapping to a negative edge that would pass.
    return x >= 0 && y >= 0 && width > 0 && height > 0 && int64_t(x) + width <= window.client_size.cx &&
           int64_t(y) + height <= window.client_size.cy;
}

} // namespace

BOOL post(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LPARAM extra_info) {
    // A null window is passed on to post_message as it is; only a non-null handle the layer does
    // not know is refused, and then nothing is queued.
    if (window != nullptr && find_window(window) == nullptr) {
        return FALSE;
    }
    post_message(window, message, wparam, lparam, extra_info);
    return TRUE;
}

LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Unlike post, there is no lookup of the window here; an unknown window is left to
    // SendMessageW.
    return SendMessageW(window, message, wparam, lparam);
}

size_t queued_message_count() {
    return state().queue.size();
}

void key_down(HWND window, int virtual_key) {
    // The simulated key is set before key_event runs, so the key is already down when the event is
    // made.
    set_simulated_key(virtual_key, true);
    key_event(window, virtual_key, true, is_extended(virtual_key));
}

void key_up(HWND window, int virtual_key) {
    set_simulated_key(virtual_key, false);
    key_event(window, virtual_key, false, is_extended(virtual_key));
}

void type_text(HWND window, std::string_view utf8) {
    text_event(window, utf8_to_utf16_lenient(utf8));
}

void mouse_move(HWND window, int client_x, int client_y) {
    mouse_move_event(window, move_simulated_cursor(window, client_x, client_y));
}

void mouse_button(HWND window, int button_virtual_key, bool down, int client_x, int client_y) {
    // Only codes that is_mouse_button accepts are used; any other code changes neither the cursor
    // nor the key state.
    if (!is_mouse_button(button_virtual_key)) {
        return;
    }
    // The cursor moves first, and the event carries the position the clip allowed, not the
    // position asked for.
    const POINT at = move_simulated_cursor(window, client_x, client_y);
    set_simulated_key(button_virtual_key, down);
    mouse_button_event(window, button_virtual_key, down, at);
}

void mouse_wheel(HWND window, int delta, int client_x, int client_y) {
    mouse_wheel_event(window, delta, false, move_simulated_cursor(window, client_x, client_y));
}

void set_foreground_window(HWND window) {
    state().foreground = window;
}

void activate_window(HWND window) {
    activate(window);
}

HWND other_application_window() {
    return reinterpret_cast<HWND>(uintptr_t(0x7FFF00000000));
}

void set_cursor_pos(int x, int y) {
    simulate_input();
    // The stored cursor is always passed through the clip, so while a clip is set it can never lie
    // outside it.
    state().overrides.cursor = confine_to_clip(POINT{x, y});
}

void set_async_key_state(int virtual_key, bool down) {
    set_simulated_key(virtual_key, down);
}

void release_all_keys() {
    simulate_input();
    // Both the simulated key table and the layer's own keys_down table are cleared, and remembered
    // button presses are dropped.
    state().overrides.keys.fill(false);
    state().keys_down.fill(false);
    forget_button_presses();
}

void set_clock(std::optional<int64_t> milliseconds) {
    // nullopt removes the clock override.
    state().overrides.clock_milliseconds = milliseconds;
}

void set_message_extra_info(LPARAM extra_info) {
    state().message_extra_info = extra_info;
}

void set_capture(HWND window) {
    // A null window releases the capture instead of setting it.
    if (window == nullptr) {
        ReleaseCapture();
    } else {
        SetCapture(window);
    }
}

bool window_system_capture() {
    return state().window_system_captures;
}

void set_window_dpi(HWND window, UINT dpi) {
    // An unknown window is ignored; the override is only stored, and no message is sent.
    if (window_object* found = find_window(window)) {
        found->dpi_override = dpi;
    }
}

void set_window_monitor(HWND window, int monitor_index) {
    if (window_object* found = find_window(window)) {
        found->monitor_override = monitor_index;
    }
}

HMONITOR monitor_handle(int monitor_index) {
    return monitor_for_display(monitor_index);
}

void set_max_window_size(int width, int height) {
    auto& limit = state().overrides.max_window_size;
    // A zero or negative size removes the limit; for example, (0, 600) clears it rather than
    // setting a limit 0 wide.
    if (width <= 0 || height <= 0) {
        limit.reset();
    } else {
        limit = SIZE{width, height};
    }
}

void request_close(HWND window) {
    window_object* found = find_window(window);
    // started_window_system never starts the backend, so these user actions do nothing until
    // something else has started it.
    if (found != nullptr && started_window_system() != nullptr) {
        started_window_system()->request_close(*found);
    }
}

void move_by_user(HWND window, int x, int y) {
    window_object* found = find_window(window);
    if (found != nullptr && started_window_system() != nullptr) {
        started_window_system()->move_by_user(*found, x, y);
    }
}

void resize_by_user(HWND window, int width, int height) {
    window_object* found = find_window(window);
    if (found != nullptr && started_window_system() != nullptr) {
        started_window_system()->resize_by_user(*found, width, height);
    }
}

void fail_call(std::string_view call, fault_mode mode, int successes_before) {
    // Replaces any earlier fault for the same call. A negative successes_before becomes 0, so the
    // very next call fails. Any mode other than always fires once.
    state().faults[std::string(call)] = fault{mode == fault_mode::always, std::max(0, successes_before)};
}

void clear_faults() {
    state().faults.clear();
}

std::vector<std::string> calls() {
    // Returns a copy, so clearing the log later does not change a list already returned.
    return state().call_log;
}

int call_count(std::string_view call) {
    const auto& log = state().call_log;
    // Counts only entries that match the name exactly.
    return int(std::count(log.begin(), log.end(), call));
}

void clear_calls() {
    state().call_log.clear();
    state().overrides.default_answered_calls.clear();
    // This also turns logging on, and nothing in this file turns it off; the record of
    // default-procedure calls is emptied together with the log.
    state().logging_calls = true;
}

void set_default_procedure_answer(UINT message, std::optional<LRESULT> answer) {
    auto& answers = state().overrides.default_answers;
    // nullopt removes the answer set for that message.
    if (answer) {
        answers[message] = *answer;
    } else {
        answers.erase(message);
    }
}

std::vector<default_procedure_call> default_procedure_calls(UINT message) {
    std::vector<default_procedure_call> found;
    // Keeps the recorded calls for this message, in the order they were recorded.
    for (const MSG& call : state().overrides.default_answered_calls) {
        if (call.message == message) {
            found.push_back({call.hwnd, call.wParam, call.lParam});
        }
    }
    return found;
}

std::optional<window_snapshot> describe_window(HWND window) {
    const window_object* found = find_window(window);
    if (found == nullptr) {
        return std::nullopt;
    }
    window_snapshot snapshot;
    snapshot.class_name = utf16_to_utf8(found->class_name);
    snapshot.title = utf16_to_utf8(found->title);
    snapshot.style = found->style;
    snapshot.ex_style = found->ex_style;
    // The window rectangle is taken from GetWindowRect rather than from a field, so it is reported
    // as the program would see it.
    GetWindowRect(window, &snapshot.window_rect);
    snapshot.client_width = found->client_size.cx;
    snapshot.client_height = found->client_size.cy;
    snapshot.visible = found->visible;
    snapshot.minimized = found->minimized;
    snapshot.maximized = found->maximized;
    snapshot.last_show_command = found->last_show_command;
    snapshot.accepts_files = found->accepts_files;
    snapshot.touch_registered = found->touch_registered;
    snapshot.touch_flags = found->touch_flags;
    snapshot.session_registered = found->session_registered;
    snapshot.pixel_format = found->pixel_format;
    for (const auto& [attribute, value] : found->dwm_attributes) {
        snapshot.dwm_attributes.push_back(dwm_attribute{attribute, value});
    }
    snapshot.has_real_window = found->backend_window != nullptr;
    // The real size is read only when a backend window exists and the backend has been started;
    // otherwise the real_width and real_height fields are not set here.
    if (backend* system = started_window_system(); system != nullptr && snapshot.has_real_window) {
        const SIZE real = system->real_client_size(*found);
        snapshot.real_width = real.cx;
        snapshot.real_height = real.cy;
    }
    return snapshot;
}

int current_cursor_id() {
    const platform_state& s = state();
    for (const auto& [id, handle] : s.cursors) {
        // Answers 0 when no cursor is set or when the current cursor is not one of the ids.
        if (handle == s.cursor && s.cursor != nullptr) {
            return id;
        }
    }
    return 0;
}

DPI_AWARENESS_CONTEXT process_dpi_awareness() {
    return state().dpi_awareness;
}

std::vector<std::string> registered_class_names() {
    std::vector<std::string> names;
    for (const auto& entry : state().classes) {
        names.push_back(utf16_to_utf8(entry.name));
    }
    return names;
}

resource_counts live_resources() {
    const platform_state& s = state();
    resource_counts counts;
    counts.windows = int(s.windows.size());
    counts.device_contexts = int(s.device_contexts.size());
    counts.gl_contexts = int(s.gl_contexts.size());
    for (const auto& [handle, object] : s.gdi_objects) {
        // Stock objects are not counted; fonts are counted apart from all other GDI objects.
        if (object->stock) {
            continue;
        }
        ++(object->kind == gdi_kind::font ? counts.fonts : counts.other_gdi_objects);
    }
    counts.loaded_libraries = int(s.modules.size());
    return counts;
}

std::string backend_name() {
    backend* system = started_window_system();
    return system != nullptr ? system->name() : std::string();
}

std::vector<uint32_t> read_pixels(HWND window, int x, int y, int width, int height) {
    const window_object* found = find_window(window);
    // Answers empty for an unknown window or for a region that is not wholly inside the client
    // area.
    if (found == nullptr || !client_area_holds(*found, x, y, width, height)) {
        return {};
    }
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    GLint read_buffer = GL_BACK;
    // This reads from whichever OpenGL context is current. The program's read buffer is saved here
    // and put back below, and saved_pixel_store restores the pack settings when its scope ends.
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    {
        const saved_pixel_store saved{GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                      GL_PACK_SKIP_PIXELS};
        // An alignment of 1 with a row length of 0 packs the rows tightly, width * 4 bytes each,
        // which is the size of rgba.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // Skips left by the program would place the rows past the end of the block.
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadBuffer(GL_BACK);
        // OpenGL counts rows from the bottom; the result is top-down like the client area.
        glReadPixels(x, GLint(found->client_size.cy - (int64_t(y) + height)), width, height, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        glReadBuffer(GLenum(read_buffer));
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Row 0 of the result is read from the last row OpenGL returned; the bytes are packed
            // as ARGB, so RGBA bytes 11 22 33 44 become 0x44112233.
            const uint8_t* texel = &rgba[(size_t(height - 1 - row) * size_t(width) + size_t(column)) * 4];
            pixels[size_t(row) * size_t(width) + size_t(column)] =
                uint32_t(texel[3]) << 24 | uint32_t(texel[0]) << 16 | uint32_t(texel[1]) << 8 | texel[2];
        }
    }
    return pixels;
}

uint32_t read_pixel(HWND window, int x, int y) {
    const std::vector<uint32_t> pixels = read_pixels(window, x, y, 1, 1);
    // An unreadable point answers 0, the same value as a fully transparent black pixel.
    return pixels.empty() ? 0 : pixels[0];
}

} // namespace vuro::platform::test

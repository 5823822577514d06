/*
 * Treats the client area's edges and top band as the window's frame. hit_test_custom_frame maps a
 * client point to a resize border or corner, a caption button, the caption, or client space. The
 * frame_* handlers use those codes in sequence: a press on a border records a drag in the
 * window_record (frame_dragging, frame_drag_code, start cursor and rectangle) and captures the
 * mouse. Each move then resizes from that start, and the release either ends the drag or presses a
 * caption button. update_dpi_and_monitor fills dpi_percent and a 1-based monitor ordinal from a
 * process-wide list, and reset_viewport redoes the projection and clears after a resize.
 */
#include "canvas/custom_frame.h"

#include "canvas/srgb.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vuro {

using namespace platform;

namespace {

// Background of a freshly resized window, on the 0..255 scale.
constexpr int64_t background_red = 10;
constexpr int64_t background_green = 11;
constexpr int64_t background_blue = 13;

// Zones of the frame in client pixels.
constexpr int64_t resize_band = 8;
// The caption buttons' row covers y from 8 to 37 inclusive.
constexpr int64_t button_row_top = 8;
constexpr int64_t button_row_bottom = 37;
constexpr int64_t caption_button_width = 46;
// The caption reaches down to y = 53, and its rightmost 152 pixels are left to the buttons and the
// client.
constexpr int64_t caption_bottom = 53;
constexpr int64_t caption_reserved_width = 152;

// Each caption button and the distance of its left edge from the right edge of the client area.
constexpr std::pair<uint32_t, int64_t> caption_button_zones[] = {
    {uint32_t(HTCLOSE), 46},
    {uint32_t(HTMAXBUTTON), 92},
    {uint32_t(HTMINBUTTON), 138},
};

bool is_caption_button(uint32_t code) {
    return code == uint32_t(HTMINBUTTON) || code == uint32_t(HTMAXBUTTON) || code == uint32_t(HTCLOSE);
}

LPCSTR frame_cursor_name(uint32_t code) {
    switch (LRESULT(code)) {
    case HTLEFT:
    case HTRIGHT:
        return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM:
        return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return IDC_SIZENESW;
    default:
        return IDC_ARROW;
    }
}

// The window edges a resize drag of a border or corner code moves.
struct edges {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

edges edges_of(uint32_t code) {
    switch (LRESULT(code)) {
    case HTLEFT:
        return {true, false, false, false};
    case HTRIGHT:
        return {false, false, true, false};
    case HTTOP:
        return {false, true, false, false};
    case HTBOTTOM:
        return {false, false, false, true};
    case HTTOPLEFT:
        return {true, true, false, false};
    case HTTOPRIGHT:
        return {false, true, true, false};
    case HTBOTTOMLEFT:
        return {true, false, false, true};
    case HTBOTTOMRIGHT:
        return {false, false, true, true};
    default:
        return {};
    }
}

// Clamps into the LONG range, so a 64-bit edge far off the plane becomes the nearest LONG.
LONG saturate_long(int64_t value) {
    return LONG(
        std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The client point of a mouse message.
POINT message_point(LPARAM lparam) {
    // GET_X_LPARAM and GET_Y_LPARAM sign-extend, so points left of or above the client area come
    // out negative.
    return POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
}

void press_caption_button(HWND window, uint32_t code) {
    switch (LRESULT(code)) {
    case HTMINBUTTON:
        ShowWindow(window, SW_MINIMIZE);
        break;
    case HTMAXBUTTON:
        ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
        break;
    // The only other code passed here is HTCLOSE; it goes through WM_CLOSE so the window's close
    // handling runs.
    default:
        SendMessageA(window, WM_CLOSE, 0, 0);
        break;
    }
}

float background_channel(const window_record& record, int64_t channel) {
    // An sRGB framebuffer takes linear values, so channels are converted; otherwise the value is
    // channel / 255, so 10 gives about 0.039.
    return record.srgb_framebuffer ? srgb_to_linear(channel) : float(channel) / 255.0f;
}

} // namespace

uint32_t hit_test_custom_frame(const window_record& record, POINT client_point) {
    // 64-bit, so that the zone edges of any client width stay in range.
    const int64_t x = client_point.x;
    const int64_t y = client_point.y;
    const int64_t width = record.client_width;
    const int64_t height = record.client_height;
    const bool left = x >= 0 && x < resize_band;
    const bool right = x >= width - resize_band && x < width;
    const bool top = y >= 0 && y < resize_band;
    const bool bottom = y >= height - resize_band && y < height;
    // Corners are tested before edges, and edges before buttons, so the 8-pixel band wins wherever
    // it overlaps. On an 800-wide client, x = 795 at y = 20 is HTRIGHT although it lies inside the
    // close button's span of 754..799.
    if (left && top) {
        return uint32_t(HTTOPLEFT);
    }
    if (top && right) {
        return uint32_t(HTTOPRIGHT);
    }
    if (left && bottom) {
        return uint32_t(HTBOTTOMLEFT);
    }
    if (right && bottom) {
        return uint32_t(HTBOTTOMRIGHT);
    }
    if (left || right) {
        return uint32_t(left ? HTLEFT : HTRIGHT);
    }
    if (top || bottom) {
        return uint32_t(top ? HTTOP : HTBOTTOM);
    }
    // Buttons sit right to left: close from width - 46, maximize from width - 92 and minimize from
    // width - 138, each 46 pixels wide.
    if (record.caption_buttons && y >= button_row_top && y <= button_row_bottom) {
        for (const auto& [code, right_offset] : caption_button_zones) {
            if (x >= width - right_offset && x < width - right_offset + caption_button_width) {
                return code;
            }
        }
    }
    // On an 800-wide client, x 0..647 with y 0..53 is HTCAPTION. Outside the buttons, x 648..799
    // is HTCLIENT, as is anything below y 53.
    if (y < 0 || y > caption_bottom || x < 0 || x >= width - caption_reserved_width) {
        return uint32_t(HTCLIENT);
    }
    return uint32_t(HTCAPTION);
}

void set_frame_cursor(uint32_t code) {
    SetCursor(LoadCursorA(nullptr, frame_cursor_name(code)));
}

RECT frame_drag_rect(const RECT& start, uint32_t code, int64_t dx, int64_t dy) {
    // 64-bit edges: a cursor anywhere on the signed 32-bit plane cannot overflow them.
    int64_t left = start.left;
    int64_t top = start.top;
    int64_t right = start.right;
    int64_t bottom = start.bottom;
    const edges moved = edges_of(code);
    left += moved.left ? dx : 0;
    right += moved.right ? dx : 0;
    top += moved.top ? dy : 0;
    bottom += moved.bottom ? dy : 0;
    // A drag that would make the window narrower than frame_min_drag_width stops the dragged edge
    // there while the opposite edge stays put. For example, start left 100 and right 500 with
    // HTLEFT and dx = 450 gives left 550, so left becomes 500 - frame_min_drag_width.
    if (right - left < frame_min_drag_width) {
        if (moved.left) {
            left = right - frame_min_drag_width;
        } else {
            right = left + frame_min_drag_width;
        }
    }
    // The same limit vertically: a dragged top stops frame_min_drag_height above the bottom,
    // otherwise the bottom is pushed down.
    if (bottom - top < frame_min_drag_height) {
        if (moved.top) {
            top = bottom - frame_min_drag_height;
        } else {
            bottom = top + frame_min_drag_height;
        }
    }
    return RECT{saturate_long(left), saturate_long(top), saturate_long(right), saturate_long(bottom)};
}

bool frame_set_cursor(window_record& record, LPARAM lparam) {
    // For WM_SETCURSOR the low word of lparam is the system's hit-test code. Only client-area
    // requests are taken, since the whole frame lies inside the client area.
    if (LOWORD(uint64_t(lparam)) != WORD(HTCLIENT)) {
        return false;
    }
    POINT cursor{};
    if (!GetCursorPos(&cursor) || !ScreenToClient(record.window, &cursor)) {
        return false;
    }
    const uint32_t code = hit_test_custom_frame(record, cursor);
    // Returning false leaves the client and caption cursors to the caller.
    if (code == uint32_t(HTCLIENT) || code == uint32_t(HTCAPTION)) {
        return false;
    }
    set_frame_cursor(code); // the arrow over the buttons
    return true;
}

bool frame_button_down(window_record& record, LPARAM lparam) {
    const uint32_t code = hit_test_custom_frame(record, message_point(lparam));
    // A caption button only captures the mouse and starts no drag, so frame_button_up can tell a
    // button press from a resize by frame_dragging.
    if (is_caption_button(code)) {
        SetCapture(record.window);
        return true;
    }
    if (code == uint32_t(HTCLIENT) || code == uint32_t(HTCAPTION)) {
        return false;
    }
    POINT cursor{};
    RECT window_rect{};
    // Without the cursor and the window rectangle there is nothing to drag from.
    if (!GetCursorPos(&cursor) || !GetWindowRect(record.window, &window_rect)) {
        return false;
    }
    record.frame_dragging = true;
    record.frame_drag_code = code;
    // Screen-space cursor and window rectangle at the press; every move measures from them.
    record.drag_start_cursor = cursor;
    record.drag_start_rect = window_rect;
    SetCapture(record.window);
    set_frame_cursor(code);
    return true;
}

bool frame_drag_move(window_record& record) {
    if (!record.frame_dragging) {
        return false;
    }
    POINT cursor{};
    if (!GetCursorPos(&cursor)) {
        // Without a cursor position the move is still taken, but the window stays where it is.
        return true;
    }
    // The offset runs from the press, not from the last move, so the size after any move depends
    // only on where the cursor is now.
    const RECT target = frame_drag_rect(record.drag_start_rect, record.frame_drag_code,
                                        int64_t(cursor.x) - record.drag_start_cursor.x,
                                        int64_t(cursor.y) - record.drag_start_cursor.y);
    SetWindowPos(
        record.window, nullptr, target.left, target.top, saturate_long(int64_t(target.right) - target.left),
        saturate_long(int64_t(target.bottom) - target.top), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    // Redoes the projection and background for the record's client size right after the window
    // changes size.
    reset_viewport(record);
    return true;
}

bool frame_button_up(window_record& record, LPARAM lparam) {
    const HWND window = record.window;
    // The release that ends a resize drag is not a button click, whatever zone it ends over.
    if (record.frame_dragging) {
        record.frame_dragging = false;
        record.frame_drag_code = 0;
        ReleaseCapture();
        return true;
    }
    const bool captured = GetCapture() == window;
    const uint32_t code = hit_test_custom_frame(record, message_point(lparam));
    // A button acts only on the release of a press that a button captured.
    if (captured && is_caption_button(code)) {
        ReleaseCapture();
        press_caption_button(window, code);
        return true;
    }
    // A captured press released off every button only ends the capture, so dragging off a button
    // cancels it.
    if (captured) {
        ReleaseCapture();
        return true;
    }
    return false;
}

void update_dpi_and_monitor(window_record& record) {
    if (record.window == nullptr) {
        return;
    }
    const UINT dpi = GetDpiForWindow(record.window);
    // A DPI of 0 leaves dpi_percent unchanged.
    if (dpi != 0) {
        // 64-bit, so that no DPI wraps around; a percentage beyond the int32 range saturates.
        const uint64_t percent = (uint64_t(dpi) * 100u + 48u) / 96u;
        record.dpi_percent =
            int32_t(std::min<uint64_t>(percent, uint64_t(std::numeric_limits<int32_t>::max())));
    }
    const HMONITOR monitor = MonitorFromWindow(record.window, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr) {
        record.monitor_ordinal = 0;
        return;
    }
    // A monitor is appended the first time any window is found on it, so the first monitor seen is
    // ordinal 1; 0 means no monitor.
    std::vector<HMONITOR>& monitors = get_window_runtime_state().monitors;
    auto found = std::find(monitors.begin(), monitors.end(), monitor);
    if (found == monitors.end()) {
        monitors.push_back(monitor);
        found = monitors.end() - 1;
    }
    record.monitor_ordinal = int32_t(found - monitors.begin()) + 1;
}

namespace {

void clear_resized_buffers(window_record& record) {
    if (record.translucent) {
        // A translucent window is cleared to fully transparent once, without presenting.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    glClearColor(background_channel(record, background_red), background_channel(record, background_green),
                 background_channel(record, background_blue), 1.0f);
    // Both buffers show the background, whichever one the next frame starts from.
    for (int buffer = 0; buffer < 2; ++buffer) {
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers(record.device_context);
    }
}

} // namespace

void reset_viewport(window_record& record) {
    if (record.device_context == nullptr || record.gl_context == nullptr || record.client_width <= 0 ||
        record.client_height <= 0) {
        return;
    }
    // Without its own context current, the calls below would reset and clear whichever window's context
    // is current.
    if (wglMakeCurrent(record.device_context, record.gl_context) != TRUE) {
        return;
    }
    const int32_t width = record.client_width;
    const int32_t height = record.client_height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top 0 and bottom height make y grow downwards in client pixels.
    glOrtho(0.0, double(width), double(height), 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    // A frame's scissor would keep the clears to its box; the whole buffer is cleared and the frame's
    // scissor applies again to what the frame draws after.
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glDisable(GL_SCISSOR_TEST);
    clear_resized_buffers(record);
    if (scissored) {
        glEnable(GL_SCISSOR_TEST);
    }
}

} // namespace vuro

#include "canvas/custom_frame.h"

#include "canvas/srgb.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <algorithm>

namespace vuro {

using namespace platform;

namespace {

constexpr int64_t background_red = 10;
constexpr int64_t background_green = 11;
constexpr int64_t background_blue = 13;

float background_channel(const window_record& record, int64_t channel) {
    return record.srgb_framebuffer ? srgb_to_linear(channel) : float(channel) / 255.0f;
}

} // namespace

// The frame's zones are not hit-tested yet: every point is client area.
uint32_t hit_test_custom_frame(const window_record&, POINT) {
    return uint32_t(HTCLIENT);
}

void set_frame_cursor(uint32_t) {}

bool frame_set_cursor(window_record&, LPARAM) {
    return false;
}

bool frame_button_down(window_record&, LPARAM) {
    return false;
}

bool frame_drag_move(window_record& record) {
    return record.frame_dragging;
}

bool frame_button_up(window_record&, LPARAM) {
    return false;
}

void update_dpi_and_monitor(window_record& record) {
    if (record.window == nullptr) {
        return;
    }
    const UINT dpi = GetDpiForWindow(record.window);
    if (dpi != 0) {
        record.dpi_percent = int32_t((dpi * 100u + 48u) / 96u);
    }
    const HMONITOR monitor = MonitorFromWindow(record.window, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr) {
        record.monitor_ordinal = 0;
        return;
    }
    std::vector<HMONITOR>& monitors = get_window_runtime_state().monitors;
    auto found = std::find(monitors.begin(), monitors.end(), monitor);
    if (found == monitors.end()) {
        monitors.push_back(monitor);
        found = monitors.end() - 1;
    }
    record.monitor_ordinal = int32_t(found - monitors.begin()) + 1;
}

void reset_viewport(window_record& record) {
    if (record.device_context == nullptr || record.gl_context == nullptr || record.client_width <= 0 ||
        record.client_height <= 0) {
        return;
    }
    wglMakeCurrent(record.device_context, record.gl_context);
    const int32_t width = record.client_width;
    const int32_t height = record.client_height;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, double(width), double(height), 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    if (record.translucent) {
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

} // namespace vuro

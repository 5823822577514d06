/*
 * Creates, destroys, shows and places top-level windows, each a window_object owned by
 * state().windows under its HWND. A call updates the object, passes the change to the
 * window-system backend when one is started, then sends the matching messages through
 * send_message. A window procedure may destroy this or another window during any sent message, so
 * the code finds the window again by handle after each send and stops once it is gone. The frame
 * insets are all zero, so a window's rectangle and its client area coincide, yet the calls still
 * add and subtract them.
 */
#include "platform/detail/windows.h"
#include "platform/detail/backend.h"
#include "platform/detail/clipboard.h"
#include "platform/detail/coordinates.h"
#include "platform/detail/dropped_files.h"
#include "platform/detail/events.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/pixel_formats.h"
#include "platform/detail/pointer_confinement.h"
#include "platform/detail/state.h"
#include "platform/gdi32.h"
#include "platform/user32.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vuro::platform::detail {

// The window manager draws its frame outside the window it gives the program, so a window's rectangle
// is its client area on this platform.
RECT frame_insets(DWORD, DWORD) {
    return RECT{0, 0, 0, 0};
}

namespace {

// The coordinate nearest the wanted one that leaves `before` below it and `after` above it in range.
LONG coordinate_in_range(int64_t wanted, LONG before, int64_t after) {
    // Example: with before 0 and after 640, a wanted x of 2147483600 is held to 2147483647 - 640 =
    // 2147483007, so origin plus width still fits a LONG.
    const int64_t lowest = int64_t(std::numeric_limits<LONG>::min()) + before;
    const int64_t highest = int64_t(std::numeric_limits<LONG>::max()) - after;
    // When after exceeds the whole range, highest falls below lowest; the max keeps std::clamp's
    // bounds ordered, as it requires, and the result is lowest.
    return LONG(std::clamp(wanted, lowest, std::max(lowest, highest)));
}

} // namespace

// Taking int64_t lets callers add insets to an int before the clamp without overflow.
POINT client_origin_in_range(int64_t x, int64_t y, SIZE client_size, DWORD style, DWORD ex_style) {
    const RECT insets = frame_insets(style, ex_style);
    return POINT{coordinate_in_range(x, insets.left, int64_t(client_size.cx) + insets.right),
                 coordinate_in_range(y, insets.top, int64_t(client_size.cy) + insets.bottom)};
}

// A set override wins, then the backend's answer; with neither the limit is 0 by 0, and
// client_size_for then clamps every size to 0.
SIZE max_window_size() {
    const platform_state& s = state();
    if (s.overrides.max_window_size) {
        return *s.overrides.max_window_size;
    }
    if (backend* system = window_system()) {
        return system->max_window_size();
    }
    return SIZE{0, 0};
}

void set_window_visible(window_object& window, bool visible, bool activate_it) {
    const HWND handle = window.handle;
    // An unchanged visibility skips straight to the activation step, so SW_SHOW on a shown window
    // can still activate it.
    if (window.visible != visible) {
        send_message(handle, WM_SHOWWINDOW, visible ? 1 : 0, 0);
        // WM_SHOWWINDOW goes out before the flag changes; the procedure may destroy the window, so
        // it is found again and the reference passed in is not used afterwards.
        window_object* still = find_window(handle);
        if (still == nullptr) {
            return;
        }
        still->visible = visible;
        // Becoming visible marks the window for painting; UpdateWindow sends WM_PAINT only while
        // both flags hold.
        still->needs_paint = visible;
        if (backend* system = started_window_system()) {
            system->show_window(*still, visible);
        }
    }
    platform_state& s = state();
    if (visible && activate_it) {
        // A window being destroyed is shown without taking the foreground from where it is.
        if (const window_object* shown = find_window(handle); shown != nullptr && !shown->destroying) {
            activate(handle);
        }
    } else if (!visible && (s.foreground == handle || s.focus == handle)) {
        // Hiding the foreground or focus window takes activation away from it.
        activate(nullptr);
    }
}

void forget_window(window_object& window) {
    // Each part that keys data by this handle drops it before the object goes, so none keeps a
    // dead HWND.
    clipboard_window_forgotten(window.handle);
    touch_window_forgotten(window.handle);
    input_method_window_forgotten(window.handle);
    platform_state& s = state();
    for (auto entry = s.device_contexts.begin(); entry != s.device_contexts.end();) {
        // erase returns the next iterator, so the loop advances by itself only when nothing was
        // removed.
        entry = entry->second->window == window.handle ? s.device_contexts.erase(entry) : std::next(entry);
    }
    std::erase_if(s.queue, [&](const queued_message& queued) {
        if (queued.message.hwnd != window.handle) {
            return false;
        }
        // No procedure will see the drop to finish it.
        if (queued.message.message == WM_DROPFILES) {
            discard_drop(reinterpret_cast<HDROP>(queued.message.wParam));
        }
        return true;
    });
    if (s.foreground == window.handle) {
        s.foreground = nullptr;
    }
    if (s.focus == window.handle) {
        s.focus = nullptr;
    }
    // Taken while the window was being destroyed: no procedure is left to tell, but the window system
    // still holds the mouse for it.
    if (s.capture == window.handle) {
        s.capture = nullptr;
        capture_in_window_system(false);
    }
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

namespace {

// Used when the width is CW_USEDEFAULT; the height passed then is ignored.
constexpr SIZE default_window_size{640, 480};

LPARAM client_origin_lparam(const window_object& window) {
    // Each coordinate is cut to 16 bits, so values beyond the range of SHORT wrap when read back
    // with GET_X_LPARAM.
    return MAKELPARAM(WORD(window.client_origin.x), WORD(window.client_origin.y));
}

LPARAM client_size_lparam(const window_object& window) {
    return MAKELPARAM(WORD(window.client_size.cx), WORD(window.client_size.cy));
}

WPARAM size_request(const window_object& window) {
    // Minimized wins when both flags are set.
    return window.minimized ? SIZE_MINIMIZED : window.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

// The client size a window of the given outer size gets, held to what the platform creates.
SIZE client_size_for(int width, int height, DWORD style, DWORD ex_style) {
    const SIZE limit = max_window_size();
    const RECT insets = frame_insets(style, ex_style);
    // Negative sizes become 0 and sizes past max_window_size are held to it: a width of 5000
    // against a 4096 limit gives 4096.
    const int outer_width = std::clamp(width, 0, int(limit.cx));
    const int outer_height = std::clamp(height, 0, int(limit.cy));
    return SIZE{std::max(0, outer_width - insets.left - insets.right),
                std::max(0, outer_height - insets.top - insets.bottom)};
}

window_object& make_window_object(const detail::window_class& window_class, DWORD ex_style, LPCWSTR title,
                                  DWORD style, int x, int y, int width, int height, HWND parent) {
    auto window = std::make_unique<window_object>();
    window->handle = new_handle<HWND>();
    window->class_name = window_class.name;
    window->class_style = window_class.style;
    window->procedure = window_class.procedure;
    window->class_cursor = window_class.cursor;
    window->class_background = window_class.background;
    window->title = title == nullptr ? std::u16string() : std::u16string(title);
    window->style = style & ~WS_VISIBLE;
    window->ex_style = ex_style;
    window->parent = parent;
    // Only the width is tested: CW_USEDEFAULT there replaces both width and height.
    if (width == CW_USEDEFAULT) {
        width = default_window_size.cx;
        height = default_window_size.cy;
    }
    window->client_size = client_size_for(width, height, style, ex_style);
    // Only x decides the default position; y is then ignored and the origin is 0,0.
    window->default_position = x == CW_USEDEFAULT;
    const RECT insets = frame_insets(style, ex_style);
    window->client_origin = window->default_position
                                ? POINT{0, 0}
                                : client_origin_in_range(int64_t(x) + insets.left, int64_t(y) + insets.top,
                                                         window->client_size, style, ex_style);
    window_object& made = *window;
    // The map owns the object through a unique_ptr, so the returned reference stays valid until
    // the entry is erased, whatever else the map does.
    state().windows.emplace(made.handle, std::move(window));
    return made;
}

void discard_window_object(HWND handle) {
    if (window_object* window = find_window(handle)) {
        // forget_window runs while the object still exists, since it reads the handle of the
        // window being removed.
        forget_window(*window);
        state().windows.erase(handle);
        // A pointer locked to the window is locked to nothing now.
        update_relative_mouse();
    }
}

// WM_NCCREATE and WM_CREATE; false when the window procedure refuses the window.
bool run_creation_messages(HWND handle, CREATESTRUCTW& create) {
    const auto create_lparam = reinterpret_cast<LPARAM>(&create);
    // A 0 answer to WM_NCCREATE refuses the window without WM_DESTROY; -1 from WM_CREATE destroys
    // it first, so the procedure hears of its end.
    if (send_message(handle, WM_NCCREATE, 0, create_lparam) == 0) {
        return false;
    }
    if (send_message(handle, WM_CREATE, 0, create_lparam) == -1) {
        DestroyWindow(handle);
        return false;
    }
    // The procedure may have destroyed the window during either message.
    window_object* window = find_window(handle);
    if (window == nullptr) {
        return false;
    }
    // The first size and position are reported once creation is accepted, with a new lookup after
    // each send.
    send_message(handle, WM_SIZE, SIZE_RESTORED, client_size_lparam(*window));
    if ((window = find_window(handle)) != nullptr) {
        send_message(handle, WM_MOVE, 0, client_origin_lparam(*window));
    }
    // True only if the window also survived WM_MOVE.
    return find_window(handle) != nullptr;
}

// SW_SHOWMAXIMIZED shares SW_MAXIMIZE's label; any other value, such as 10, is refused.
bool known_show_command(int command) {
    switch (command) {
    case SW_HIDE:
    case SW_SHOWNORMAL:
    case SW_SHOWMINIMIZED:
    case SW_MAXIMIZE:
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWNA:
    case SW_RESTORE:
        return true;
    default:
        return false;
    }
}

void destroy_owned_windows(HWND owner) {
    // Handles are gathered first because DestroyWindow erases from state().windows, which would
    // upset a loop over it.
    std::vector<HWND> owned;
    for (const auto& [handle, window] : state().windows) {
        if (window->parent == owner) {
            owned.push_back(handle);
        }
    }
    for (HWND handle : owned) {
        // Destroying one may already have destroyed a later one in the list; DestroyWindow then
        // answers FALSE for it, and the answer is ignored.
        DestroyWindow(handle);
    }
}

void release_current_context_of(HWND handle) {
    current_gl& now = current();
    // Only a context current on this window is dropped; one current on another window stays.
    if (now.context != nullptr && now.window == handle) {
        if (backend* system = started_window_system()) {
            system->make_current(nullptr, nullptr);
        }
        // The record is cleared even when no backend is started.
        now = current_gl{};
    }
}

} // namespace

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (call_fails("CreateWindowExW")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const detail::window_class* window_class = find_class(class_name);
    if (window_class == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // An owner already being destroyed has destroyed the windows it owns: one made now would outlive it.
    const window_object* owner = parent != nullptr ? find_window(parent) : nullptr;
    // A parent must be a live window not being destroyed, and WS_CHILD is refused whether or not a
    // parent is given.
    if ((parent != nullptr && (owner == nullptr || owner->destroying)) || (style & WS_CHILD) != 0) {
        // Child windows are not offered: every window here is a top-level window of its own.
        SetLastError(parent != nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // The backend is checked before any object exists, so its absence leaves nothing behind.
    backend* system = window_system();
    if (system == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    window_object& window =
        make_window_object(*window_class, ex_style, window_name, style, x, y, width, height, parent);
    const HWND handle = window.handle;
    window.backend_format = default_pixel_format();
    if (!system->create_window(window, *find_pixel_format(window.backend_format))) {
        // Only the object needs discarding here, as the backend made no window.
        discard_window_object(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The procedure may register or unregister classes while it hears of its creation, which moves the
    // class table: the name it is handed must not point into it.
    const std::u16string class_name_copy = window_class->name;
    // Fields follow CREATESTRUCTW's order, where cy and cx come before y and x.
    CREATESTRUCTW create{param,
                         instance,
                         menu,
                         parent,
                         height,
                         width,
                         y,
                         x,
                         LONG(style),
                         window_name,
                         class_name_copy.c_str(),
                         ex_style};
    // The window may already be gone through the WM_CREATE path; otherwise the backend window and
    // object are removed here without WM_DESTROY.
    if (!run_creation_messages(handle, create)) {
        if (window_object* left = find_window(handle)) {
            // The procedure may have made a context current on the window before it refused it.
            release_current_context_of(handle);
            system->destroy_window(*left);
            discard_window_object(handle);
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0) {
        ShowWindow(handle, SW_SHOW);
        // The procedure may have destroyed the window while it was shown and activated.
        if (find_window(handle) == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    return handle;
}

BOOL DestroyWindow(HWND handle) {
    window_object* window = find_window(handle);
    // A second call while WM_DESTROY is handled fails, so a procedure that destroys its own window
    // does not start the teardown twice.
    if (window == nullptr || window->destroying) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    note_call("DestroyWindow");
    // Set before anything is sent, so CreateWindowExW refuses to make an owned window for this one
    // from now on.
    window->destroying = true;
    // Owned windows are gone before the owner hears WM_DESTROY.
    destroy_owned_windows(handle);
    platform_state& s = state();
    if (s.foreground == handle || s.focus == handle) {
        activate(nullptr);
    }
    if (s.capture == handle) {
        ReleaseCapture();
    }
    clipboard_owner_destroying(handle);
    send_message(handle, WM_DESTROY, 0, 0);
    send_message(handle, WM_NCDESTROY, 0, 0);
    // TRUE with nothing more to do if the window no longer exists after the messages.
    if ((window = find_window(handle)) == nullptr) {
        return TRUE;
    }
    // The GL context is released before the backend window it draws to is destroyed.
    release_current_context_of(handle);
    if (backend* system = started_window_system()) {
        system->destroy_window(*window);
    }
    discard_window_object(handle);
    return TRUE;
}

BOOL IsWindow(HWND handle) {
    return find_window(handle) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND handle) {
    const window_object* window = find_window(handle);
    return window != nullptr && window->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND handle) {
    const window_object* window = find_window(handle);
    return window != nullptr && window->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND handle) {
    const window_object* window = find_window(handle);
    return window != nullptr && window->maximized ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command) {
    window_object* window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    note_call("ShowWindow");
    if (!known_show_command(command)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The answer is the visibility before the command, not whether the command succeeded.
    const BOOL was_visible = window->visible ? TRUE : FALSE;
    window->last_show_command = command;
    const bool may_activate = (window->ex_style & WS_EX_NOACTIVATE) == 0;
    backend* system = started_window_system();
    switch (command) {
    case SW_HIDE:
        set_window_visible(*window, false, false);
        break;
    case SW_SHOWNA:
    // These show without activating and leave the minimized and maximized flags as they are.
    case SW_SHOWNOACTIVATE:
        set_window_visible(*window, true, false);
        break;
    case SW_SHOW:
        set_window_visible(*window, true, may_activate);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // Minimizing shows the window without activating it, then takes activation away if it held
        // the focus or the foreground.
        set_window_visible(*window, true, false);
        // Only a change is reported: minimizing an already minimized window sends no WM_SIZE.
        if ((window = find_window(handle)) != nullptr && !window->minimized) {
            window->minimized = true;
            if (system != nullptr) {
                system->minimize_window(*window);
            }
            send_message(handle, WM_SIZE, SIZE_MINIMIZED, 0);
            if (GetFocus() == handle || GetForegroundWindow() == handle) {
                activate(nullptr);
            }
        }
        break;
    case SW_MAXIMIZE:
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        // Activated before its new size, as on the real platform: what the procedure does with the
        // activation while it hears of either (hiding or minimizing the window, activating another) holds.
        set_window_visible(*window, true, may_activate);
        if ((window = find_window(handle)) != nullptr) {
            const bool maximize = command == SW_MAXIMIZE;
            // Example: SW_RESTORE on a maximized window clears maximized and sends WM_SIZE with
            // SIZE_RESTORED; on a normal window nothing is sent.
            if (window->minimized || window->maximized != maximize) {
                window->minimized = false;
                window->maximized = maximize;
                if (system != nullptr) {
                    maximize ? system->maximize_window(*window) : system->restore_window(*window);
                }
                send_message(handle, WM_SIZE, size_request(*window), client_size_lparam(*window));
            }
        }
        break;
    default:
        break;
    }
    return was_visible;
}

BOOL UpdateWindow(HWND handle) {
    window_object* window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // WM_PAINT is sent directly, and needs_paint is left as it is.
    if (window->visible && window->needs_paint) {
        send_message(handle, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// The second handle is not used.
BOOL SetWindowPos(HWND handle, HWND, int x, int y, int width, int height, UINT flags) {
    window_object* window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    note_call("SetWindowPos");
    const RECT insets = frame_insets(window->style, window->ex_style);
    // Computed even under SWP_NOSIZE; resizes is then false and the size unused.
    const SIZE size = client_size_for(width, height, window->style, window->ex_style);
    const bool resizes =
        (flags & SWP_NOSIZE) == 0 && (size.cx != window->client_size.cx || size.cy != window->client_size.cy);
    // The origin is held in range for the size the window will have, so moving and growing
    // together keep origin plus size within a LONG.
    const POINT origin =
        client_origin_in_range(int64_t(x) + insets.left, int64_t(y) + insets.top,
                               resizes ? size : window->client_size, window->style, window->ex_style);
    const bool moves = (flags & SWP_NOMOVE) == 0 &&
                       (origin.x != window->client_origin.x || origin.y != window->client_origin.y);
    if (moves) {
        window->client_origin = origin;
        // An explicit move ends the default placement.
        window->default_position = false;
    }
    if (resizes) {
        window->client_size = size;
    }
    // The backend gets the move and the resize in one call, before either message is sent.
    if ((moves || resizes) && started_window_system() != nullptr) {
        started_window_system()->place_window(*window);
    }
    if ((flags & SWP_SHOWWINDOW) != 0) {
        set_window_visible(*window, true, (flags & SWP_NOACTIVATE) == 0);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        set_window_visible(*window, false, false);
    }
    // WM_MOVE comes before WM_SIZE, each sent only if the window survived what came before.
    if (moves && (window = find_window(handle)) != nullptr) {
        send_message(handle, WM_MOVE, 0, client_origin_lparam(*window));
    }
    if (resizes && (window = find_window(handle)) != nullptr) {
        send_message(handle, WM_SIZE, size_request(*window), client_size_lparam(*window));
    }
    return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
    const window_object* window = find_window(handle);
    if (window == nullptr || rect == nullptr) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A window grown after it was placed near the end of the range reports its rectangle held there.
    const RECT insets = frame_insets(window->style, window->ex_style);
    const POINT origin = window->client_origin;
    *rect = RECT{saturated(int64_t(origin.x) - insets.left), saturated(int64_t(origin.y) - insets.top),
                 saturated(int64_t(origin.x) + window->client_size.cx + insets.right),
                 saturated(int64_t(origin.y) + window->client_size.cy + insets.bottom)};
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    const window_object* window = find_window(handle);
    if (window == nullptr || rect == nullptr) {
        SetLastError(window == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = RECT{0, 0, window->client_size.cx, window->client_size.cy};
    return TRUE;
}

// The menu flag is not used; with zero insets the rectangle comes back unchanged.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD ex_style) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT insets = frame_insets(style, ex_style);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return TRUE;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
    const window_object* window = find_window(handle);
    if (window == nullptr || point == nullptr) {
        // No error code is set for an unknown handle or a null point.
        return FALSE;
    }
    // Coordinates wrap around at the ends of the 32-bit range, as MapWindowPoints maps them.
    point->x = wrapped(int64_t(point->x) - window->client_origin.x);
    point->y = wrapped(int64_t(point->y) - window->client_origin.y);
    return TRUE;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
    const window_object* window = find_window(handle);
    if (window == nullptr || point == nullptr) {
        return FALSE;
    }
    // Wrapping the same way as ScreenToClient, this undoes it exactly for any point.
    point->x = wrapped(int64_t(point->x) + window->client_origin.x);
    point->y = wrapped(int64_t(point->y) + window->client_origin.y);
    return TRUE;
}

int GetWindowTextW(HWND handle, LPWSTR buffer, int capacity) {
    const window_object* window = find_window(handle);
    // A capacity of 0 writes nothing and answers 0, the same answer as an empty title.
    if (window == nullptr || buffer == nullptr || capacity <= 0) {
        return 0;
    }
    // Example: a 10-unit title into a capacity of 5 copies 4 units plus the terminating 0 and
    // answers 4; the count never includes the terminator.
    const int length = int(std::min(window->title.size(), size_t(capacity - 1)));
    std::copy_n(window->title.begin(), length, buffer);
    buffer[length] = 0;
    return length;
}

} // namespace vuro::platform

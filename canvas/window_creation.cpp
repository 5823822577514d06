/*
 * Creates and tears down the canvas windows together with their OpenGL state. OpenWindow registers
 * the two window classes once, sizes the client area, and creates the window and its device
 * context. It then sets a pixel format, makes a new GL context current, builds the fonts, and
 * stores a window_record in the registry as the primary and active window. Any failing step
 * releases what window_in_making holds and throws through raise_if_failed. CloseWindow destroys
 * the owned windows before the window itself, then makes a live window's context current again, or
 * none. destroy_window_record releases capture, GL resources, device context and window in that
 * order and lowers the shared resource tallies.
 */
#include "canvas/window_creation.h"

#include "canvas/bitmap_fonts.h"
#include "canvas/custom_frame.h"
#include "canvas/pixel_format_choice.h"
#include "canvas/pointer_lock.h"
#include "canvas/window_procedure.h"
#include "foundation/runtime_exception.h"
#include "platform/gdi32.h"
#include "platform/gl.h"
#include "platform/kernel32.h"
#include "platform/shell32.h"
#include "platform/user32.h"
#include "platform/wgl.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace vuro {

using namespace platform;

namespace {

// Once next_window_id is above this, OpenWindow returns without creating a window.
constexpr int32_t max_window_count = 16;
// Five heights times two weights make ten font slots, filled height by height with the regular
// weight first. So slots 4/5 are 15 px, 6/7 are 20 px and 8/9 are 28 px.
constexpr int32_t font_pixel_heights[] = {12, 13, 15, 20, 28};
constexpr int32_t font_weights[] = {FW_NORMAL, FW_BOLD};
// The display lists of one font, deleted per slot with this same count.
constexpr GLsizei glyph_list_count = 96;
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_ex_style = WS_EX_APPWINDOW;

// Set by the first registration attempt, and put back to 0 when a class failed, so that a later
// creation tries again.
std::atomic<uint8_t> classes_registered{0};

// What creation has made so far, released again when a later step fails.
struct window_in_making {
    HWND window = nullptr;
    HDC device_context = nullptr;
};

// The device context is released before its window is destroyed. raise_if_failed(false, ...)
// always throws, so this function does not return.
void fail_creation(window_in_making& made, const std::string& message) {
    if (made.device_context != nullptr) {
        ReleaseDC(made.window, made.device_context);
    }
    if (made.window != nullptr) {
        DestroyWindow(made.window);
    }
    raise_if_failed(false, message);
}

// A live primary window is made current again, and OpenWindow then creates nothing: while the
// primary lives, a further OpenWindow call only reactivates it.
bool reactivate_primary(window_runtime_state& state) {
    window_record* primary = find_window_record(state.primary_window_id);
    if (primary == nullptr || !primary->alive) {
        return false;
    }
    state.active_window_id = state.primary_window_id;
    wglMakeCurrent(primary->device_context, primary->gl_context);
    return true;
}

// The requested 64-bit extent held to 1..the largest client extent the platform creates, so that a
// size beyond 32 bits is not cut to its low bits.
int32_t clamp_client_extent(int64_t requested, int max_window_extent, int64_t frame_extent) {
    // Example: with a largest tracking width of 3000 and a frame of 16, a request for 5000000000
    // gives 2984, and 0 or a negative value gives 1. A metric of 0 or less falls back to the
    // largest 32-bit value.
    const int64_t largest_window =
        max_window_extent > 0 ? max_window_extent : std::numeric_limits<int32_t>::max();
    const int64_t largest_client = std::max<int64_t>(1, largest_window - frame_extent);
    return int32_t(std::clamp<int64_t>(requested, 1, largest_client));
}

// From an empty rectangle the adjustment leaves negative left/top and positive right/bottom, so
// right - left is the total frame width.
RECT frame_of_window_style() {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, window_style, FALSE, window_ex_style);
    return frame;
}

// An invalid UTF-8 title gives an empty title.
std::u16string utf16_title(const std::string& title) {
    // With length -1 the count includes the terminating null. Example: "ab" gives 3, and the
    // resize below leaves 2; an empty title gives 1 and ends empty.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return std::u16string();
    }
    std::u16string converted(size_t(length), u'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title.c_str(), -1, converted.data(), length) <=
        0) {
        return std::u16string();
    }
    converted.resize(size_t(length - 1));
    return converted;
}

// Always the opaque class; the adjusted rectangle makes the client area exactly client_width by
// client_height.
HWND create_canvas_window(const std::u16string& title, int32_t client_width, int32_t client_height) {
    RECT rect{0, 0, client_width, client_height};
    AdjustWindowRectEx(&rect, window_style, FALSE, window_ex_style);
    return CreateWindowExW(window_ex_style, opaque_window_class, title.c_str(), window_style, CW_USEDEFAULT,
                           CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Sets the ARB format when the driver offers one, else the legacy 32-bit one; returns the ARB format or 0.
int set_window_pixel_format(window_in_making& made) {
    // The ARB format is described first, because SetPixelFormat needs a descriptor for it. The
    // return value is arb_format even on the legacy path, where it is 0 or less, and
    // probe_srgb_framebuffer reads it.
    const int arb_format = find_arb_pixel_format(made.device_context);
    int format = arb_format;
    bool set = false;
    if (arb_format > 0) {
        PIXELFORMATDESCRIPTOR described{};
        if (DescribePixelFormat(made.device_context, arb_format, sizeof(described), &described) == 0) {
            fail_creation(made, "failed to describe strict sRGB window/canvas pixel format");
        }
        set = SetPixelFormat(made.device_context, arb_format, &described) == TRUE;
    } else {
        const PIXELFORMATDESCRIPTOR legacy = legacy_pixel_format(32);
        format = ChoosePixelFormat(made.device_context, &legacy);
        set = format > 0 && SetPixelFormat(made.device_context, format, &legacy) == TRUE;
    }
    if (format <= 0 || !set) {
        fail_creation(made, "failed to configure window/canvas OpenGL pixel format");
    }
    return arb_format;
}

// The pixel format must already be set on the device context. A context that exists but cannot be
// made current is deleted before the throw.
HGLRC activate_context(window_in_making& made) {
    const HGLRC context = wglCreateContext(made.device_context);
    if (context != nullptr && wglMakeCurrent(made.device_context, context) == TRUE) {
        return context;
    }
    if (context != nullptr) {
        wglDeleteContext(context);
    }
    fail_creation(made, "failed to activate window/canvas OpenGL context");
    return nullptr;
}

// Dark caption colours; every failure is ignored.
void apply_dwm_colours(HWND window) {
    // The library is loaded only for this call and freed afterwards; the attributes are sent in
    // order, and each result is ignored.
    const HMODULE module = LoadLibraryA("dwmapi.dll");
    if (module == nullptr) {
        return;
    }
    const auto set_attribute =
        reinterpret_cast<PFNDWMSETWINDOWATTRIBUTE>(GetProcAddress(module, "DwmSetWindowAttribute"));
    if (set_attribute != nullptr) {
        const struct {
            DWORD attribute;
            DWORD value;
        } attributes[] = {
            {DWMWA_USE_IMMERSIVE_DARK_MODE, 1}, {DWMWA_USE_IMMERSIVE_DARK_MODE_BEFORE_20H1, 1},
            {DWMWA_CAPTION_COLOR, 0x181412},    {DWMWA_BORDER_COLOR, 0x362F2B},
            {DWMWA_TEXT_COLOR, 0xE2E8E8},
        };
        for (const auto& entry : attributes) {
            set_attribute(window, entry.attribute, &entry.value, sizeof(entry.value));
        }
    }
    FreeLibrary(module);
}

void build_fonts(window_record& record) {
    size_t slot = 0;
    for (int32_t height : font_pixel_heights) {
        for (int32_t weight : font_weights) {
            const HFONT font = create_ui_font(height, weight);
            // slot walks 0..9 in the order described at font_pixel_heights.
            record.fonts[slot++] = font_slot{create_font_bitmaps(record.device_context, font), font};
        }
    }
}

void release_layered_capture(window_record& record) {
    canvas_resource_tallies& tallies = resource_tallies();
    // The previous bitmap is selected back before the DIB is deleted, since GDI does not delete a
    // bitmap still selected into a device context.
    if (record.capture_dc != nullptr && record.capture_previous_bitmap != nullptr) {
        SelectObject(record.capture_dc, record.capture_previous_bitmap);
        record.capture_previous_bitmap = nullptr;
    }
    if (record.capture_bitmap != nullptr) {
        DeleteObject(record.capture_bitmap);
        --tallies.layered_dibs;
        tallies.layered_dib_bytes -= record.capture_bytes;
        record.capture_bitmap = nullptr;
    }
    if (record.capture_dc != nullptr) {
        DeleteDC(record.capture_dc);
        record.capture_dc = nullptr;
    }
    record.layered_presented = false;
    record.capture_bits = nullptr;
    record.capture_width = 0;
    record.capture_height = 0;
    record.capture_bytes = 0;
}

// The tally drops for every live texture even when current is false, because deleting the context
// frees those names anyway.
template <class Entry> void release_texture_cache(texture_cache<Entry>& cache, int64_t& tally, bool current) {
    for (const Entry& entry : cache.entries) {
        if (entry.texture != 0) {
            if (current) {
                glDeleteTextures(1, &entry.texture);
            }
            --tally;
        }
    }
    cache.entries.clear();
    cache.hits = 0;
    cache.misses = 0;
}

// The caches, spare texture and glyph lists are deleted while the context is current. The GDI
// fonts, which need no context, follow; then nothing is made current and the context is deleted.
void release_gl_resources(window_record& record) {
    if (record.gl_context == nullptr) {
        return;
    }
    canvas_resource_tallies& tallies = resource_tallies();
    // Texture and display-list names belong to one context. When the record's own cannot be made current
    // (its window is already gone), the same names in whatever context is current belong to another
    // window; they are left alone, and deleting the context below frees the record's own.
    const bool current = wglMakeCurrent(record.device_context, record.gl_context) == TRUE;
    release_texture_cache(record.keyed_texture_cache, tallies.keyed_textures, current);
    release_texture_cache(record.named_texture_cache, tallies.named_textures, current);
    if (record.spare_texture.texture != 0) {
        if (current) {
            glDeleteTextures(1, &record.spare_texture.texture);
        }
        --tallies.spare_textures;
    }
    record.spare_texture = spare_texture_slot{};
    for (font_slot& slot : record.fonts) {
        if (slot.list_base != 0 && current) {
            glDeleteLists(slot.list_base, glyph_list_count);
        }
        slot.list_base = 0;
    }
    for (font_slot& slot : record.fonts) {
        if (slot.font != nullptr) {
            DeleteObject(slot.font);
            slot.font = nullptr;
        }
    }
    // The context is unbound first so that it is not current when deleted.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(record.gl_context);
    record.gl_context = nullptr;
}

// Active id 0 stands for no active window, matching the unbound context.
void make_no_context_current_and_pump(window_runtime_state& state) {
    state.active_window_id = 0;
    wglMakeCurrent(nullptr, nullptr);
    PumpMessages();
}

// True when the class is registered now, by this call or an earlier one. A background brush the class did
// not take is deleted.
bool register_class(const WNDCLASSEXW& window_class) {
    if (RegisterClassExW(&window_class) != 0) {
        return true;
    }
    // The error code is read before DeleteObject, which could overwrite it.
    const bool registered_before = GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    if (window_class.hbrBackground != nullptr) {
        DeleteObject(window_class.hbrBackground);
    }
    return registered_before;
}

} // namespace

void raise_if_failed(bool ok, const std::string& message) {
    if (ok) {
        return;
    }
    // Always throws when ok is false; callers rely on it not returning.
    throw qorn_runtime_exception(error_record{"window.canvas", message, 0, "qorn_window_input_canvas", ""});
}

void register_window_classes() {
    // exchange lets only one caller in until a failure resets the flag.
    if (classes_registered.exchange(1) != 0) {
        return;
    }
    // Set before the first window exists, so every window is created per-monitor DPI aware.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW opaque{};
    opaque.cbSize = sizeof(WNDCLASSEXW);
    // CS_OWNDC gives each window its own device context, which the record keeps for the window's
    // whole life.
    opaque.style = CS_OWNDC;
    opaque.lpfnWndProc = handle_window_message;
    opaque.hInstance = instance;
    opaque.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW_ID));
    opaque.hbrBackground = CreateSolidBrush(RGB(10, 11, 13));
    opaque.lpszClassName = opaque_window_class;
    const bool opaque_registered = register_class(opaque);
    // The translucent class copies the opaque one but has its own style, no background brush and a
    // different name.
    WNDCLASSEXW translucent = opaque;
    translucent.style = 0;
    translucent.hbrBackground = nullptr;
    translucent.lpszClassName = translucent_window_class;
    const bool translucent_registered = register_class(translucent);
    // A class that could not be registered fails the windows of that class until the next window's creation
    // registers it; without another try no such window could be made for the rest of the process.
    if (!opaque_registered || !translucent_registered) {
        classes_registered.store(0);
    }
}

void OpenWindow(const std::string& title, int64_t width, int64_t height) {
    window_runtime_state& state = get_window_runtime_state();
    if (reactivate_primary(state) || state.next_window_id > max_window_count) {
        return;
    }
    register_window_classes();
    const RECT frame = frame_of_window_style();
    // Width and height are clamped separately against the horizontal and vertical frame.
    const int32_t client_width =
        clamp_client_extent(width, GetSystemMetrics(SM_CXMAXTRACK), int64_t(frame.right) - frame.left);
    const int32_t client_height =
        clamp_client_extent(height, GetSystemMetrics(SM_CYMAXTRACK), int64_t(frame.bottom) - frame.top);
    window_in_making made;
    made.window = create_canvas_window(utf16_title(title), client_width, client_height);
    // An invalid UTF-8 title gives an untitled window rather than a failure.
    raise_if_failed(made.window != nullptr, "failed to create window/canvas window");
    DragAcceptFiles(made.window, TRUE);
    made.device_context = GetDC(made.window);
    if (made.device_context == nullptr) {
        fail_creation(made, "failed to acquire window/canvas device context");
    }
    // The pixel format must be set before the context is created. Each step throws after releasing
    // the window and device context on failure.
    const int arb_format = set_window_pixel_format(made);
    const HGLRC context = activate_context(made);
    const srgb_support srgb = probe_srgb_framebuffer(made.device_context, arb_format);
    // The results of these three registrations are ignored.
    RegisterTouchWindow(made.window, 0);
    WTSRegisterSessionNotification(made.window, NOTIFY_FOR_THIS_SESSION);
    apply_dwm_colours(made.window);

    auto record = std::make_unique<window_record>();
    // Each new window takes the next id; ids are not reused.
    record->id = state.next_window_id++;
    record->window = made.window;
    record->device_context = made.device_context;
    record->gl_context = context;
    record->srgb_capable_format = srgb.capable_format;
    record->srgb_framebuffer = srgb.framebuffer;
    build_fonts(*record);
    record->alive = true;
    record->visible = true;
    record->caption_buttons = true;
    record->custom_frame = true;
    record->client_width = client_width;
    record->client_height = client_height;
    update_dpi_and_monitor(*record);

    const int32_t id = record->id;
    // A record already stored under this id is torn down before the registry's pointer is
    // replaced.
    if (window_record* previous = find_window_record(id)) {
        destroy_window_record(*previous);
    }
    window_record& stored = *(state.registry[id] = std::move(record));
    state.primary_window_id = id;
    state.active_window_id = id;
    stamp_window_event(stored, 0);
    ShowWindow(made.window, SW_SHOW);
    UpdateWindow(made.window);
    // Processes the messages produced by showing and updating the window before returning.
    PumpMessages();
}

void CloseWindow(int64_t id) {
    window_runtime_state& state = get_window_runtime_state();
    // Owner id 0 means "no owner": closing id 0 must not take every unowned window with it.
    std::vector<int32_t> owned;
    // Only owned windows that still have a window handle are collected. Sorting makes them close
    // in ascending id order, whatever the registry's order.
    for (const auto& [owned_id, record] : state.registry) {
        if (id != 0 && record->owner_window_id == id && record->window != nullptr) {
            owned.push_back(owned_id);
        }
    }
    std::sort(owned.begin(), owned.end());
    for (int32_t owned_id : owned) {
        if (window_record* record = find_window_record(owned_id)) {
            destroy_window_record(*record);
        }
    }
    // An id outside 32 bits matches no record, so only its owned windows, if any, are closed.
    const bool fits = id >= std::numeric_limits<int32_t>::min() && id <= std::numeric_limits<int32_t>::max();
    if (window_record* record = fits ? find_window_record(int32_t(id)) : nullptr) {
        destroy_window_record(*record);
    }
    // The active window falls back to the primary, and to no context when neither is alive.
    if (state.active_window_id == id) {
        state.active_window_id = state.primary_window_id;
    }
    window_record* active = find_window_record(state.active_window_id);
    if (active == nullptr || !active->alive) {
        state.active_window_id = state.primary_window_id;
        active = find_window_record(state.active_window_id);
        if (active == nullptr || !active->alive) {
            make_no_context_current_and_pump(state);
            return;
        }
    }
    // A live record without a device or GL context cannot be made current, so nothing is made
    // current.
    if (active->device_context == nullptr || active->gl_context == nullptr) {
        make_no_context_current_and_pump(state);
        return;
    }
    wglMakeCurrent(active->device_context, active->gl_context);
    PumpMessages();
}

// The record stays in the registry, marked not alive, with its handles set to null so that a
// repeated call releases nothing twice. Pointer lock goes first while the window handle is still
// valid.
void destroy_window_record(window_record& record) {
    release_pointer_lock(record.window);
    record.key_press_counts.fill(0);
    record.close_requested = false;
    record.alive = false;
    record.visible = false;
    record.focused = false;
    record.minimized = false;
    stamp_window_event(record, 0);
    release_layered_capture(record);
    // GL resources go before ReleaseDC, because making the context current needs the record's
    // device context.
    release_gl_resources(record);
    if (record.device_context != nullptr && record.window != nullptr) {
        ReleaseDC(record.window, record.device_context);
        record.device_context = nullptr;
    }
    if (record.window != nullptr) {
        const HWND window = record.window;
        DestroyWindow(window);
        record.window = nullptr;
    }
    record.client_width = 0;
    record.client_height = 0;
}

} // namespace vuro

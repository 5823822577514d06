/*
 * Emulates GDI device contexts and the GDI objects selected into them, keeping both in the common
 * state's maps under handles from new_handle. GetDC makes a new context for each call unless the
 * window's class has CS_OWNDC, in which case the window's single context is made once and reused.
 * Every context starts with the stock system font and black brush selected, and SelectObject swaps
 * one slot chosen by the object's kind. Stock objects are created on first request and kept for
 * the rest of the process.
 */
#include "platform/detail/state.h"
#include "platform/gdi32.h"
#include "platform/user32.h"

namespace vuro::platform {

using namespace detail;

namespace {

// Caches each stock index, so every call for an index returns the same handle; any index other
// than the three handled yields null and caches nothing.
HGDIOBJ stock_object(int index) {
    static std::map<int, HGDIOBJ> made;
    auto found = made.find(index);
    if (found != made.end()) {
        return found->second;
    }
    auto object = std::make_unique<gdi_object>();
    object->stock = true;
    switch (index) {
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        object->kind = gdi_kind::font;
        object->requested_font = font_request{index == SYSTEM_FONT ? 16 : -12, FW_NORMAL, "sans-serif"};
        break;
    case BLACK_BRUSH:
        object->kind = gdi_kind::brush;
        object->colour = RGB(0, 0, 0);
        break;
    default:
        return nullptr;
    }
    const HGDIOBJ handle = new_handle<HGDIOBJ>();
    state().gdi_objects.emplace(handle, std::move(object));
    made.emplace(index, handle);
    return handle;
}

HDC make_device_context(HWND window, bool owned_by_window, bool memory) {
    auto dc = std::make_unique<device_context>();
    dc->handle = new_handle<HDC>();
    dc->window = window;
    dc->owned_by_window = owned_by_window;
    dc->memory = memory;
    // No bitmap is selected at first, so the bitmap slot stays null until SelectObject puts one
    // into a memory context.
    dc->font = stock_object(SYSTEM_FONT);
    dc->brush = stock_object(BLACK_BRUSH);
    const HDC handle = dc->handle;
    state().device_contexts.emplace(handle, std::move(dc));
    return handle;
}

bool selected_anywhere(HGDIOBJ object) {
    for (const auto& [handle, dc] : state().device_contexts) {
        if (dc->font == object || dc->bitmap == object || dc->brush == object) {
            return true;
        }
    }
    return false;
}

} // namespace

HDC GetDC(HWND handle) {
    if (call_fails("GetDC")) {
        return nullptr;
    }
    if (handle == nullptr) {
        return make_device_context(nullptr, false, false);
    }
    window_object* window = find_window(handle);
    if (window == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Without CS_OWNDC each call makes a context that ReleaseDC later erases; with it, own_dc is
    // made on the first call and returned by every later one.
    if ((window->class_style & CS_OWNDC) == 0) {
        return make_device_context(handle, false, false);
    }
    if (window->own_dc == nullptr) {
        window->own_dc = make_device_context(handle, true, false);
    }
    return window->own_dc;
}

int ReleaseDC(HWND, HDC handle) {
    device_context* dc = find_device_context(handle);
    // Memory contexts are only freed through DeleteDC; a window-owned context is kept but the call
    // still reports 1.
    if (dc == nullptr || dc->memory) {
        return 0;
    }
    if (!dc->owned_by_window) {
        state().device_contexts.erase(handle);
    }
    return 1;
}

HDC CreateCompatibleDC(HDC) {
    return make_device_context(nullptr, false, true);
}

BOOL DeleteDC(HDC handle) {
    device_context* dc = find_device_context(handle);
    // A window's own context cannot be deleted; contexts from GetDC without CS_OWNDC can be.
    if (dc == nullptr || dc->owned_by_window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    state().device_contexts.erase(handle);
    return TRUE;
}

HWND WindowFromDC(HDC handle) {
    const device_context* dc = find_device_context(handle);
    return dc != nullptr ? dc->window : nullptr;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    device_context* dc = find_device_context(handle);
    const gdi_object* selected = find_gdi_object(object);
    if (dc == nullptr || selected == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HGDIOBJ* slot = nullptr;
    switch (selected->kind) {
    case gdi_kind::font:
        slot = &dc->font;
        break;
    case gdi_kind::brush:
        slot = &dc->brush;
        break;
    case gdi_kind::bitmap:
        // A bitmap can be selected only into a memory context; anywhere else the selection stays
        // as it was.
        if (!dc->memory) {
            return HGDI_ERROR;
        }
        slot = &dc->bitmap;
        break;
    }
    // The previous handle may be null, e.g. the bitmap slot before any bitmap was selected.
    const HGDIOBJ previous = *slot;
    *slot = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    const gdi_object* found = find_gdi_object(object);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Stock objects report success yet stay, since stock_object keeps handing out their cached
    // handles.
    if (found->stock) {
        return TRUE;
    }
    // An object still selected into a device context stays, as on the real platform.
    if (selected_anywhere(object)) {
        return FALSE;
    }
    state().gdi_objects.erase(object);
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    return stock_object(index);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto brush = std::make_unique<gdi_object>();
    brush->kind = gdi_kind::brush;
    brush->colour = colour;
    const HBRUSH handle = new_handle<HBRUSH>();
    state().gdi_objects.emplace(handle, std::move(brush));
    return handle;
}

} // namespace vuro::platform

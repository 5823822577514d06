/*
 * Creates bitmap objects whose zeroed pixel buffers the caller writes directly. header_error vets
 * the header, usage and section. CreateDIBSection then allocates the pixels, records their size
 * and row order, and files the object under a fresh handle in the shared GDI object table.
 */
#include "platform/dib_sections.h"

#include "platform/detail/state.h"
#include "platform/user32.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace vuro::platform {

using namespace detail;

namespace {

// Largest pixel buffer accepted, in bytes. A header whose width × |height| × 4 exceeds it fails
// with ERROR_NOT_ENOUGH_MEMORY before anything is allocated.
constexpr int64_t largest_dib_bytes = std::numeric_limits<int32_t>::max();

// The checks run in order: malformed input gives ERROR_INVALID_PARAMETER before a well-formed but
// unsupported format gives ERROR_NOT_SUPPORTED.
DWORD header_error(const BITMAPINFO* info, UINT usage, HANDLE section) {
    if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0 || info->bmiHeader.biPlanes != 1 ||
        (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB ||
        usage != DIB_RGB_COLORS || section != nullptr) {
        return ERROR_NOT_SUPPORTED;
    }
    // Computed in 64 bits so the product cannot wrap: 65536 × 65536 × 4 is 2^34 bytes, well over
    // the limit.
    const int64_t bytes =
        int64_t(info->bmiHeader.biWidth) * std::abs(int64_t(info->bmiHeader.biHeight)) * int64_t(4);
    return bytes > largest_dib_bytes ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS;
}

} // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // *bits is nulled first so that every failure path below leaves it null.
    if (bits != nullptr) {
        *bits = nullptr;
    }
    if (call_fails("CreateDIBSection")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (const DWORD error = header_error(info, usage, section); error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    const LONG width = info->bmiHeader.biWidth;
    const LONG height = std::abs(info->bmiHeader.biHeight);
    auto bitmap = std::make_unique<gdi_object>();
    bitmap->kind = gdi_kind::bitmap;
    try {
        // One element per pixel: a 3 × 2 header gives 6 elements, all zero.
        bitmap->dib_bits.assign(size_t(width) * size_t(height), 0u);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bitmap->dib_size = SIZE{width, height};
    // A positive biHeight means rows run bottom-up; the stored size always uses the absolute
    // height.
    bitmap->dib_bottom_up = info->bmiHeader.biHeight > 0;
    if (bits != nullptr) {
        *bits = bitmap->dib_bits.data();
    }
    // The handle is made only after allocation succeeds, so a failed call registers nothing.
    const HBITMAP handle = new_handle<HBITMAP>();
    state().gdi_objects.emplace(handle, std::move(bitmap));
    return handle;
}

} // namespace vuro::platform

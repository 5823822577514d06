/*
 * Keeps the table of registered window classes in state().classes and answers the class calls from
 * it. RegisterClassExW checks the description, refuses a name find_class already matches and
 * stores a copy under a fresh atom from 0xC000..0xFFFF. CreateWindowExW and UnregisterClassW find
 * classes through find_class, by name or by atom.
 */
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/user32.h"

#include <algorithm>

namespace vuro::platform::detail {

// A value below 0x10000 is an atom given through MAKEINTRESOURCE, not a string, and must not be
// read.
static bool is_atom(LPCWSTR name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// Only A to Z fold, so letters outside ASCII compare by exact code unit.
static char16_t fold_ascii(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit - u'A' + u'a') : unit;
}

static bool same_class_name(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return fold_ascii(x) == fold_ascii(y);
           });
}

const window_class* find_class(LPCWSTR name_or_atom) {
    if (name_or_atom == nullptr) {
        return nullptr;
    }
    for (const window_class& entry : state().classes) {
        // An atom matches by number and a name by same_class_name, so "Canvas" finds a class
        // registered as "CANVAS".
        if (is_atom(name_or_atom) ? entry.atom == ATOM(reinterpret_cast<uintptr_t>(name_or_atom))
                                  : same_class_name(entry.name, name_or_atom)) {
            return &entry;
        }
    }
    return nullptr;
}

// Class atoms lie in 0xC000..0xFFFF; after the last comes the first again.
static ATOM atom_after(ATOM atom) {
    return atom == 0xFFFF ? ATOM(0xC000) : ATOM(atom + 1);
}

// Those of unregistered classes are given out again once the range is used up, so that registering never
// answers 0 for a class it made nor an atom another class still has.
static ATOM free_atom() {
    const platform_state& s = state();
    ATOM candidate = s.next_atom;
    // 0x4000 tries cover the whole atom range once, starting at next_atom; 0 means every atom is
    // taken.
    for (int tried = 0; tried < 0x4000; ++tried) {
        const bool taken = std::any_of(s.classes.begin(), s.classes.end(),
                                       [&](const window_class& entry) { return entry.atom == candidate; });
        if (!taken) {
            return candidate;
        }
        candidate = atom_after(candidate);
    }
    return 0;
}

} // namespace vuro::platform::detail

namespace vuro::platform {

using namespace detail;

ATOM RegisterClassExW(const WNDCLASSEXW* window_class) {
    if (call_fails("RegisterClassExW")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // A registered class needs a non-empty string name; an atom is refused here.
    if (window_class == nullptr || window_class->cbSize != sizeof(WNDCLASSEXW) ||
        window_class->lpfnWndProc == nullptr || window_class->lpszClassName == nullptr ||
        reinterpret_cast<uintptr_t>(window_class->lpszClassName) < 0x10000 ||
        window_class->lpszClassName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (find_class(window_class->lpszClassName) != nullptr) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    platform_state& s = state();
    const ATOM atom = free_atom();
    if (atom == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    detail::window_class entry;
    entry.name = window_class->lpszClassName;
    entry.style = window_class->style;
    entry.procedure = window_class->lpfnWndProc;
    entry.instance = window_class->hInstance;
    entry.cursor = window_class->hCursor;
    entry.background = window_class->hbrBackground;
    entry.atom = atom;
    // The next search starts just past this atom, so freed atoms come back only after the range
    // wraps.
    s.next_atom = atom_after(atom);
    s.classes.push_back(entry);
    return entry.atom;
}

BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
    const detail::window_class* found = find_class(class_name);
    if (found == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    platform_state& s = state();
    for (const auto& [handle, window] : s.windows) {
        if (same_class_name(window->class_name, found->name)) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    }
    // found points into the vector, so its distance from data() is the index; the pointer is
    // invalid after the erase.
    s.classes.erase(s.classes.begin() + (found - s.classes.data()));
    return TRUE;
}

} // namespace vuro::platform

#include "platform/clipboard.h"

#include "platform/detail/backend.h"
#include "platform/detail/clipboard.h"
#include "platform/detail/events.h"
#include "platform/detail/global_memory.h"
#include "platform/detail/state.h"
#include "platform/detail/windows.h"
#include "platform/user32.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace vuro::platform {

namespace detail {

namespace {

struct clipboard_entry {
    UINT format = 0;
    HGLOBAL memory = nullptr; // null: offered for rendering on demand
};

struct clipboard_state {
    bool open = false;
    HWND opened_by = nullptr;
    HWND owner = nullptr;
    bool emptied_without_owner = false; // EmptyClipboard while opened without a window
    bool offer_changed = false;         // emptied, or CF_UNICODETEXT set other than by a render, since opened
    bool withdrawal_pending = false;    // the text's owner went unrendered while the clipboard was open
    std::optional<UINT> rendering;      // the format a WM_RENDERFORMAT is rendering
    bool telling_owner = false;         // EmptyClipboard is sending the owner WM_DESTROYCLIPBOARD
    std::vector<clipboard_entry> entries;
    uint64_t render_requests = 0; // WM_RENDERFORMAT messages sent
};

clipboard_state& clipboard() {
    static clipboard_state state;
    return state;
}

clipboard_entry* find_entry(UINT format) {
    auto& entries = clipboard().entries;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const clipboard_entry& entry) { return entry.format == format; });
    return found == entries.end() ? nullptr : &*found;
}

void free_entries() {
    for (const clipboard_entry& entry : clipboard().entries) {
        if (entry.memory != nullptr) {
            free_global_memory(entry.memory);
        }
    }
    clipboard().entries.clear();
}

// The UTF-16 text of a block, up to its first null unit.
std::u16string block_text(HGLOBAL memory) {
    const auto* units = static_cast<const char16_t*>(GlobalLock(memory));
    if (units == nullptr) {
        return std::u16string();
    }
    const size_t capacity = GlobalSize(memory) / sizeof(char16_t);
    const size_t length = std::find(units, units + capacity, u'\0') - units;
    std::u16string text(units, length);
    GlobalUnlock(memory);
    return text;
}

std::string block_bytes(HGLOBAL memory) {
    const auto* bytes = static_cast<const char*>(GlobalLock(memory));
    if (bytes == nullptr) {
        return std::string();
    }
    std::string copy(bytes, GlobalSize(memory));
    GlobalUnlock(memory);
    return copy;
}

HGLOBAL text_block(std::string_view utf8) {
    const std::u16string units = utf8_to_utf16_lenient(utf8);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(char16_t));
    if (auto* target = static_cast<char16_t*>(GlobalLock(memory))) {
        std::copy(units.begin(), units.end(), target);
        target[units.size()] = u'\0';
        GlobalUnlock(memory);
    }
    return memory;
}

// The window system's clipboard gets the process's new offer: its Unicode text, the text its owner renders
// when a client asks for it, or nothing.
void publish_text() {
    const clipboard_entry* text = find_entry(CF_UNICODETEXT);
    clipboard_offer offer;
    if (text != nullptr && text->memory != nullptr) {
        offer = clipboard_offer{clipboard_offer::kind::text, utf16_to_utf8(block_text(text->memory))};
    } else if (text != nullptr && clipboard().owner != nullptr) {
        offer.what = clipboard_offer::kind::on_demand;
    }
    if (backend* system = window_system()) {
        system->offer_clipboard(offer);
    }
}

// The clipboard is another application's now: it is emptied and has no owner. The previous owner is
// returned, to hear of it once everything is settled.
HWND give_up_clipboard() {
    free_entries();
    return std::exchange(clipboard().owner, nullptr);
}

// The previous owner hears that it lost the clipboard as from EmptyClipboard. It hears last, so that a
// clipboard call it makes meanwhile finds the clipboard given up and tells nobody again, and what that call
// imports or sets is not undone afterwards.
void tell_previous_owner(HWND owner) {
    if (owner != nullptr) {
        send_message(owner, WM_DESTROYCLIPBOARD, 0, 0);
    }
}

// When another application changed the window system's clipboard since the process last looked, the
// clipboard is theirs and their text is imported. True when it changed.
bool follow_system_clipboard() {
    backend* system = window_system();
    if (system == nullptr || clipboard().open) {
        return false;
    }
    const std::optional<std::string> text = system->clipboard_changed_elsewhere();
    if (!text) {
        return false;
    }
    const HWND previous_owner = give_up_clipboard();
    // Text whose memory could not be allocated is not offered: a format without memory or an owner to
    // render it would show as available and read as nothing.
    if (const HGLOBAL memory = text->empty() ? nullptr : text_block(*text); memory != nullptr) {
        clipboard().entries.push_back(clipboard_entry{CF_UNICODETEXT, memory});
    }
    tell_previous_owner(previous_owner);
    return true;
}

// Asks the owner to render a format offered on demand; the format's memory afterwards, if any.
HGLOBAL render_on_demand(UINT format) {
    clipboard_state& board = clipboard();
    const clipboard_entry* entry = find_entry(format);
    if (entry == nullptr) {
        return nullptr;
    }
    if (entry->memory == nullptr && board.owner != nullptr && !board.rendering) {
        board.rendering = format;
        ++board.render_requests;
        send_message(board.owner, WM_RENDERFORMAT, format, 0);
        board.rendering.reset();
        entry = find_entry(format);
    }
    return entry != nullptr ? entry->memory : nullptr;
}

// A block the clipboard already keeps under another format: taking it twice would free it twice.
bool held_under_other_format(UINT format, HGLOBAL memory) {
    const auto& entries = clipboard().entries;
    return memory != nullptr &&
           std::any_of(entries.begin(), entries.end(), [&](const clipboard_entry& entry) {
               return entry.memory == memory && entry.format != format;
           });
}

// Other applications stop seeing text that nobody can render any more, unless theirs replaced it.
void withdraw_unrendered_text() {
    if (!follow_system_clipboard()) {
        publish_text();
    }
}

bool has_formats_to_render() {
    const auto& entries = clipboard().entries;
    return std::any_of(entries.begin(), entries.end(),
                       [](const clipboard_entry& entry) { return entry.memory == nullptr; });
}

} // namespace

void clipboard_owner_destroying(HWND window) {
    if (clipboard().owner == window && has_formats_to_render()) {
        send_message(window, WM_RENDERALLFORMATS, 0, 0);
    }
}

void clipboard_window_forgotten(HWND window) {
    clipboard_state& board = clipboard();
    if (board.open && board.opened_by == window) {
        CloseClipboard();
    }
    if (board.owner != window) {
        return;
    }
    board.owner = nullptr;
    const clipboard_entry* text = find_entry(CF_UNICODETEXT);
    const bool text_withdrawn = text != nullptr && text->memory == nullptr;
    std::erase_if(board.entries, [](const clipboard_entry& entry) { return entry.memory == nullptr; });
    if (!text_withdrawn) {
        return;
    }
    // While the clipboard is open another application's copy is not looked at yet: offering now would take
    // the window system's clipboard back from it.
    if (board.open) {
        board.withdrawal_pending = true;
    } else {
        withdraw_unrendered_text();
    }
}

std::optional<std::string> clipboard_text_for_window_system() {
    // What the clipboard holds now is not the published offer's until CloseClipboard commits it.
    if (clipboard().open && clipboard().offer_changed) {
        return std::nullopt;
    }
    const HGLOBAL memory = render_on_demand(CF_UNICODETEXT);
    return memory != nullptr ? std::optional<std::string>(utf16_to_utf8(block_text(memory))) : std::nullopt;
}

void clipboard_taken_by_other_client() {
    if (!clipboard().open) {
        tell_previous_owner(give_up_clipboard());
    }
}

bool clipboard_taken_by_other_application(std::string_view utf8, bool noticed) {
    backend* system = window_system();
    if (system == nullptr || clipboard().open) {
        return false;
    }
    system->copy_as_other_client(std::string(utf8));
    if (noticed) {
        follow_system_clipboard();
    }
    return true;
}

std::optional<std::string> clipboard_read_by_other_application(UINT format) {
    if (clipboard().open) {
        return std::nullopt;
    }
    follow_system_clipboard();
    const HGLOBAL memory = render_on_demand(format);
    if (memory == nullptr) {
        return std::nullopt;
    }
    return format == CF_UNICODETEXT ? utf16_to_utf8(block_text(memory)) : block_bytes(memory);
}

bool clipboard_holds(HANDLE memory) {
    const auto& entries = clipboard().entries;
    return memory != nullptr &&
           std::any_of(entries.begin(), entries.end(),
                       [&](const clipboard_entry& entry) { return entry.memory == memory; });
}

void set_clipboard_owner(HWND window) {
    clipboard().owner = window;
}

std::optional<HWND> clipboard_opened_by() {
    return clipboard().open ? std::optional<HWND>(clipboard().opened_by) : std::nullopt;
}

std::string system_clipboard_text() {
    backend* system = window_system();
    return system != nullptr ? system->clipboard_text() : std::string();
}

uint64_t clipboard_render_requests() {
    return clipboard().render_requests;
}

size_t system_clipboard_transfers() {
    backend* system = started_window_system();
    return system != nullptr ? system->clipboard_transfers() : 0;
}

} // namespace detail

using namespace detail;

BOOL OpenClipboard(HWND window) {
    clipboard_state& board = clipboard();
    if (call_fails("OpenClipboard") || (board.open && board.opened_by != window)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window != nullptr && find_window(window) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (board.open) {
        return TRUE;
    }
    follow_system_clipboard();
    board.open = true;
    board.opened_by = window;
    board.emptied_without_owner = false;
    board.offer_changed = false;
    return TRUE;
}

BOOL CloseClipboard() {
    note_call("CloseClipboard");
    clipboard_state& board = clipboard();
    if (!board.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    board.open = false;
    board.opened_by = nullptr;
    const bool withdrawal_pending = std::exchange(board.withdrawal_pending, false);
    // Other formats stay inside the process: only a new offer of the text takes the window system's
    // clipboard, which may hold another application's text by now.
    if (std::exchange(board.offer_changed, false)) {
        publish_text();
    } else if (withdrawal_pending) {
        withdraw_unrendered_text();
    }
    return TRUE;
}

BOOL EmptyClipboard() {
    clipboard_state& board = clipboard();
    if (call_fails("EmptyClipboard") || !board.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    // An owner that empties the clipboard again while it hears of this emptying is not told a second time:
    // it would be told once per call, without end.
    if (board.owner != nullptr && !board.telling_owner) {
        struct telling {
            bool& flag;
            explicit telling(bool& f) : flag(f) { flag = true; }
            ~telling() { flag = false; }
        } const told(board.telling_owner);
        send_message(board.owner, WM_DESTROYCLIPBOARD, 0, 0);
    }
    free_entries();
    // The owner closed the clipboard while it heard of the emptying, or destroyed the window that had it
    // open: no CloseClipboard is left to offer the emptied clipboard to the window system, so it is offered
    // now, and the clipboard has no owner.
    if (!board.open) {
        board.owner = nullptr;
        publish_text();
        return TRUE;
    }
    board.owner = board.opened_by;
    board.emptied_without_owner = board.opened_by == nullptr;
    board.offer_changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
    clipboard_state& board = clipboard();
    if (call_fails("SetClipboardData")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const bool rendering_it = board.rendering == format;
    if ((!board.open && !rendering_it) || board.emptied_without_owner) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format == 0 || (memory != nullptr && !is_global_memory(memory)) ||
        (memory == nullptr && board.owner == nullptr) || held_under_other_format(format, memory)) {
        SetLastError(format == 0 || memory == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    clipboard_entry* entry = find_entry(format);
    if (entry == nullptr) {
        entry = &board.entries.emplace_back(clipboard_entry{format, nullptr});
    } else if (entry->memory != nullptr && entry->memory != memory) {
        free_global_memory(entry->memory);
    }
    entry->memory = memory;
    if (format == CF_UNICODETEXT && !rendering_it) {
        board.offer_changed = true;
    } else if (format == CF_UNICODETEXT && !board.offer_changed && memory != nullptr) {
        // The text of the offer the window system already has, rendered for a read: handed to that offer
        // rather than offered anew.
        if (backend* system = window_system()) {
            system->clipboard_offer_rendered(utf16_to_utf8(block_text(memory)));
        }
    }
    SetLastError(ERROR_SUCCESS);
    return memory;
}

HANDLE GetClipboardData(UINT format) {
    if (!clipboard().open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    return render_on_demand(format);
}

HWND GetClipboardOwner() {
    follow_system_clipboard();
    return clipboard().owner;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    follow_system_clipboard();
    return find_entry(format) != nullptr ? TRUE : FALSE;
}

} // namespace vuro::platform

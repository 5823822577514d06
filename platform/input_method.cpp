/*
 * Keeps one input context per window of the process and turns the window system's composition and
 * commit events into the WM_IME_* messages a Win32 program expects. composition_event and
 * typed_text_event update a context and post the start, composition and end messages.
 * composition_result_taken moves the oldest queued commit into the result string, which
 * ImmGetCompositionStringW then reads. Two maps link a window to its handle and a handle to its
 * context. Contexts are made on first use and erased by input_method_window_forgotten.
 */
#include "platform/imm32.h"

#include "platform/detail/backend.h"
#include "platform/detail/coordinates.h"
#include "platform/detail/events.h"
#include "platform/detail/input_devices.h"
#include "platform/detail/state.h"
#include "platform/user32.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

namespace vuro::platform {

namespace detail {

namespace {

// One window's input context.
struct input_context {
    HWND window = nullptr;
    bool composing = false;
    std::u16string composition;
    std::u16string result;
    // Committed texts whose result messages are still queued, oldest first: several commits may arrive
    // before the program takes the first message, and each message reads its own text.
    std::deque<std::u16string> pending_results;
    // The last composition and candidate forms the program set, read by place_caret and
    // input_method_windows_of.
    input_method_windows placed;
};

struct input_method_state {
    std::map<HWND, HIMC> context_of_window;
    std::map<HIMC, input_context> contexts;
};

input_method_state& input_methods() {
    static input_method_state methods;
    return methods;
}

// The window's context, made on first use; null for a window that is not the process's.
input_context* context_for_window(HWND window) {
    if (find_window(window) == nullptr) {
        return nullptr;
    }
    input_method_state& methods = input_methods();
    auto found = methods.context_of_window.find(window);
    if (found == methods.context_of_window.end()) {
        // Both maps are filled together here and erased together below, so a handle in
        // context_of_window always has an entry in contexts.
        const HIMC handle = new_handle<HIMC>();
        found = methods.context_of_window.emplace(window, handle).first;
        methods.contexts[handle].window = window;
    }
    return &methods.contexts[found->second];
}

input_context* find_context(HIMC handle) {
    auto& contexts = input_methods().contexts;
    auto found = contexts.find(handle);
    return found == contexts.end() ? nullptr : &found->second;
}

// Tells the window system where the caret is: from the composition point down to the candidate point,
// where the input method puts its candidate list.
void place_caret(window_object& window, const input_context& context) {
    backend* system = started_window_system();
    const auto& composition = context.placed.composition;
    const auto& candidate = context.placed.candidate;
    if (system == nullptr || (!composition && !candidate)) {
        return;
    }
    // The rectangle is one pixel wide. It starts at the composition point, or at the candidate
    // point when only that is set, and reaches down to the candidate point, but is at least one
    // pixel tall. Example: composition (10,20) with candidate (10,40) gives {10,20,11,40}; with a
    // candidate at y 5 the bottom is 21.
    const POINT top = composition ? composition->ptCurrentPos : candidate->ptCurrentPos;
    const LONG below_top = saturated(int64_t(top.y) + 1);
    const LONG bottom = candidate ? std::max(candidate->ptCurrentPos.y, below_top) : below_top;
    system->place_text_input(window, RECT{top.x, top.y, saturated(int64_t(top.x) + 1), bottom});
}

void end_composition(input_context& context, HWND window) {
    context.composing = false;
    post_message(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

} // namespace

void composition_event(HWND window, std::u16string_view composition) {
    input_context* context = context_for_window(window);
    // An empty composition with none under way posts nothing. During a composition, an empty one
    // posts an empty GCS_COMPSTR update and then ends the composition.
    if (context == nullptr || (composition.empty() && !context->composing)) {
        return;
    }
    if (!context->composing) {
        context->composing = true;
        post_message(window, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    context->composition.assign(composition);
    const WPARAM last_unit = composition.empty() ? 0 : WPARAM(composition.back());
    post_message(window, WM_IME_COMPOSITION, last_unit, GCS_COMPSTR);
    if (composition.empty()) {
        end_composition(*context, window);
    }
}

void typed_text_event(HWND window, std::u16string_view units) {
    input_context* context = context_for_window(window);
    // Text typed outside a composition takes the plain text path and posts no IME messages.
    if (context == nullptr || !context->composing) {
        text_event(window, units);
        return;
    }
    context->composition.clear();
    // The text is queued rather than put in result because earlier commits may still be waiting
    // for their messages to be taken. The message is marked as carrying a result so that taking it
    // can move this text in.
    context->pending_results.emplace_back(units);
    const WPARAM last_unit = units.empty() ? 0 : WPARAM(units.back());
    post_message(window, WM_IME_COMPOSITION, last_unit, GCS_RESULTSTR).carries_composition_result = true;
    end_composition(*context, window);
}

void composition_result_taken(HWND window) {
    const auto found = input_methods().context_of_window.find(window);
    if (found == input_methods().context_of_window.end()) {
        return;
    }
    input_context& context = input_methods().contexts[found->second];
    // With nothing queued, result keeps its previous text.
    if (!context.pending_results.empty()) {
        context.result = std::move(context.pending_results.front());
        context.pending_results.pop_front();
    }
}

size_t pending_composition_results() {
    size_t pending = 0;
    for (const auto& [handle, context] : input_methods().contexts) {
        pending += context.pending_results.size();
    }
    return pending;
}

void set_composition_string(HWND window, LPARAM kind, std::u16string_view units) {
    if (input_context* context = context_for_window(window)) {
        (kind == GCS_RESULTSTR ? context->result : context->composition).assign(units);
    }
}

input_method_windows input_method_windows_of(HWND window) {
    auto& windows = input_methods().context_of_window;
    auto found = windows.find(window);
    return found == windows.end() ? input_method_windows{} : input_methods().contexts[found->second].placed;
}

void input_method_focus_lost(HWND window) {
    const auto found = input_methods().context_of_window.find(window);
    if (found == input_methods().context_of_window.end()) {
        return;
    }
    input_context& context = input_methods().contexts[found->second];
    // Losing focus discards the composition without committing it: the end message is posted, but
    // no GCS_RESULTSTR.
    if (context.composing) {
        context.composition.clear();
        end_composition(context, window);
    }
}

void input_method_window_forgotten(HWND window) {
    input_method_state& methods = input_methods();
    const auto found = methods.context_of_window.find(window);
    if (found != methods.context_of_window.end()) {
        // Queued results go with the context, so a result message taken later finds no context and
        // changes nothing.
        methods.contexts.erase(found->second);
        methods.context_of_window.erase(found);
    }
}

} // namespace detail

using namespace detail;

HIMC ImmGetContext(HWND window) {
    if (call_fails("ImmGetContext") || context_for_window(window) == nullptr) {
        return nullptr;
    }
    // context_for_window has already made the entry, so operator[] only looks it up.
    return input_methods().context_of_window[window];
}

BOOL ImmReleaseContext(HWND window, HIMC context) {
    note_call("ImmReleaseContext");
    const input_context* found = find_context(context);
    // Nothing is freed; the call only checks that the handle belongs to that window.
    return found != nullptr && found->window == window ? TRUE : FALSE;
}

LONG ImmGetCompositionStringW(HIMC handle, DWORD index, LPVOID buffer, DWORD size) {
    const input_context* context = find_context(handle);
    if (context == nullptr || (LPARAM(index) != GCS_COMPSTR && LPARAM(index) != GCS_RESULTSTR)) {
        return IMM_ERROR_GENERAL;
    }
    const std::u16string& text = LPARAM(index) == GCS_RESULTSTR ? context->result : context->composition;
    const size_t bytes = text.size() * sizeof(char16_t);
    if (size == 0) {
        return LONG(bytes);
    }
    if (buffer == nullptr) {
        return IMM_ERROR_GENERAL;
    }
    // The size is rounded down to whole UTF-16 units. A 5-unit string read into 7 bytes copies and
    // returns 6. No terminator is written.
    const size_t copied = std::min<size_t>(bytes, size_t(size) / sizeof(char16_t) * sizeof(char16_t));
    std::memcpy(buffer, text.data(), copied);
    return LONG(copied);
}

BOOL ImmSetCompositionWindow(HIMC handle, const COMPOSITIONFORM* form) {
    note_call("ImmSetCompositionWindow");
    input_context* context = find_context(handle);
    window_object* window = context == nullptr ? nullptr : find_window(context->window);
    if (window == nullptr || form == nullptr) {
        return FALSE;
    }
    context->placed.composition = *form;
    // The form is kept even with no window system started; place_caret then returns without doing
    // anything.
    place_caret(*window, *context);
    return TRUE;
}

BOOL ImmSetCandidateWindow(HIMC handle, const CANDIDATEFORM* form) {
    note_call("ImmSetCandidateWindow");
    input_context* context = find_context(handle);
    window_object* window = context == nullptr ? nullptr : find_window(context->window);
    if (window == nullptr || form == nullptr) {
        return FALSE;
    }
    context->placed.candidate = *form;
    place_caret(*window, *context);
    return TRUE;
}

} // namespace vuro::platform

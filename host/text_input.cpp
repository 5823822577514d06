/*
 * Implements the single text-input session and the virtual-keyboard flags. begin_text_input opens
 * or replaces the composition and binds it to a window. update_surrounding_text, commit_text_input
 * and cancel_text_input act only on that active composition and its window. transfer_text_focus
 * ends any active composition and rebinds the window, and set_virtual_keyboard_state needs only
 * the "virtual-keyboard" capability. Each method passes check_service, then its own checks, then
 * logs its events; transfer can log two.
 */
#include "foundation/format.h"
#include "host/native_ui_host_provider.h"

#include <string>
#include <utility>

namespace vuro {

namespace {

std::string text_of(int32_t value) {
    return std::to_string(value);
}

} // namespace

bool native_ui_host_provider::begin_text_input(const std::string& window_id, const std::string& preedit_text,
                                               int32_t new_selection_start, int32_t new_selection_length,
                                               int32_t new_replacement_start, int32_t new_replacement_length,
                                               int32_t new_caret_x, int32_t new_caret_y,
                                               int32_t new_caret_width, int32_t new_caret_height,
                                               int32_t new_candidate_x, int32_t new_candidate_y,
                                               const std::string& new_purpose, const std::string& new_hints,
                                               bool dead_key, bool virtual_keyboard, int32_t thread,
                                               int32_t time, int32_t correlation) {
    // A refusal here uses "text-input" as its operation word; the method's own checks use
    // "text-input-begin".
    if (!check_service(thread, "text-input")) {
        return false;
    }
    // Caret and candidate positions may be anywhere (off-screen included); ranges and sizes may not be
    // negative.
    if (window_id.empty() || new_selection_start < 0 || new_selection_length < 0 ||
        new_replacement_start < 0 || new_replacement_length < 0 || new_caret_width < 0 ||
        new_caret_height < 0) {
        return reject("text-input-begin", "invalid-window-range-or-geometry");
    }
    // An active composition, in this window or another, is replaced without a cancel event. The texts are
    // copied first, so a copy that fails leaves the previous session whole.
    std::string new_window = window_id;
    std::string new_preedit = preedit_text;
    std::string stored_purpose = new_purpose;
    std::string stored_hints = new_hints;
    text_window = std::move(new_window);
    preedit = std::move(new_preedit);
    // Positions and sizes are stored as given. surrounding_text is not reset, so text from an
    // earlier session stays until the next update.
    selection_start = new_selection_start;
    selection_length = new_selection_length;
    replacement_start = new_replacement_start;
    replacement_length = new_replacement_length;
    caret_x = new_caret_x;
    caret_y = new_caret_y;
    caret_width = new_caret_width;
    caret_height = new_caret_height;
    candidate_x = new_candidate_x;
    candidate_y = new_candidate_y;
    purpose = std::move(stored_purpose);
    hints = std::move(stored_hints);
    composition_active = true;
    // Only the requested flag follows this call; keyboard_visible changes only through
    // set_virtual_keyboard_state or provider loss.
    keyboard_requested = virtual_keyboard;

    // A selection start of 2 and a length of 3 appear as "selection=2,3". The logged values are
    // the caller's arguments, the same ones just stored.
    const std::string ranges =
        format_placeholders("selection={0},{1}; replacement={2},{3}",
                            {text_of(new_selection_start), text_of(new_selection_length),
                             text_of(new_replacement_start), text_of(new_replacement_length)});
    const std::string caret =
        format_placeholders("caret={0},{1},{2},{3}", {text_of(new_caret_x), text_of(new_caret_y),
                                                      text_of(new_caret_width), text_of(new_caret_height)});
    const std::string candidate =
        format_placeholders("candidate={0},{1}; purpose={2}; hints={3}",
                            {text_of(new_candidate_x), text_of(new_candidate_y), new_purpose, new_hints});
    const std::string flags = format_placeholders("dead-key={0}; virtual-keyboard={1}",
                                                  {format_bool(dead_key), format_bool(virtual_keyboard)});
    // The window id is the log subject, and the latency is 3.
    record_host_event("text-input", window_id, "preedit",
                      format_placeholders("{0}; {1}; {2}; {3}", {ranges, caret, candidate, flags}), time,
                      correlation, 3);
    return true;
}

bool native_ui_host_provider::update_surrounding_text(const std::string& window_id, const std::string& text,
                                                      int32_t new_selection_start,
                                                      int32_t new_selection_length, int32_t delete_before,
                                                      int32_t delete_after, int32_t thread, int32_t time,
                                                      int32_t correlation) {
    if (!check_service(thread, "text-input")) {
        return false;
    }
    // After a commit or cancel, composition_active is false, so updates are refused until the next
    // begin. delete_before and delete_after are only range-checked and logged.
    if (!composition_active || window_id != text_window || new_selection_start < 0 ||
        new_selection_length < 0 || delete_before < 0 || delete_after < 0) {
        return reject("surrounding-text", "inactive-stale-window-or-invalid-range");
    }
    // The whole surrounding text is replaced, and the selection overwrites the one set by begin.
    surrounding_text = text;
    selection_start = new_selection_start;
    selection_length = new_selection_length;
    record_host_event("text-input", window_id, "surrounding-update",
                      format_placeholders("selection={0},{1}; delete={2},{3}",
                                          {text_of(new_selection_start), text_of(new_selection_length),
                                           text_of(delete_before), text_of(delete_after)}),
                      time, correlation, 2);
    return true;
}

bool native_ui_host_provider::commit_text_input(const std::string& window_id, const std::string& text,
                                                int32_t commit_replacement_start,
                                                int32_t commit_replacement_length, int32_t thread,
                                                int32_t time, int32_t correlation) {
    if (!check_service(thread, "text-input")) {
        return false;
    }
    // Like an update, a commit needs the active composition in the exact bound window.
    if (!composition_active || window_id != text_window || commit_replacement_start < 0 ||
        commit_replacement_length < 0) {
        return reject("text-input-commit", "inactive-stale-window-or-invalid-range");
    }
    // The event is logged before the composition ends. text_window stays bound, but further edits
    // need a new begin.
    record_host_event(
        "text-input", window_id, "commit",
        format_placeholders("text={0}; replacement={1},{2}",
                            {text, text_of(commit_replacement_start), text_of(commit_replacement_length)}),
        time, correlation, 2);
    // Only the preedit is cleared; ranges, caret, purpose and hints remain until the next begin.
    preedit.clear();
    composition_active = false;
    return true;
}

bool native_ui_host_provider::cancel_text_input(const std::string& window_id, const std::string& detail,
                                                int32_t thread, int32_t time, int32_t correlation) {
    if (!check_service(thread, "text-input")) {
        return false;
    }
    if (!composition_active || window_id != text_window) {
        return reject("text-input-cancel", "inactive-or-stale-window");
    }
    // Unlike commit, the caller's detail is logged as given.
    record_host_event("text-input", window_id, "cancel", detail, time, correlation, 1);
    preedit.clear();
    composition_active = false;
    return true;
}

bool native_ui_host_provider::transfer_text_focus(const std::string& from_window,
                                                  const std::string& to_window, int32_t thread, int32_t time,
                                                  int32_t correlation) {
    if (!check_service(thread, "text-input")) {
        return false;
    }
    // Without an active composition there is no session to compare the source window with.
    if (to_window.empty() || (composition_active && from_window != text_window)) {
        return reject("text-focus-transfer", "invalid-source-or-destination");
    }
    // Both events share the caller's time and correlation, and record_host_event raises the second
    // event's time. At time 50, after an earlier event at 40, the cancel is logged at 50 and the
    // focus event at 51.
    if (composition_active) {
        record_host_event("text-input", from_window, "focus-cancel", "composition-cancelled-before-transfer",
                          time, correlation, 1);
        composition_active = false;
        preedit.clear();
    }
    // Rebinding opens no composition, so updates and commits stay refused until begin_text_input.
    text_window = to_window;
    record_host_event("text-input", to_window, "focus", format_placeholders("from={0}", {from_window}), time,
                      correlation, 1);
    return true;
}

bool native_ui_host_provider::set_virtual_keyboard_state(bool requested, bool visible,
                                                         const std::string& state_text, int32_t thread,
                                                         int32_t time, int32_t correlation) {
    if (!check_service(thread, "virtual-keyboard")) {
        return false;
    }
    // Any combination is accepted, including visible without requested. The subject is
    // text_window, which is empty if no session was ever bound.
    keyboard_requested = requested;
    keyboard_visible = visible;
    record_host_event("text-input", text_window, "virtual-keyboard",
                      format_placeholders("requested={0}; visible={1}; state={2}",
                                          {format_bool(requested), format_bool(visible), state_text}),
                      time, correlation, 1);
    return true;
}

} // namespace vuro

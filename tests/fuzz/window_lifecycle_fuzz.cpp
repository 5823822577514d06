// Fuzzes the window and message calls of the platform layer on SDL's offscreen driver: class registration,
// windows with and without owners (live, destroyed, being destroyed, made up), destruction, showing,
// placing, capture and activation, sending and posting to live, destroyed and made-up handles, the user
// closing, moving and resizing a window or clicking and typing in it (through the window system), and
// pumping (the layer's calls and the canvas runtime's pump), also from inside the window procedure. Windows
// of the canvas runtime's own class (without a record) take part too. The procedure the target installs
// records every message and reacts as the input planned (destroys its own or another window, creates one,
// sends, posts, pumps, takes the capture, ...). Checked: WM_NCCREATE comes first, WM_DESTROY and
// WM_NCDESTROY once each and in that order, WM_CREATE names the class WM_NCCREATE named, no message reaches
// a procedure once its WM_NCDESTROY is handled, owned windows are destroyed (or already being destroyed)
// before their owner's WM_NCDESTROY, a sent message reaches its procedure once and answers what the
// procedure answered, a posted message is dispatched once, to its window, in posting order, and not at all
// once the window is gone; calls on a destroyed or made-up handle fail with ERROR_INVALID_WINDOW_HANDLE and
// IsWindow is false for them; capture and focus never name a destroyed window; no window object outlives
// the input.

#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "platform/kernel32.h"
#include "platform/test_interface.h"
#include "platform/user32.h"
#include "platform/win32_constants.h"

#include "tests/fuzz/fuzz_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

// One global pointer, run, ties the entry point to the window procedure. LLVMFuzzerTestOneInput
// builds a run_state on its stack, reads the planned reactions, then runs steps that each take an
// opcode byte and its argument bytes. Helpers such as create, destroy, send_serial, post_serial
// and pump make calls and compare the results with what recording_procedure has written into the
// logs and the serial bookkeeping. recording_procedure hands each message to react, which may call
// the same helpers again, nested up to max_depth. After each step the entry point checks
// invariants that span all windows, and finish destroys what is left, drains the queue and checks
// that nothing remains.
const char* const vuro::fuzz::target_name = "window_lifecycle_fuzz";

namespace {

using namespace vuro;
using namespace vuro::platform;

using fuzz::check;
using fuzz::fail;

using reader = fuzz::byte_reader;

// Registered once with recording_procedure, and kept registered across inputs: class_operation
// registers it again whenever it unregisters it.
constexpr const char16_t* recorded_class = u"FuzzRecorded";
// The same letters with their ASCII case flipped; create still expects a window from it, and
// class_operation unregisters through it, so class lookup must ignore case.
constexpr const char16_t* recorded_class_other_case = u"fUZZrECORDED";
// Only the first eight windows of an input get a slot; pick_window and planned reactions reach
// only these, and later recorded windows keep slot == slot_count and never react.
constexpr size_t slot_count = 8;
// Bounds reaction nesting, since a reaction's calls send messages that can fire further reactions.
constexpr int max_depth = 6;

// Messages a planned reaction may answer.
constexpr UINT triggers[] = {WM_NCCREATE, WM_CREATE,     WM_SIZE,    WM_MOVE,     WM_SHOWWINDOW,
                             WM_ACTIVATE, WM_SETFOCUS,   WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY,
                             WM_APP,      WM_CAPTURECHANGED, WM_CLOSE, WM_ACTIVATEAPP};

// What a planned reaction does once its trigger arrives. count is only the modulus for decoding
// input bytes, so a decoded action is never count itself.
enum class action : uint8_t {
    destroy_self,
    destroy_slot,
    create_owned,
    create_unowned,
    send_to_slot,
    post_to_slot,
    pump,
    capture_self,
    release_capture,
    foreground_slot,
    show_self,
    place_self,
    refuse_creation,
    post_close_self,
    canvas_pump,
    send_close_self,
    class_call,
    count
};

// Fires at most once, for the window in `slot` when that window receives `trigger`; argument is
// decoded differently by each action.
struct reaction {
    size_t slot = 0;
    UINT trigger = 0;
    action act = action::destroy_self;
    uint8_t argument = 0;
    bool fired = false;
};

// Per recorded window, the lifecycle counters that the once-only and ordering checks read.
struct window_log {
    HWND owner = nullptr;
    std::u16string class_name;
    size_t slot = slot_count; // slot_count: none
    int nccreate = 0;
    int create = 0;
    int destroy = 0;
    int ncdestroy = 0;
    bool gone = false;        // WM_NCDESTROY was handled
    uint64_t last_posted = 0; // the serial of the last posted WM_APP it was dispatched
};

// What one input has made and is waiting for.
struct run_state {
    std::map<HWND, window_log> logs; // the recorded windows (handles are never reused)
    std::vector<HWND> slots;         // windows in creation order, recorded or not
    std::set<HWND> canvas_windows;   // windows of the canvas runtime's class (not recorded)
    std::vector<reaction> reactions;
    // One counter shared by sends and posts. It starts at 1 and only grows, so a window's posted
    // serials rise in posting order; the serial travels as WM_APP's wParam and comes back as the
    // procedure's answer.
    uint64_t next_serial = 1;
    std::map<uint64_t, HWND> pending_posts; // posted WM_APP not yet dispatched, by serial
    std::set<uint64_t> maybe_taken;         // posted, and perhaps taken by a pump that does not tell
    // How often recording_procedure saw each sent serial; send_serial expects exactly one delivery
    // to a recorded window.
    std::map<uint64_t, int> sent_deliveries;
    // Lets the procedure tell a sent WM_APP from a posted one, since both carry a serial in
    // wParam.
    std::set<uint64_t> sent_serials;
    // Current reaction nesting; the entry point expects it back at zero after each step.
    int depth = 0;
    // Read before and after a call: a change means a procedure reacted meanwhile, and checks on
    // that call's outcome are skipped.
    int reactions_fired = 0;
    // Whether "FzDyn" is registered, as tracked by class_operation; create expects that class to
    // be unknown while this is false.
    bool dynamic_class = false;
};

// Set by LLVMFuzzerTestOneInput for one input and reset to null afterwards; the procedure checks
// it so that a message arriving outside an input is caught.
run_state* run = nullptr;

// Declared early because react calls both before their definitions.
void canvas_pump();
void class_operation(uint8_t choice);

// Fixed handle values, picked by choice modulo the table size: for example, choice 200 gives 200 %
// 6 = 2, the third entry.
HWND made_up_handle(uint8_t choice) {
    static const uintptr_t values[] = {0x1, 0x1008, 0xDEAD0001, uintptr_t(-2), 0x7FFFFFFF0, 0x123457};
    return reinterpret_cast<HWND>(values[choice % std::size(values)]);
}

// A window of the input by slot, a destroyed one, a made-up one, or none.
HWND pick_window(uint8_t choice) {
    // A choice below 200 cycles through the slots, so with three slots choice 7 gives slot 1.
    // Slots are never removed, so the result may be a destroyed window. With no slots yet, every
    // choice below 240 falls through to a made-up handle.
    if (choice < 200 && !run->slots.empty()) {
        return run->slots[choice % run->slots.size()];
    }
    if (choice < 240) {
        return made_up_handle(choice);
    }
    if (choice < 250) {
        // 240 to 249 name another application's window from the test interface; 250 to 255 give
        // null.
        return test::other_application_window();
    }
    return nullptr;
}

// Callers clear the last error before the call, so the error checked here can only have been set
// by that call.
void check_handle_refused(HWND handle, const char* what) {
    check(GetLastError() == ERROR_INVALID_WINDOW_HANDLE, what);
    check(IsWindow(handle) == FALSE, "IsWindow is false for a handle the calls refuse");
}

// Run after every step and at the end: none of the three may still name a window that has been
// destroyed.
void expect_capture_and_focus_live() {
    const HWND capture = GetCapture();
    check(capture == nullptr || IsWindow(capture), "the capture names no destroyed window");
    const HWND focus = GetFocus();
    check(focus == nullptr || IsWindow(focus), "the focus names no destroyed window");
    const HWND active = GetActiveWindow();
    check(active == nullptr || IsWindow(active), "the active window is a window");
}

// Liveness is read before the call, because afterwards IsWindow can no longer tell whether the
// window existed. A recorded window must have handled WM_DESTROY and WM_NCDESTROY by the time
// DestroyWindow returns.
BOOL destroy(HWND handle) {
    const bool was_live = IsWindow(handle) == TRUE;
    SetLastError(0);
    const BOOL destroyed = DestroyWindow(handle);
    if (destroyed == TRUE) {
        check(was_live, "DestroyWindow succeeds only for a window");
        check(IsWindow(handle) == FALSE, "IsWindow is false after DestroyWindow");
        if (const auto found = run->logs.find(handle); found != run->logs.end()) {
            check(found->second.destroy == 1 && found->second.ncdestroy == 1 && found->second.gone,
                  "a destroyed window had WM_DESTROY and WM_NCDESTROY once each");
        }
        // Canvas windows have no log, so the set is the only record of them.
        run->canvas_windows.erase(handle);
    } else {
        // A live window may be refused too, such as one already being destroyed
        // (expect_owned_windows_going relies on this); in that case only the error code is
        // checked.
        check(GetLastError() == ERROR_INVALID_WINDOW_HANDLE, "DestroyWindow refuses with ERROR_INVALID_WINDOW_HANDLE");
        if (!was_live) {
            check(IsWindow(handle) == FALSE, "a refused destruction makes no window");
        }
    }
    return destroyed;
}

// The serial goes into sent_serials before the send, so that the procedure counts a delivery
// instead of looking for a pending post. For a recorded window the answer must equal the serial:
// no planned reaction answers WM_APP, so the procedure returns wParam. Canvas windows get no
// delivery checks.
LRESULT send_serial(HWND handle) {
    const bool was_live = IsWindow(handle) == TRUE;
    const bool recorded = run->logs.count(handle) != 0;
    const uint64_t serial = run->next_serial++;
    run->sent_serials.insert(serial);
    SetLastError(0);
    const LRESULT answer = SendMessageW(handle, WM_APP, WPARAM(serial), 0);
    // operator[] inserts zero for a serial that no procedure saw, so an undelivered send reads 0.
    const int deliveries = run->sent_deliveries[serial];
    if (!was_live) {
        check(answer == 0 && deliveries == 0, "a message sent to no window reaches no procedure");
        check_handle_refused(handle, "SendMessageW to no window fails with ERROR_INVALID_WINDOW_HANDLE");
    } else if (recorded) {
        check(deliveries == 1, "a sent message reaches its procedure once");
        check(answer == LRESULT(serial), "SendMessageW answers what the procedure answered");
    }
    return answer;
}

void post_serial(HWND handle) {
    // A null handle posts to the thread and counts as a valid target.
    const bool was_live = handle == nullptr || IsWindow(handle) == TRUE;
    const uint64_t serial = run->next_serial++;
    SetLastError(0);
    const BOOL posted = PostMessageW(handle, WM_APP, WPARAM(serial), 0);
    if (was_live) {
        check(posted == TRUE, "PostMessageW to a window or the thread succeeds");
        // Crossed off later by taken (for thread and canvas posts), by recording_procedure on
        // dispatch, by a window's WM_NCDESTROY, or by settle_posts once the window is gone.
        run->pending_posts[serial] = handle;
    } else {
        check(posted == FALSE, "PostMessageW to no window fails");
        check_handle_refused(handle, "PostMessageW to no window fails with ERROR_INVALID_WINDOW_HANDLE");
    }
}

// A posted WM_APP taken from the queue: it was pending, for that window.
void taken(const MSG& message, bool removed) {
    if (message.message != WM_APP) {
        return;
    }
    // Serials that canvas_pump may have consumed without reporting are exempt from checks; a
    // removal finally forgets them.
    if (run->maybe_taken.count(uint64_t(message.wParam)) != 0) {
        if (removed) {
            run->maybe_taken.erase(uint64_t(message.wParam));
        }
        return;
    }
    const auto found = run->pending_posts.find(uint64_t(message.wParam));
    check(found != run->pending_posts.end(), "a queued WM_APP was posted and not yet taken");
    check(found->second == message.hwnd, "a posted message is handed out for its window");
    if (message.hwnd != nullptr) {
        check(IsWindow(message.hwnd) == TRUE, "no message is handed out for a destroyed window");
    }
    // Those of recorded windows are crossed off when their procedure sees them.
    if (removed && (message.hwnd == nullptr || run->canvas_windows.count(message.hwnd) != 0)) {
        run->pending_posts.erase(found);
    }
}

// Takes and dispatches up to `limit` messages; answers whether the queue ran dry.
bool pump(uint8_t how, int limit) {
    HWND filter = nullptr;
    UINT low = 0;
    UINT high = 0;
    switch (how % 5) {
    case 1:
        filter = pick_window(how / 5 * 7);
        break;
    case 2:
        low = WM_APP;
        high = WM_APP;
        break;
    case 3:
        filter = reinterpret_cast<HWND>(intptr_t(-1));
        break;
    case 4: {
        MSG message{};
        if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) == TRUE) {
            taken(message, false);
        }
        return false;
    }
    default:
        break;
    }
    MSG message{};
    for (int i = 0; i < limit; ++i) {
        if (PeekMessageW(&message, filter, low, high, PM_REMOVE) == FALSE) {
            return true;
        }
        if (filter != nullptr && filter != reinterpret_cast<HWND>(intptr_t(-1))) {
            check(message.hwnd == filter, "a window filter hands out only that window's messages");
        }
        if (filter == reinterpret_cast<HWND>(intptr_t(-1))) {
            check(message.hwnd == nullptr, "the thread filter hands out only thread messages");
        }
        // high is nonzero only for the WM_APP range filter.
        if (high != 0) {
            check(message.message >= low && message.message <= high, "a range filter hands out only that range");
        }
        // The bookkeeping is checked before dispatch, while the target window is sure to exist;
        // dispatch to a recorded window then crosses the post off inside recording_procedure.
        taken(message, true);
        TranslateMessage(&message);
        SetLastError(0);
        DispatchMessageW(&message);
    }
    return false;
}

// Bit 0 adds WS_VISIBLE; bit 1 selects WS_OVERLAPPEDWINDOW over WS_POPUP; bits 2 to 4 all set add
// WS_CHILD. For example, 0x1F gives a visible overlapped child.
DWORD style_of(uint8_t flags) {
    DWORD style = (flags & 1) != 0 ? WS_VISIBLE : 0;
    style |= (flags & 2) != 0 ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    if ((flags & 0x1C) == 0x1C) {
        style |= WS_CHILD;
    }
    return style;
}

// class_choice % 8 selects the class: 0, 6 and 7 the recorded class, 1 its other-case name, 2 the
// dynamic class, 3 the canvas runtime's class (registered first), and 4 and 5 a long and an empty
// name, both expected unknown.
HWND create(uint8_t class_choice, HWND owner, uint8_t flags, uint8_t size) {
    static const char16_t long_name[] = u"FuzzRecordedFuzzRecordedFuzzRecordedFuzzRecordedFuzzRecordedFuzzRecorded";
    const char16_t* class_name = recorded_class;
    bool known = true;
    bool canvas = false;
    switch (class_choice % 8) {
    case 1:
        class_name = recorded_class_other_case;
        break;
    case 2:
        class_name = u"FzDyn";
        known = run->dynamic_class;
        break;
    case 3:
        register_window_classes();
        class_name = opaque_window_class;
        canvas = true;
        break;
    case 4:
        class_name = long_name;
        known = false;
        break;
    case 5:
        class_name = u"";
        known = false;
        break;
    default:
        break;
    }
    const DWORD style = style_of(flags);
    const DWORD ex_style = (flags & 0x20) != 0 ? WS_EX_NOACTIVATE : 0;
    // Read before the call, since a reaction during creation may destroy the owner; a null owner
    // counts as live.
    const bool owner_live = owner == nullptr || IsWindow(owner) == TRUE;
    // Both top flag bits set make the layer fail the next CreateWindowExW, and that failure must
    // take precedence over every other outcome checked below.
    const bool fault = (flags & 0xC0) == 0xC0;
    if (fault) {
        test::fail_call("CreateWindowExW");
    }
    // Bit 7 requests the default width; otherwise the width is size % 40 - 4, from -4 to 35, so
    // widths can be negative. The x position is either the default or (size % 7) * 1000 - 3000,
    // from -3000 to 3000.
    const int width = (size & 0x80) != 0 ? CW_USEDEFAULT : int(size % 40) - 4;
    const int x = (size & 0x40) != 0 ? CW_USEDEFAULT : int(size % 7) * 1000 - 3000;
    SetLastError(0);
    const HWND made = CreateWindowExW(ex_style, class_name, u"fuzz", style, x, 10, width, int(size % 13), owner,
                                      nullptr, nullptr, nullptr);
    const DWORD error = GetLastError();
    if (fault) {
        test::clear_faults();
        check(made == nullptr && error == ERROR_NOT_ENOUGH_MEMORY, "a failed creation reports no memory");
        return nullptr;
    }
    // The expectations are checked in this order: injected fault, unknown class, dead owner, and
    // only then the other refusals.
    if (!known) {
        check(made == nullptr && error == ERROR_CANNOT_FIND_WND_CLASS, "an unknown class makes no window");
        return nullptr;
    }
    if (!owner_live) {
        check(made == nullptr && error == ERROR_INVALID_WINDOW_HANDLE, "a dead owner makes no window");
        return nullptr;
    }
    if (made == nullptr) {
        // Refused by the procedure, destroyed during creation, an owner being destroyed, or a child.
        check(error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_WINDOW_HANDLE || error == ERROR_NOT_SUPPORTED,
              "a refused creation says why");
        if (error == ERROR_NOT_SUPPORTED) {
            check((style & WS_CHILD) != 0 && owner == nullptr, "only a child without parent is not supported");
        }
        return nullptr;
    }
    // Together with the earlier check this means a child style never yields a window, whether or
    // not it has an owner.
    check((style & WS_CHILD) == 0, "no child window is made");
    check(IsWindow(made) == TRUE, "CreateWindowExW answers a window");
    // Canvas windows get no WM_NCCREATE record, so their slot is assigned here; recorded windows
    // got theirs in recording_procedure.
    if (canvas) {
        run->canvas_windows.insert(made);
        if (run->slots.size() < slot_count) {
            run->slots.push_back(made);
        }
    } else {
        const auto found = run->logs.find(made);
        check(found != run->logs.end() && found->second.nccreate == 1 && found->second.create == 1,
              "a made window had WM_NCCREATE and WM_CREATE");
        check(found->second.owner == owner, "WM_NCCREATE names the owner");
    }
    return made;
}

// Windows without a slot never react, and none react at max_depth. Every matching unfired reaction
// fires, in plan order, and is marked fired before its action runs, so a nested repeat of the same
// message cannot fire it again.
void react(HWND handle, UINT message, window_log& log, LRESULT& answer, bool& answered) {
    if (log.slot >= slot_count || run->depth >= max_depth) {
        return;
    }
    for (reaction& planned : run->reactions) {
        if (planned.fired || planned.slot != log.slot || planned.trigger != message) {
            continue;
        }
        planned.fired = true;
        ++run->reactions_fired;
        ++run->depth;
        const uint8_t argument = planned.argument;
        switch (planned.act) {
        case action::destroy_self:
            destroy(handle);
            break;
        case action::destroy_slot:
            destroy(pick_window(argument));
            break;
        case action::create_owned:
            // Bit 0 picks the recorded class or its other-case name; bit 1 picks a slot owner,
            // otherwise this window owns the new one. The mask 0x23 keeps only the visible,
            // overlapped and no-activate bits, so this creation is never a child and never an
            // injected fault.
            create(argument & 1, (argument & 2) != 0 ? pick_window(argument >> 2) : handle, argument & 0x23, argument);
            break;
        case action::create_unowned:
            // argument % 4 covers the recorded, other-case, dynamic and canvas classes. argument
            // >> 2 is at most 0x3F, so the fault bits are never both set, though all three child
            // bits can be.
            create(argument % 4, nullptr, argument >> 2, argument);
            break;
        case action::send_to_slot:
            send_serial(pick_window(argument));
            break;
        case action::post_to_slot:
            post_serial(pick_window(argument));
            break;
        case action::pump:
            // Takes between one and six messages.
            pump(argument, 1 + argument % 6);
            break;
        case action::capture_self:
            SetCapture(handle);
            break;
        case action::release_capture:
            ReleaseCapture();
            break;
        case action::foreground_slot:
            SetForegroundWindow(pick_window(argument));
            break;
        case action::show_self:
            // Commands 0 to 11, the same range that show checks.
            ShowWindow(handle, argument % 12);
            break;
        case action::place_self:
            SetWindowPos(handle, nullptr, argument, -int(argument), argument % 50, argument % 30,
                         (argument & 0x80) != 0 ? SWP_SHOWWINDOW : (argument & 0x40) != 0 ? SWP_HIDEWINDOW : 0);
            break;
        // FALSE to WM_NCCREATE or -1 to WM_CREATE refuses the creation; on any other trigger this
        // action does nothing.
        case action::refuse_creation:
            if (message == WM_NCCREATE) {
                answer = FALSE;
                answered = true;
            } else if (message == WM_CREATE) {
                answer = -1;
                answered = true;
            }
            break;
        case action::post_close_self:
            PostMessageW(handle, WM_CLOSE, 0, 0);
            break;
        case action::canvas_pump:
            canvas_pump();
            break;
        case action::send_close_self:
            SendMessageW(handle, WM_CLOSE, 0, 0);
            break;
        case action::class_call:
            class_operation(argument);
            break;
        case action::count:
            break;
        }
        --run->depth;
    }
}

// Windows owned by `owner` that were made and are not being destroyed: each must refuse DestroyWindow.
void expect_owned_windows_going(HWND owner) {
    for (const auto& [handle, log] : run->logs) {
        if (log.owner != owner || log.nccreate == 0 || log.gone) {
            continue;
        }
        if (IsWindow(handle) == FALSE) {
            continue; // refused during creation
        }
        SetLastError(0);
        check(DestroyWindow(handle) == FALSE, "an owned window is destroyed before its owner's WM_NCDESTROY");
    }
}

// The first message for an unknown handle creates its log, reading the owner and class from
// CREATESTRUCTW and giving it the next free slot.
LRESULT recording_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    check(run != nullptr, "no message outside an input");
    auto found = run->logs.find(handle);
    if (found == run->logs.end()) {
        check(message == WM_NCCREATE, "WM_NCCREATE is a window's first message");
        window_log log;
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        log.owner = create->hwndParent;
        log.class_name = create->lpszClass;
        if (run->slots.size() < slot_count) {
            log.slot = run->slots.size();
            run->slots.push_back(handle);
        }
        // emplace returns the new entry; std::map nodes never move, so the reference taken next
        // remains valid.
        found = run->logs.emplace(handle, log).first;
    }
    window_log& log = found->second;
    check(!log.gone, "no message reaches a procedure after WM_NCDESTROY");
    check(IsWindow(handle) == TRUE, "a procedure is called only for a window");
    switch (message) {
    case WM_NCCREATE:
        check(++log.nccreate == 1, "WM_NCCREATE comes once");
        break;
    case WM_CREATE:
        check(++log.create == 1 && log.nccreate == 1, "WM_CREATE comes once, after WM_NCCREATE");
        check(log.destroy == 0, "WM_CREATE comes before WM_DESTROY");
        // lpszClass is a pointer and is compared with the logged name by content.
        check(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpszClass == log.class_name,
              "WM_CREATE names the class WM_NCCREATE named");
        break;
    case WM_DESTROY:
        check(++log.destroy == 1, "WM_DESTROY comes once");
        break;
    case WM_NCDESTROY:
        check(++log.ncdestroy == 1 && log.destroy == 1, "WM_NCDESTROY comes once, after WM_DESTROY");
        // Checked again after the reactions, because those may create new owned windows.
        expect_owned_windows_going(handle);
        break;
    case WM_APP: {
        const uint64_t serial = uint64_t(wparam);
        if (run->sent_serials.count(serial) != 0) {
            ++run->sent_deliveries[serial];
        } else {
            const auto pending = run->pending_posts.find(serial);
            check(pending != run->pending_posts.end(), "a posted WM_APP is dispatched once");
            check(pending->second == handle, "a posted message is dispatched to its window");
            check(serial > log.last_posted, "a window's posted messages come in posting order");
            log.last_posted = serial;
            run->pending_posts.erase(pending);
        }
        break;
    }
    default:
        break;
    }
    LRESULT answer = 0;
    bool answered = false;
    react(handle, message, log, answer, answered);
    window_log& after = run->logs.at(handle); // the map may have grown; entries stay put
    // Marking the log gone only after the reactions keeps messages that the reactions cause from
    // failing the "after WM_NCDESTROY" check.
    if (message == WM_NCDESTROY) {
        expect_owned_windows_going(handle);
        after.gone = true;
        // Its queued messages go with it.
        std::erase_if(run->pending_posts, [&](const auto& entry) { return entry.second == handle; });
    }
    if (answered) {
        return answer;
    }
    // Echoing the serial is what lets send_serial compare the answer.
    if (message == WM_APP) {
        return LRESULT(wparam);
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

// The static initialiser runs once per process. setenv with 0 keeps any SDL_VIDEODRIVER already
// set; the offscreen default is in place before the first registration.
void register_recorded_class() {
    static bool registered = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(WNDCLASSEXW);
        window_class.lpfnWndProc = recording_procedure;
        window_class.lpszClassName = recorded_class;
        check(RegisterClassExW(&window_class) != 0, "the recorded class registers");
        return true;
    }();
    (void)registered;
}

// choice % 6 selects the check: 0 registers FzDyn, 1 registers a name that differs only in case, 2
// and 3 unregister, 4 registers an empty name, and 5 registers and drops a long name.
void class_operation(uint8_t choice) {
    static const char16_t long_name[] = u"FuzzDynamicFuzzDynamicFuzzDynamicFuzzDynamicFuzzDynamicFuzzDynamic";
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(WNDCLASSEXW);
    window_class.lpfnWndProc = recording_procedure;
    window_class.lpszClassName = u"FzDyn";
    SetLastError(0);
    switch (choice % 6) {
    case 0: {
        const ATOM atom = RegisterClassExW(&window_class);
        // Registering again must be refused for as long as dynamic_class says the class exists.
        if (run->dynamic_class) {
            check(atom == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS, "a class registers once");
        } else {
            check(atom != 0, "a new class registers");
            run->dynamic_class = true;
        }
        break;
    }
    case 1: {
        window_class.lpszClassName = u"fuzzrecorded";
        check(RegisterClassExW(&window_class) == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS,
              "class names are compared without ASCII case");
        break;
    }
    case 2:
    case 3: {
        // The dynamic class, or the recorded one (registered again at once when it went).
        const bool dynamic = choice % 6 == 2;
        const std::u16string name = dynamic ? u"FzDyn" : recorded_class;
        bool has_windows = false;
        for (const auto& [handle, log] : run->logs) {
            has_windows = has_windows || (IsWindow(handle) == TRUE && log.class_name == name);
        }
        // The recorded class is always registered when this runs, because every unregistration
        // below is followed at once by a new registration.
        const bool registered = dynamic ? run->dynamic_class : true;
        const BOOL unregistered = UnregisterClassW(dynamic ? u"FZdYN" : recorded_class_other_case, nullptr);
        if (!registered) {
            check(unregistered == FALSE && GetLastError() == ERROR_CANNOT_FIND_WND_CLASS,
                  "an unknown class does not unregister");
        } else if (has_windows) {
            check(unregistered == FALSE && GetLastError() == ERROR_CLASS_HAS_WINDOWS, "a class with windows stays");
        } else {
            check(unregistered == TRUE, "a class without windows unregisters");
            if (dynamic) {
                run->dynamic_class = false;
            } else {
                window_class.lpszClassName = recorded_class;
                check(RegisterClassExW(&window_class) != 0, "the recorded class registers again");
            }
        }
        break;
    }
    case 4:
        window_class.lpszClassName = u"";
        check(RegisterClassExW(&window_class) == 0 && GetLastError() == ERROR_INVALID_PARAMETER, "an empty name is refused");
        break;
    default:
        // Either outcome of the registration is accepted; a success is undone at once, so the name
        // never lingers.
        window_class.lpszClassName = long_name;
        if (RegisterClassExW(&window_class) != 0) {
            check(UnregisterClassW(long_name, nullptr) == TRUE, "a class without windows unregisters");
        }
        break;
    }
}

// Does nothing for a live window. Null, made-up and destroyed handles must be refused by every
// call, and the last error is cleared before each call so that each one proves its own error.
void refused_calls(HWND handle) {
    if (IsWindow(handle) == TRUE) {
        return;
    }
    RECT rect{};
    SetLastError(0);
    check(ShowWindow(handle, SW_SHOW) == FALSE, "ShowWindow on no window fails");
    check_handle_refused(handle, "ShowWindow on no window: ERROR_INVALID_WINDOW_HANDLE");
    SetLastError(0);
    check(SetWindowPos(handle, nullptr, 1, 2, 3, 4, 0) == FALSE, "SetWindowPos on no window fails");
    check_handle_refused(handle, "SetWindowPos on no window: ERROR_INVALID_WINDOW_HANDLE");
    SetLastError(0);
    check(UpdateWindow(handle) == FALSE, "UpdateWindow on no window fails");
    check_handle_refused(handle, "UpdateWindow on no window: ERROR_INVALID_WINDOW_HANDLE");
    SetLastError(0);
    check(GetWindowRect(handle, &rect) == FALSE, "GetWindowRect on no window fails");
    check_handle_refused(handle, "GetWindowRect on no window: ERROR_INVALID_WINDOW_HANDLE");
    SetLastError(0);
    check(GetClientRect(handle, &rect) == FALSE, "GetClientRect on no window fails");
    check_handle_refused(handle, "GetClientRect on no window: ERROR_INVALID_WINDOW_HANDLE");
    check(IsWindowVisible(handle) == FALSE && IsIconic(handle) == FALSE && IsZoomed(handle) == FALSE,
          "no window is visible, minimised or maximised");
    const HWND capture = GetCapture();
    // A refused SetCapture answers the current capture and leaves it unchanged.
    check(SetCapture(handle) == capture && GetCapture() == capture, "no window takes the capture");
    // The null handle is exempt from the foreground check.
    check(SetForegroundWindow(handle) == FALSE || handle == nullptr, "no window comes to the foreground");
}

// The resulting state is checked only when no reaction fired during ShowWindow and the window
// still exists.
void show(HWND handle, uint8_t command) {
    const bool was_live = IsWindow(handle) == TRUE;
    const int fired = run->reactions_fired;
    SetLastError(0);
    const BOOL was_visible_answer = ShowWindow(handle, command % 12);
    (void)was_visible_answer;
    if (!was_live) {
        check_handle_refused(handle, "ShowWindow on no window: ERROR_INVALID_WINDOW_HANDLE");
        return;
    }
    if (fired != run->reactions_fired || IsWindow(handle) == FALSE) {
        return; // a procedure changed things meanwhile
    }
    switch (command % 12) {
    case SW_MAXIMIZE:
        check(IsZoomed(handle) == TRUE && IsIconic(handle) == FALSE && IsWindowVisible(handle) == TRUE,
              "SW_MAXIMIZE maximises");
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        check(IsIconic(handle) == TRUE && IsWindowVisible(handle) == TRUE, "minimising minimises");
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        check(IsIconic(handle) == FALSE && IsZoomed(handle) == FALSE, "restoring restores");
        break;
    case SW_HIDE:
        check(IsWindowVisible(handle) == FALSE, "SW_HIDE hides");
        break;
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        check(IsWindowVisible(handle) == TRUE, "showing shows");
        break;
    // Any command from 0 to 11 without a case above is expected to be refused with
    // ERROR_INVALID_PARAMETER.
    default:
        check(GetLastError() == ERROR_INVALID_PARAMETER, "an unknown show command is refused");
        break;
    }
}

// The canvas runtime's pump: messages for no procedure that records them may be gone unseen after it.
void canvas_pump() {
    PumpMessages();
    // PumpMessages does not report what it dispatched, so thread and canvas posts move from
    // pending to maybe_taken. Posts to recorded windows stay pending, because their procedure
    // crosses them off.
    for (auto entry = run->pending_posts.begin(); entry != run->pending_posts.end();) {
        if (entry->second == nullptr || run->canvas_windows.count(entry->second) != 0) {
            run->maybe_taken.insert(entry->first);
            entry = run->pending_posts.erase(entry);
        } else {
            ++entry;
        }
    }
}

void settle_posts() {
    // Posts to windows that are gone were dropped with them.
    std::erase_if(run->pending_posts, [](const auto& entry) {
        // Thread messages, which have no window, are kept.
        return entry.second != nullptr && IsWindow(entry.second) == FALSE;
    });
}

// Up to four rounds, because reactions during destruction can create new windows. Copies of the
// containers are iterated because destroy and the procedures change them: logs grows and
// canvas_windows shrinks.
void finish() {
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        for (HWND handle : std::vector<HWND>(run->slots)) {
            if (IsWindow(handle) == TRUE) {
                destroy(handle);
                any = true;
            }
        }
        for (const auto& [handle, log] : std::map<HWND, window_log>(run->logs)) {
            if (IsWindow(handle) == TRUE) {
                destroy(handle);
                any = true;
            }
        }
        for (HWND handle : std::set<HWND>(run->canvas_windows)) {
            if (IsWindow(handle) == TRUE) {
                destroy(handle);
                any = true;
            }
        }
        if (!any) {
            break;
        }
    }
    bool dry = false;
    // Up to 16 pumps of 64 messages each must empty the queue; a pump loop that never ends would
    // fail the check that follows.
    for (int round = 0; round < 16 && !dry; ++round) {
        dry = pump(0, 64);
    }
    check(dry, "the queue runs dry");
    settle_posts();
    check(run->pending_posts.empty(), "every posted message was dispatched or dropped with its window");
    check(test::queued_message_count() == 0, "nothing is left queued");
    for (const auto& [handle, log] : run->logs) {
        check(IsWindow(handle) == FALSE, "every window is destroyed");
        if (log.create == 1) {
            check(log.destroy == 1 && log.ncdestroy == 1 && log.gone,
                  "every created window had WM_DESTROY and WM_NCDESTROY once");
        }
    }
    check(test::live_resources().windows == 0, "no window object outlives its destruction");
    // Keys are released before the capture check.
    test::release_all_keys();
    check(GetCapture() == nullptr, "no capture is left");
    expect_capture_and_focus_live();
    // Unregistering here relies on every window having been destroyed just above.
    if (run->dynamic_class) {
        check(UnregisterClassW(u"FzDyn", nullptr) == TRUE, "the dynamic class unregisters without windows");
    }
}

} // namespace

// Input layout: one byte gives the reaction count (byte % 10, so 0 to 9), then four bytes per
// reaction (slot, trigger, action, argument), then up to 40 steps, each an opcode byte (op % 16)
// with its argument bytes. Opcodes 13 and 15 fall to the default case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    register_recorded_class();
    run_state state;
    run = &state;
    reader in(data, size);
    const size_t reaction_count = in.byte() % 10;
    for (size_t i = 0; i < reaction_count; ++i) {
        reaction planned;
        planned.slot = in.byte() % slot_count;
        planned.trigger = triggers[in.byte() % std::size(triggers)];
        planned.act = action(in.byte() % uint8_t(action::count));
        planned.argument = in.byte();
        state.reactions.push_back(planned);
    }
    for (int step = 0; step < 40 && !in.done(); ++step) {
        const uint8_t op = in.byte();
        switch (op % 16) {
        case 0:
        case 1: {
            const uint8_t class_choice = in.byte();
            const uint8_t owner_choice = in.byte();
            // Owner bytes below 128 give no owner; 128 to 199 pick a slot through pick_window.
            const HWND owner = owner_choice < 128 ? nullptr : pick_window(owner_choice);
            const uint8_t flags = in.byte();
            create(class_choice, owner, flags, in.byte());
            break;
        }
        case 2:
            destroy(pick_window(in.byte()));
            break;
        case 3:
            show(pick_window(in.byte()), in.byte());
            break;
        case 4: {
            const HWND handle = pick_window(in.byte());
            const uint8_t a = in.byte();
            const uint8_t b = in.byte();
            SetLastError(0);
            const bool was_live = IsWindow(handle) == TRUE;
            // a spreads x from -5000 in steps of 97. b's top two bits select show (0x80) or hide
            // (0xC0), and its SWP_NOACTIVATE bit is passed through.
            const BOOL placed = SetWindowPos(handle, nullptr, int(a) * 97 - 5000, int(b) - 128, a % 64, b % 64,
                                             (a & 3) | ((b & 0xC0) == 0x80 ? SWP_SHOWWINDOW : 0) |
                                                 ((b & 0xC0) == 0xC0 ? SWP_HIDEWINDOW : 0) | (b & SWP_NOACTIVATE));
            check((placed == TRUE) == was_live, "SetWindowPos succeeds exactly for a window");
            break;
        }
        case 5:
            send_serial(pick_window(in.byte()));
            break;
        case 6:
            post_serial(pick_window(in.byte()));
            break;
        case 7: {
            const HWND handle = pick_window(in.byte());
            SetLastError(0);
            // A null handle posts WM_CLOSE to the thread and counts as a valid target.
            const bool was_live = IsWindow(handle) == TRUE || handle == nullptr;
            check((PostMessageW(handle, WM_CLOSE, 0, 0) == TRUE) == was_live, "posting WM_CLOSE");
            break;
        }
        case 8: {
            const uint8_t how = in.byte();
            pump(how, 1 + in.byte() % 16);
            break;
        }
        case 9: {
            const uint8_t choice = in.byte();
            // Bytes below 64 release the capture; higher bytes name a window through pick_window,
            // so 64 to 199 pick slots.
            if (choice < 64) {
                const int fired = state.reactions_fired;
                ReleaseCapture();
                // Unless the window losing it took it back while it heard of the loss.
                check(GetCapture() == nullptr || fired != state.reactions_fired, "ReleaseCapture leaves no capture");
            } else {
                const HWND handle = pick_window(choice);
                const bool was_live = IsWindow(handle) == TRUE;
                const int fired = state.reactions_fired;
                SetCapture(handle);
                // Checked only when the window was live, no reaction fired and the window still
                // exists.
                if (was_live && fired == state.reactions_fired && IsWindow(handle) == TRUE) {
                    check(GetCapture() == handle, "SetCapture takes the capture");
                }
            }
            break;
        }
        case 10: {
            const uint8_t choice = in.byte();
            const HWND handle = pick_window(choice);
            // The same byte decides both the window and the path: odd values activate through the
            // window system, even ones call SetForegroundWindow.
            if ((choice & 1) != 0) {
                test::activate_window(handle);
            } else {
                const bool was_live = IsWindow(handle) == TRUE;
                check((SetForegroundWindow(handle) == TRUE) == was_live, "SetForegroundWindow succeeds for a window");
            }
            break;
        }
        case 11:
            class_operation(in.byte());
            break;
        case 12: {
            const HWND handle = pick_window(in.byte());
            const uint8_t which = in.byte();
            const bool was_live = IsWindow(handle) == TRUE;
            SetLastError(0);
            // which % 4 selects WM_CLOSE, a system command (SC_CLOSE or SC_MINIMIZE by which % 8),
            // the canvas pump, or WM_CANCELMODE.
            if (which % 4 == 0) {
                SendMessageW(handle, WM_CLOSE, 0, 0);
            } else if (which % 4 == 1) {
                SendMessageW(handle, WM_SYSCOMMAND, which % 8 < 4 ? SC_CLOSE : SC_MINIMIZE, 0);
            } else if (which % 4 == 2) {
                canvas_pump();
            } else {
                SendMessageW(handle, WM_CANCELMODE, 0, 0);
            }
            // The canvas pump takes no handle, so it has no refusal to check.
            if (!was_live && which % 4 != 2) {
                check_handle_refused(handle, "SendMessageW to no window: ERROR_INVALID_WINDOW_HANDLE");
            }
            break;
        }
        case 14: {
            // The user acts through the window system; what it does arrives at the next pump.
            const HWND handle = pick_window(in.byte());
            const uint8_t what = in.byte();
            // The user can only act on a live window.
            if (IsWindow(handle) == FALSE) {
                break;
            }
            switch (what % 6) {
            case 0:
                test::request_close(handle);
                break;
            case 1:
                test::move_by_user(handle, int(what) * 3 - 200, int(what) - 90);
                break;
            case 2:
                test::resize_by_user(handle, 1 + what % 50, 1 + what % 37);
                break;
            case 3:
                test::mouse_move(handle, what % 20, what % 9);
                break;
            case 4:
                test::mouse_button(handle, VK_LBUTTON, (what & 0x40) == 0, what % 20, what % 9);
                break;
            default:
                test::key_down(handle, 0x41);
                test::key_up(handle, 0x41);
                break;
            }
            break;
        }
        default:
            refused_calls(pick_window(in.byte()));
            break;
        }
        // Invariants checked after every step: reactions have unwound, capture and focus are live,
        // posts to gone windows are dropped, and no gone window answers IsWindow.
        check(state.depth == 0, "reactions unwind");
        expect_capture_and_focus_live();
        settle_posts();
        for (const auto& [handle, log] : state.logs) {
            if (log.gone) {
                check(IsWindow(handle) == FALSE, "IsWindow is false after WM_NCDESTROY");
            }
        }
    }
    finish();
    run = nullptr;
    return 0;
}

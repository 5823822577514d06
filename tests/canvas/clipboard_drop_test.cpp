// The delayed-clipboard offer the window procedure serves, and files dropped onto a window.

#include "canvas/clipboard_drop.h"
#include "canvas/window_procedure.h"
#include "platform/test_clipboard_drop.h"
#include "platform/win32.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/platform/text_block.h"

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// What an application offering Unicode text with rendering on demand does, as the owner window: empty
// the clipboard, announce the format with a null handle, and keep the text in the delayed-clipboard block.
void offer_text(HWND owner, std::u16string_view text) {
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    // Passing a null handle announces the format for rendering on demand; because that call
    // returns null even when it succeeds, success is read from the last error on the next line
    // instead.
    SetClipboardData(CF_UNICODETEXT, nullptr);
    ASSERT_EQ(GetLastError(), ERROR_SUCCESS);
    ASSERT_TRUE(CloseClipboard());
    // The block is filled only after the clipboard is closed again. Setting clipboard_pending to 1
    // marks text that waits for a render request, which is what the later WM_RENDERFORMAT,
    // WM_DESTROYCLIPBOARD and destroy paths act on.
    delayed_clipboard_block& block = delayed_clipboard();
    block.clipboard_data = text_block(text);
    block.clipboard_owner = owner;
    block.clipboard_pending = 1;
}

// The block's fields, for comparing whole states.
struct block_state {
    // Expected states in the tests list these fields in this order, so {1, 1, 2, 1, 0, 0, 0,
    // window, false} reads as one event, pending, state 2, one render, no releases, nothing
    // reserved.
    uint64_t events, pending, state, renders, by_clipboard, by_window, reserved;
    HWND owner;
    // Only whether a data handle is present is kept, so whole states compare equal without
    // depending on the handle's value.
    bool has_data;
    bool operator==(const block_state&) const = default;
};

// Lets gtest print both states field by field when an EXPECT_EQ on block_state fails.
std::ostream& operator<<(std::ostream& out, const block_state& s) {
    return out << "{events " << s.events << ", pending " << s.pending << ", state " << s.state << ", renders "
               << s.renders << ", by clipboard " << s.by_clipboard << ", by window " << s.by_window
               << ", reserved " << s.reserved << ", owner " << s.owner << ", data " << s.has_data << "}";
}

// Copies the live block into a value, so a snapshot taken as "before" stays fixed while the
// runtime goes on changing the block.
block_state current_block() {
    const delayed_clipboard_block& b = delayed_clipboard();
    return block_state{b.clipboard_events,
                       b.clipboard_pending,
                       b.clipboard_state,
                       b.clipboard_render_count,
                       b.clipboard_released_by_clipboard,
                       b.clipboard_released_by_window,
                       b.clipboard_reserved,
                       b.clipboard_owner,
                       b.clipboard_data != nullptr};
}

TEST_F(canvas_test, ARenderRequestHandsThePendingTextToTheClipboardOnce) {
    window_record& record = open_window();
    offer_text(record.window, u"delayed \u00e9");
    const HANDLE data = delayed_clipboard().clipboard_data;
    EXPECT_EQ(pt::paste_by_other_application(), "delayed \xC3\xA9");
    // After one paste: one event, still pending, state 2, one render, and the block no longer
    // holds the data, which now belongs to the clipboard.
    EXPECT_EQ(current_block(), (block_state{1, 1, 2, 1, 0, 0, 0, record.window, false}));
    EXPECT_TRUE(pt::global_memory_live(data)) << "the clipboard owns it now";
    EXPECT_EQ(pt::system_clipboard_text(), "delayed \xC3\xA9");
    // A second render request returns 0 and changes no field, since the block has no data left to
    // hand over.
    EXPECT_EQ(SendMessageW(record.window, WM_RENDERFORMAT, CF_UNICODETEXT, 0), 0);
    EXPECT_EQ(current_block(), (block_state{1, 1, 2, 1, 0, 0, 0, record.window, false}))
        << "a later render finds no data";
    EXPECT_EQ(pt::paste_by_other_application(), "delayed \xC3\xA9");
}

TEST_F(canvas_test, ARenderRequestForAnotherFormatDoesNothing) {
    window_record& record = open_window();
    offer_text(record.window, u"text");
    const block_state before = current_block();
    pt::clear_calls();
    // A wParam beyond 32 bits names no format, not even the one its low 32 bits would.
    for (WPARAM format : {WPARAM(CF_TEXT), WPARAM(CF_BITMAP), WPARAM(CF_HDROP), WPARAM(0),
                          (WPARAM(1) << 32) | CF_UNICODETEXT}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(SendMessageW(record.window, WM_RENDERFORMAT, format, 0), 0);
    }
    EXPECT_EQ(current_block(), before);
    // No SetClipboardData call at all shows that none of these requests reached the clipboard.
    EXPECT_EQ(pt::call_count("SetClipboardData"), 0);
}

TEST_F(canvas_test, WithNothingPendingTheClipboardMessagesChangeNothing) {
    window_record& record = open_window();
    const block_state before = current_block();
    pt::clear_calls();
    for (UINT message : {WM_RENDERFORMAT, WM_RENDERALLFORMATS, WM_DESTROYCLIPBOARD}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(SendMessageW(record.window, message, CF_UNICODETEXT, 0), 0);
        EXPECT_EQ(current_block(), before);
    }
    // Calls were cleared just before, so an empty list means these messages made no platform call
    // of any kind.
    EXPECT_TRUE(pt::calls().empty());
}

TEST_F(canvas_test, AFailedSetClipboardDataKeepsTheDataForALaterRender) {
    window_record& record = open_window();
    offer_text(record.window, u"retry");
    const HANDLE data = delayed_clipboard().clipboard_data;
    pt::fail_call("SetClipboardData");
    // The first paste meets the failing SetClipboardData: nothing is counted, the state stays 0,
    // and the same data handle stays in the block.
    EXPECT_EQ(pt::paste_by_other_application(), std::nullopt);
    EXPECT_EQ(current_block(), (block_state{0, 1, 0, 0, 0, 0, 0, record.window, true}));
    EXPECT_EQ(delayed_clipboard().clipboard_data, data);
    // The second paste succeeds, so the fault hit only the first call and the kept data is
    // rendered then.
    EXPECT_EQ(pt::paste_by_other_application(), "retry");
    EXPECT_EQ(current_block(), (block_state{1, 1, 2, 1, 0, 0, 0, record.window, false}));
}

TEST_F(canvas_test, TheClipboardEmptiedElsewhereReleasesTheOfferWithState3) {
    // Both passes run in one process on one runtime state, so expected counts are given relative
    // to the snapshot taken before each offer.
    for (const bool rendered_first : {false, true}) {
        SCOPED_TRACE(rendered_first ? "rendered first" : "never rendered");
        window_record& record = open_window();
        const block_state before = current_block();
        offer_text(record.window, u"mine");
        delayed_clipboard().clipboard_reserved = 5; // cleared by the release
        const HANDLE data = delayed_clipboard().clipboard_data;
        if (rendered_first) {
            pt::paste_by_other_application();
        }
        ASSERT_TRUE(pt::copy_by_other_application("theirs"));
        // Never rendered gives one event, for the release; rendered first gives two, the render
        // and the release. Either way the state is 3, by_clipboard grows by one, and owner and
        // data are cleared.
        EXPECT_EQ(current_block(), (block_state{before.events + (rendered_first ? 2 : 1), 0, 3,
                                                before.renders + (rendered_first ? 1 : 0),
                                                before.by_clipboard + 1, 0, 0, nullptr, false}));
        EXPECT_FALSE(pt::global_memory_live(data)) << "freed by the runtime or by the clipboard";
        CloseWindow(record.id);
        // The offer is already gone, so closing the owner afterwards adds no release by window.
        EXPECT_EQ(delayed_clipboard().clipboard_released_by_window, 0u) << "nothing left to release";
    }
}

// The owner's destruction is where the layer first notices: a clipboard call made on the way releases the
// offer as emptied elsewhere, and WM_DESTROY does not release it a second time.
TEST_F(canvas_test, AClipboardTakenUnnoticedUntilTheOwnerIsDestroyedReleasesTheOfferOnce) {
    for (const bool rendered_first : {false, true}) {
        SCOPED_TRACE(rendered_first ? "rendered first" : "never rendered");
        window_record& record = open_window();
        const block_state before = current_block();
        offer_text(record.window, u"mine");
        if (rendered_first) {
            pt::paste_by_other_application();
        }
        ASSERT_TRUE(pt::copy_by_other_application_unnoticed("theirs"));
        CloseWindow(record.id);
        // The release is counted as by clipboard, not by window, and by_window stays at its
        // snapshot value, so the owner's destruction does not release it again.
        EXPECT_EQ(current_block(),
                  (block_state{before.events + (rendered_first ? 2 : 1), 0, 3,
                               before.renders + (rendered_first ? 1 : 0), before.by_clipboard + 1,
                               before.by_window, 0, nullptr, false}));
        // The other application's text survives the owner's destruction, so the flush on destroy
        // did not render over it.
        EXPECT_EQ(pt::system_clipboard_text(), "theirs");
    }
}

TEST_F(canvas_test, OnlyTheOwnerReleasesTheOfferOnWmDestroyClipboard) {
    window_record& record = open_window();
    // A second window of the same class that never made the offer. It must not be able to release
    // the owner's offer.
    const HWND bare = CreateWindowExW(0, opaque_window_class, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    offer_text(record.window, u"text");
    const block_state before = current_block();
    EXPECT_EQ(SendMessageW(bare, WM_DESTROYCLIPBOARD, 0, 0), 0);
    EXPECT_EQ(current_block(), before);
    EXPECT_EQ(SendMessageW(record.window, WM_DESTROYCLIPBOARD, 0, 0), 0);
    // Absolute counts hold here because each test case runs in its own process: one event, state
    // 3, no render and one release by clipboard.
    EXPECT_EQ(current_block(), (block_state{1, 0, 3, 0, 1, 0, 0, nullptr, false}));
    DestroyWindow(bare);
}

TEST_F(canvas_test, DestroyingTheOwnerRendersThePendingTextOnceAndReleasesWithState4) {
    window_record& record = open_window();
    offer_text(record.window, u"last words");
    const size_t blocks = pt::live_global_memory_blocks();
    pt::clear_calls();
    CloseWindow(record.id);
    // Two events, for the render and for the release, then state 4, one render and one release by
    // window.
    EXPECT_EQ(current_block(), (block_state{2, 0, 4, 1, 0, 1, 0, nullptr, false}));
    EXPECT_EQ(pt::system_clipboard_text(), "last words");
    EXPECT_EQ(pt::call_count("SetClipboardData"), 1);
    EXPECT_EQ(pt::call_count("OpenClipboard"), 2) << "WM_DESTROY flushes again and finds nothing to render";
    EXPECT_EQ(pt::call_count("CloseClipboard"), 2) << "each flush closes the clipboard it opened";
    EXPECT_EQ(pt::live_global_memory_blocks(), blocks) << "the clipboard keeps the text";
}

struct destroy_case {
    // name is only used as the trace label. With still_owner false, clipboard ownership is taken
    // away before the close. renders and clipboard_text are what the close is expected to leave
    // behind.
    const char* name;
    const char* failing_call;
    pt::fault_mode mode;
    bool still_owner;
    uint64_t renders;
    std::string clipboard_text;
};

TEST_F(canvas_test, DestroyingTheOwnerFreesWhateverWasNotRendered) {
    const destroy_case cases[] = {
        {"the first flush cannot open the clipboard", "OpenClipboard", pt::fault_mode::once, true, 1, "kept"},
        {"no flush can open the clipboard", "OpenClipboard", pt::fault_mode::always, true, 0, ""},
        {"the clipboard refuses the data", "SetClipboardData", pt::fault_mode::always, true, 0, ""},
        {"the window no longer owns the clipboard", nullptr, pt::fault_mode::once, false, 0, ""},
    };
    for (const destroy_case& wanted : cases) {
        SCOPED_TRACE(wanted.name);
        window_record& record = open_window();
        const block_state before = current_block();
        offer_text(record.window, u"kept");
        const HANDLE data = delayed_clipboard().clipboard_data;
        if (!wanted.still_owner) {
            pt::set_clipboard_owner(nullptr);
        }
        if (wanted.failing_call != nullptr) {
            pt::fail_call(wanted.failing_call, wanted.mode);
        }
        CloseWindow(record.id);
        // Cleared at once so that an always fault does not carry into the next pass, whose
        // open_window and offer_text call the clipboard again.
        pt::clear_faults();
        EXPECT_EQ(current_block(),
                  (block_state{before.events + wanted.renders + 1, 0, 4, before.renders + wanted.renders, 0,
                               before.by_window + 1, 0, nullptr, false}));
        // The handle is still live only when it was rendered and so handed to the clipboard.
        // Otherwise the destroy path has freed it.
        EXPECT_EQ(pt::global_memory_live(data), wanted.renders == 1);
        EXPECT_EQ(pt::system_clipboard_text(), wanted.clipboard_text);
    }
}

// ---- Dropped files -------------------------------------------------------------------------------------

struct drop_result {
    // code is 1 only when a single path was kept. detail is the number of dropped files, which the
    // printer labels "count".
    int64_t code;
    int64_t detail;
    std::string path;
    bool operator==(const drop_result&) const = default;
};

std::ostream& operator<<(std::ostream& out, const drop_result& r) {
    return out << "{code " << r.code << ", count " << r.detail << ", path \"" << r.path << "\"}";
}

drop_result dropped(const window_record& record) {
    return drop_result{record.event_code, record.event_detail, record.dropped_path};
}

void drop_files_and_pump(const window_record& record, std::vector<std::u16string> paths) {
    // The paths are moved into the drop. A null drop handle returns from this helper before any
    // pump.
    ASSERT_NE(pt::drop_files_utf16(record.window, std::move(paths)), nullptr);
    PumpMessages();
}

TEST_F(canvas_test, DroppedFilesAreCountedAndASingleOnesPathIsKept) {
    window_record& record = open_window();
    // A path with non-ASCII characters, which must come back unchanged after the round trip
    // through the drop.
    const std::vector<std::string> one = {"/tmp/caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.txt"};
    const std::vector<std::string> three = {"/a", "/b", "/c"};
    for (const auto& [paths, wanted] :
         {std::pair{one, drop_result{1, 1, one[0]}}, std::pair{three, drop_result{0, 3, ""}},
          std::pair{std::vector<std::string>{}, drop_result{0, 0, ""}}}) {
        SCOPED_TRACE(paths.size());
        // The record's last_event_sequence equals this value while the runtime's counter rises by
        // one. A drop event therefore takes the current number and then advances it.
        const int64_t sequence = get_window_runtime_state().event_sequence;
        const HDROP drop = pt::drop_files(record.window, paths);
        ASSERT_NE(drop, nullptr);
        PumpMessages();
        EXPECT_EQ(dropped(record), wanted);
        EXPECT_EQ(record.event_kind, files_dropped_event);
        EXPECT_EQ(record.last_event_sequence, sequence);
        EXPECT_EQ(get_window_runtime_state().event_sequence, sequence + 1);
        EXPECT_FALSE(pt::drop_handle_open(drop)) << "finished";
    }
}

TEST_F(canvas_test, ASinglePathIsKeptOnlyWhenItCanBeReadWhole) {
    window_record& record = open_window();
    // 32767 code units is the longest path kept whole. One unit more is counted but not kept.
    const std::u16string longest(32767, u'x');
    const struct {
        const char* name;
        std::u16string path;
        drop_result wanted;
    } cases[] = {
        {"empty", u"", {0, 1, ""}},
        {"32767 units", longest, {1, 1, std::string(32767, 'x')}},
        {"32768 units", longest + u"y", {0, 1, ""}},
        {"lone surrogate", std::u16string{u'/', char16_t(0xD800), u'z'}, {1, 1, "/\xEF\xBF\xBDz"}},
    };
    for (const auto& wanted : cases) {
        SCOPED_TRACE(wanted.name);
        // The same record is reused, so each drop overwrites the fields left by the one before.
        drop_files_and_pump(record, {wanted.path});
        EXPECT_EQ(dropped(record), wanted.wanted);
    }
    // The count and the length are read, then the path; a read of another length keeps nothing.
    pt::fail_call("DragQueryFileW", pt::fault_mode::once, 2);
    const HDROP drop = pt::drop_files(record.window, {"/x/y"});
    PumpMessages();
    // The file is still counted, but the mismatched read keeps no path.
    EXPECT_EQ(dropped(record), (drop_result{0, 1, ""}));
    // The drop handle is finished even when the path read fails.
    EXPECT_FALSE(pt::drop_handle_open(drop));
}

TEST_F(canvas_test, ADropForAWindowWithoutARecordIsNotRecorded) {
    window_record& record = open_window();
    const drop_result before = dropped(record);
    const int64_t sequence = get_window_runtime_state().event_sequence;
    // The handler is called directly with a window that has no record, so no record changes and no
    // event sequence number is used up.
    EXPECT_EQ(handle_window_message(pt::other_application_window(), WM_DROPFILES, 0, 0), 0);
    EXPECT_EQ(dropped(record), before);
    EXPECT_EQ(get_window_runtime_state().event_sequence, sequence);
}

} // namespace
} // namespace vuro::testing

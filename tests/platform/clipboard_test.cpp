/*
 * Exercises the platform layer's clipboard and global-memory calls, checking through its test
 * interface what another application would see and how many blocks stay allocated. The
 * clipboard_test fixture creates popup windows whose procedure logs every message and passes it to
 * one shared handler that a test may set. This lets a test script how an owner answers
 * WM_RENDERFORMAT, WM_RENDERALLFORMATS and WM_DESTROYCLIPBOARD. put_text runs the usual open,
 * empty, set and close sequence, and clipboard_messages drains the log down to the
 * clipboard-related messages. TearDown closes a clipboard left open and clears the handler, and
 * the fixture's windows are destroyed with the fixture.
 */
#include "platform/test_clipboard_drop.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/text_block.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Locks the block, copies its UTF-16 units up to the first null and unlocks it, so reading leaves
// the lock count as it was. A null or freed handle fails to lock and gives the marker <no block>,
// so a comparison with expected text fails visibly.
std::u16string block_text(HANDLE memory) {
    const auto* units = static_cast<const char16_t*>(GlobalLock(memory));
    if (units == nullptr) {
        return u"<no block>";
    }
    std::u16string text(units);
    GlobalUnlock(memory);
    return text;
}

// Windows whose procedure logs every message and answers the clipboard's requests as a test says.
class clipboard_test : public platform_test {
  protected:
    void TearDown() override {
        // A test that stops at a failed assertion may leave the clipboard open. Closing it here
        // keeps another window's OpenClipboard in a later test from being refused.
        if (pt::clipboard_opened_by()) {
            CloseClipboard();
        }
        platform_test::TearDown();
        // Cleared after the base teardown. A handler may capture a test's locals by reference, so
        // it must not run for any message after the test ends.
        on_message() = nullptr;
    }

    // One handler serves every window of the fixture. It is held in a function-local static so the
    // static window procedure can reach it; when it is empty, messages are only logged.
    static std::function<void(HWND, UINT, WPARAM)>& on_message() {
        static std::function<void(HWND, UINT, WPARAM)> handler;
        return handler;
    }

    // Logs before calling the handler, so a message sent from inside the handler is logged after
    // the message that caused it. Every message then goes on to DefWindowProcW.
    static LRESULT procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        log().push_back({window, message, wparam, lparam, 0});
        if (on_message()) {
            on_message()(window, message, wparam);
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    HWND make_clipboard_window() {
        // The lambda runs only on the first call in the process, so the class is registered once
        // and later tests reuse it.
        static const bool registered = [] {
            WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof(window_class);
            window_class.lpfnWndProc = procedure;
            window_class.lpszClassName = u"vuro_clipboard_test_window";
            return RegisterClassExW(&window_class) != 0;
        }();
        EXPECT_TRUE(registered);
        const HWND window = CreateWindowExW(0, u"vuro_clipboard_test_window", u"", WS_POPUP, 0, 0, 20, 20,
                                            nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        // Recorded so the destroyer can destroy the window when the fixture goes.
        windows_.push_back(window);
        return window;
    }

    // Opens the clipboard as the window, empties it and puts the text (or an offer, for nullopt) on it.
    static void put_text(HWND window, std::optional<std::u16string_view> text) {
        ASSERT_TRUE(OpenClipboard(window));
        ASSERT_TRUE(EmptyClipboard());
        // A null handle is an offer to render the format on demand. SetClipboardData answers with
        // the handle it took, so for an offer the expected answer is null.
        const HGLOBAL memory = text ? text_block(*text) : nullptr;
        EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
        ASSERT_TRUE(CloseClipboard());
    }

    // The clipboard messages the windows received, in order, as (window, message, wParam).
    static std::vector<std::tuple<HWND, UINT, WPARAM>> clipboard_messages() {
        std::vector<std::tuple<HWND, UINT, WPARAM>> messages;
        for (const logged_message& entry : log()) {
            if (entry.message == WM_RENDERFORMAT || entry.message == WM_RENDERALLFORMATS ||
                entry.message == WM_DESTROYCLIPBOARD || entry.message == WM_DESTROY) {
                messages.emplace_back(entry.window, entry.message, entry.wparam);
            }
        }
        // Clearing the whole log, not just the matching entries, makes each call report only what
        // arrived since the previous call. Tests call it and drop the result to start from a clean
        // log.
        log().clear();
        return messages;
    }

  private:
    // Destroys the fixture's windows when the fixture is destroyed. IsWindow skips windows a test
    // has already destroyed.
    struct destroyer {
        std::vector<HWND>& windows;
        ~destroyer() {
            for (HWND window : windows) {
                if (IsWindow(window)) {
                    DestroyWindow(window);
                }
            }
        }
    };
    std::vector<HWND> windows_;
    // Declared after windows_, so it is destroyed first, while the vector it refers to is still
    // alive.
    destroyer destroy_{windows_};
};

TEST_F(clipboard_test, TextOnTheClipboardReachesTheWindowSystemAndComesBack) {
    const HWND window = make_clipboard_window();
    const size_t blocks_before = pt::live_global_memory_blocks();
    // The text includes a character outside the Basic Multilingual Plane, which takes a surrogate
    // pair in UTF-16.
    put_text(window, u"caf\u00e9 \U0001F600");
    // The window system receives the same text in UTF-8.
    EXPECT_EQ(pt::system_clipboard_text(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(GetClipboardOwner(), window);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // Only the format that was set is available; no CF_TEXT is derived from it.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(block_text(GetClipboardData(CF_UNICODETEXT)), u"caf\u00e9 \U0001F600");
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(pt::paste_by_other_application(), std::nullopt) << "nobody else reads an open clipboard";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::live_global_memory_blocks(), blocks_before + 1) << "the clipboard keeps its block";
    EXPECT_EQ(pt::paste_by_other_application(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // The layer's own reads of the block (offering it, another application's paste) leave no lock behind.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE memory = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(GlobalLock(memory), nullptr);
    // The error is preset to a value no call here sets, so the check below shows that GlobalUnlock
    // itself stored ERROR_SUCCESS.
    SetLastError(12345);
    // FALSE with ERROR_SUCCESS means this unlock took the count to zero. The single lock above was
    // therefore the only one on the block.
    EXPECT_FALSE(GlobalUnlock(memory)) << "a lock is left";
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(clipboard_test, EmptyingTellsThePreviousOwnerAndFreesItsData) {
    const HWND first = make_clipboard_window();
    const HWND second = make_clipboard_window();
    put_text(first, u"one");
    // Drops the messages from the first put_text, so the next check sees only those caused by the
    // second.
    clipboard_messages();
    // Counted with the clipboard holding one block, whatever an earlier test in this process left on it.
    const size_t blocks_with_one = pt::live_global_memory_blocks();
    put_text(second, u"two");
    // Emptying as the second window tells the first window, the previous owner, with one
    // WM_DESTROYCLIPBOARD.
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{first, WM_DESTROYCLIPBOARD, 0}}));
    EXPECT_EQ(GetClipboardOwner(), second);
    EXPECT_EQ(pt::live_global_memory_blocks(), blocks_with_one) << "the first text is freed";
    put_text(second, u"three");
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{second, WM_DESTROYCLIPBOARD, 0}}))
        << "the owner hears of its own emptying too";
    EXPECT_EQ(pt::system_clipboard_text(), "three");
}

TEST_F(clipboard_test, CallsOutsideAnOpenClipboardAreRefused) {
    const HWND window = make_clipboard_window();
    put_text(window, u"on the clipboard");
    const HGLOBAL memory = text_block(u"kept");
    // The error is cleared before each refused call, so a code left by an earlier call cannot
    // satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(0);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(0);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    SetLastError(0);
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(pt::system_clipboard_text(), "on the clipboard") << "refused calls change nothing";

    ASSERT_TRUE(OpenClipboard(window));
    EXPECT_TRUE(OpenClipboard(window)) << "the window that has it open may open it again";
    // While the clipboard is open, another window is refused with ERROR_ACCESS_DENIED, and so is
    // an opening with no window.
    EXPECT_FALSE(OpenClipboard(make_clipboard_window()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(OpenClipboard(nullptr));
    int not_a_block = 0;
    // An address that never came from GlobalAlloc is not a block and is refused with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, &not_a_block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Format 0 is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SetClipboardData(0, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseClipboard());
    // A window of the other application is refused with ERROR_INVALID_WINDOW_HANDLE, even with the
    // clipboard closed.
    EXPECT_FALSE(OpenClipboard(pt::other_application_window()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(block_text(memory), u"kept") << "a refused block stays the caller's";
    // GlobalFree answers null when it frees the block, which confirms the refused block was still
    // the caller's to free.
    EXPECT_EQ(GlobalFree(memory), nullptr);
}

// One block held under two formats would be freed twice, or freed while the other format still reads it.
TEST_F(clipboard_test, ABlockHeldUnderAnotherFormatIsRefused) {
    const HWND window = make_clipboard_window();
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    const size_t blocks_before = pt::live_global_memory_blocks();
    const HGLOBAL shared = text_block(u"shared");
    // CF_TEXT now holds the block. Offering the same block under CF_UNICODETEXT is refused with
    // ERROR_INVALID_HANDLE and adds nothing.
    ASSERT_EQ(SetClipboardData(CF_TEXT, shared), shared);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, shared), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), shared) << "the format that holds it keeps it";
    const HGLOBAL replacement = text_block(u"replacement");
    // Replacing CF_TEXT's block frees the old one; this is the only place it is freed.
    EXPECT_EQ(SetClipboardData(CF_TEXT, replacement), replacement);
    EXPECT_FALSE(pt::global_memory_live(shared)) << "freed once, with the format that held it";
    EXPECT_EQ(SetClipboardData(CF_TEXT, replacement), replacement) << "setting a format's own block again";
    EXPECT_TRUE(CloseClipboard());
    // Only the replacement remains, so the count is one above where it started.
    EXPECT_EQ(pt::live_global_memory_blocks(), blocks_before + 1);
    // Only CF_TEXT holds data, so there is no Unicode text to publish.
    EXPECT_EQ(pt::system_clipboard_text(), "");
    // sizeof(u"replacement") counts 12 UTF-16 units including the terminator. The expected paste
    // is therefore those 24 bytes, unconverted.
    EXPECT_EQ(pt::paste_by_other_application(CF_TEXT),
              std::string(reinterpret_cast<const char*>(u"replacement"), sizeof(u"replacement")))
        << "another format is pasted as its whole block";
}

// Once on the clipboard a block is the clipboard's: a program that frees it anyway (the block it handed over,
// or one it read) must not leave the clipboard with a handle that it frees again later, when a newer fixed
// block of the program's may have the same address.
TEST_F(clipboard_test, ABlockOnTheClipboardIsNotFreedByTheProgram) {
    const HWND window = make_clipboard_window();
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    const std::u16string_view text = u"handed over";
    // A fixed block's handle is its address, so the text is copied straight into it without
    // GlobalLock.
    const HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(char16_t));
    ASSERT_NE(fixed, nullptr);
    std::memcpy(fixed, text.data(), text.size() * sizeof(char16_t));
    static_cast<char16_t*>(fixed)[text.size()] = u'\0';
    const HGLOBAL movable = text_block(u"bytes");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, fixed), fixed);
    ASSERT_EQ(SetClipboardData(CF_TEXT, movable), movable);
    // GlobalFree refuses each block the clipboard holds: it answers the handle, as on failure,
    // sets ERROR_INVALID_HANDLE and leaves the block live.
    for (const HGLOBAL memory : {fixed, movable}) {
        SetLastError(0);
        EXPECT_EQ(GlobalFree(memory), memory);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_TRUE(pt::global_memory_live(memory));
    }
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::system_clipboard_text(), "handed over");
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HGLOBAL read = GetClipboardData(CF_UNICODETEXT);
    EXPECT_EQ(GlobalFree(read), read) << "a block read from the clipboard stays the clipboard's too";
    EXPECT_EQ(block_text(GetClipboardData(CF_UNICODETEXT)), u"handed over");
    // Emptying frees both blocks the clipboard held, once each.
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(pt::global_memory_live(fixed)) << "the clipboard frees what it held";
    EXPECT_FALSE(pt::global_memory_live(movable));
    ASSERT_TRUE(CloseClipboard());
    // A new fixed block may land at an address that was just freed. GlobalFree frees it normally,
    // which shows the clipboard no longer claims that handle.
    const HGLOBAL own = GlobalAlloc(GMEM_FIXED, 8);
    EXPECT_EQ(GlobalFree(own), nullptr) << "a block off the clipboard is freed as before";
}

TEST_F(clipboard_test, ClipboardEmptiedWithoutAWindowHasNoOwnerAndTakesNoData) {
    const HWND window = make_clipboard_window();
    put_text(window, u"before");
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const HGLOBAL memory = text_block(u"set later");
    // After being emptied while opened with no window, the clipboard has no owner and refuses data
    // with ERROR_CLIPBOARD_NOT_OPEN.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    // The emptying is published: the earlier text is gone.
    EXPECT_EQ(pt::system_clipboard_text(), "");
    ASSERT_TRUE(OpenClipboard(window));
    // The refused block stayed the caller's, so it can be offered again.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory) << "a later opening may set data again";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::system_clipboard_text(), "set later");
}

// Opening the clipboard again as the window that has it open changes nothing: what it emptied and set is
// still offered at CloseClipboard, and a clipboard emptied without a window still takes no data.
TEST_F(clipboard_test, OpeningTheClipboardAgainKeepsWhatTheOpenClipboardWasChangedTo) {
    const HWND window = make_clipboard_window();
    put_text(window, u"before");
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    const HGLOBAL text = text_block(u"after");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, text), text);
    // Reopening as the same window keeps the emptying and the data set since then.
    EXPECT_TRUE(OpenClipboard(window));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::system_clipboard_text(), "after");

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // Reopening with no window does not give the clipboard an owner, so data is still refused.
    EXPECT_TRUE(OpenClipboard(nullptr));
    const HGLOBAL refused = text_block(u"refused");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, refused), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::system_clipboard_text(), "");
    // The refused block is still the test's, so the test frees it.
    GlobalFree(refused);
}

// An offer for rendering on demand needs an owner to render it: a clipboard opened without emptying it,
// after another application took it, has none.
TEST_F(clipboard_test, AnOfferWithoutAnOwnerIsRefused) {
    const HWND window = make_clipboard_window();
    // After the other application's copy the clipboard has no owner. Opening it here without
    // emptying does not make this window the owner.
    ASSERT_TRUE(pt::copy_by_other_application("theirs"));
    ASSERT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(OpenClipboard(window));
    SetLastError(0);
    // A null handle would be an offer. With no owner to render it, the offer is refused with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::system_clipboard_text(), "theirs");
}

TEST_F(clipboard_test, PlannedFaultsFailOnceAndLeaveTheClipboardAsItWas) {
    const HWND window = make_clipboard_window();
    put_text(window, u"old");
    // fail_call makes the next call of that name fail once; the retry that follows succeeds.
    pt::fail_call("OpenClipboard");
    EXPECT_FALSE(OpenClipboard(window));
    EXPECT_EQ(pt::clipboard_opened_by(), std::nullopt);
    ASSERT_TRUE(OpenClipboard(window));
    clipboard_messages();
    pt::fail_call("EmptyClipboard");
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_TRUE(clipboard_messages().empty()) << "the owner is not told of an emptying that failed";
    // The failed emptying left the old text in place.
    EXPECT_EQ(block_text(GetClipboardData(CF_UNICODETEXT)), u"old");
    pt::fail_call("SetClipboardData");
    const HGLOBAL memory = text_block(u"new");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    // The failed SetClipboardData took nothing, so the block is still live and can be offered
    // again.
    EXPECT_TRUE(pt::global_memory_live(memory));
    EXPECT_EQ(block_text(GetClipboardData(CF_UNICODETEXT)), u"old");
    // The same block is accepted on the retry and published at CloseClipboard.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::system_clipboard_text(), "new");
}

TEST_F(clipboard_test, AFormatOnOfferIsRenderedByItsOwnerWhenAsked) {
    const HWND window = make_clipboard_window();
    // The owner renders into whichever format it is asked for, calling SetClipboardData without
    // opening the clipboard.
    on_message() = [](HWND, UINT message, WPARAM format) {
        if (message == WM_RENDERFORMAT) {
            const HGLOBAL memory = text_block(u"rendered");
            EXPECT_EQ(SetClipboardData(UINT(format), memory), memory) << "no OpenClipboard while rendering";
        }
    };
    put_text(window, std::nullopt);
    EXPECT_EQ(pt::system_clipboard_text(), "") << "an offer is not text yet";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    clipboard_messages();
    // The paste finds an offer with nothing behind it. It sends the owner WM_RENDERFORMAT for
    // CF_UNICODETEXT and then returns the rendered text.
    EXPECT_EQ(pt::paste_by_other_application(), "rendered");
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{window, WM_RENDERFORMAT, CF_UNICODETEXT}}));
    EXPECT_EQ(pt::system_clipboard_text(), "rendered");
    // The rendered block stays on the clipboard, so a second paste does not ask the owner again.
    EXPECT_EQ(pt::paste_by_other_application(), "rendered");
    EXPECT_TRUE(clipboard_messages().empty()) << "rendered once";
}

TEST_F(clipboard_test, ReadingAnOfferInTheProcessRendersItFirst) {
    const HWND owner = make_clipboard_window();
    on_message() = [](HWND, UINT message, WPARAM format) {
        if (message == WM_RENDERFORMAT) {
            // The answer is not checked here; the read below shows whether the block arrived.
            SetClipboardData(UINT(format), text_block(u"late"));
        }
    };
    put_text(owner, std::nullopt);
    clipboard_messages();
    // Another window of this process opens the clipboard, and its read of the offer makes the
    // owner render first.
    ASSERT_TRUE(OpenClipboard(make_clipboard_window()));
    EXPECT_EQ(block_text(GetClipboardData(CF_UNICODETEXT)), u"late");
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{owner, WM_RENDERFORMAT, CF_UNICODETEXT}}));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pt::system_clipboard_text(), "late");
    EXPECT_EQ(GetClipboardOwner(), owner) << "rendering keeps the owner";
}

// An owner that reads the format it is asked to render, before it renders it, gets nothing and is not asked
// again from inside its own rendering.
TEST_F(clipboard_test, AnOwnerReadingTheFormatItRendersIsAskedOnce) {
    const HWND owner = make_clipboard_window();
    std::vector<HANDLE> read_while_rendering;
    on_message() = [&](HWND window, UINT message, WPARAM format) {
        if (message == WM_RENDERFORMAT) {
            // Inside its own rendering the owner opens the clipboard and reads the format it is
            // rendering. The read answers null instead of asking the owner again.
            ASSERT_TRUE(OpenClipboard(window));
            read_while_rendering.push_back(GetClipboardData(UINT(format)));
            ASSERT_TRUE(CloseClipboard());
            SetClipboardData(UINT(format), text_block(u"rendered"));
        }
    };
    put_text(owner, std::nullopt);
    clipboard_messages();
    EXPECT_EQ(pt::paste_by_other_application(), "rendered");
    // Exactly one read happened, and it returned null.
    EXPECT_EQ(read_while_rendering, std::vector<HANDLE>{nullptr});
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{owner, WM_RENDERFORMAT, CF_UNICODETEXT}}));
}

TEST_F(clipboard_test, AnOfferThatIsNotRenderedHoldsNothing) {
    const HWND owner = make_clipboard_window();
    put_text(owner, std::nullopt);
    // With no handler set the owner never renders, so the offer gives other applications nothing.
    EXPECT_EQ(pt::paste_by_other_application(), std::nullopt);
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(pt::paste_by_other_application(), std::nullopt) << "nobody else reads an open clipboard";
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(clipboard_test, ADestroyedOwnerRendersEverythingBeforeWmDestroyOrLosesItsOffers) {
    // The same steps run once with an owner that renders on WM_RENDERALLFORMATS and once with an
    // owner that does not.
    for (const bool renders : {true, false}) {
        SCOPED_TRACE(renders ? "renders" : "does not render");
        const HWND owner = make_clipboard_window();
        on_message() = [renders](HWND window, UINT message, WPARAM) {
            if (message == WM_RENDERALLFORMATS && renders) {
                // The window is still the owner while it renders everything, so it can open the
                // clipboard and set data as usual.
                ASSERT_TRUE(OpenClipboard(window));
                EXPECT_EQ(GetClipboardOwner(), window);
                SetClipboardData(CF_UNICODETEXT, text_block(u"flushed"));
                EXPECT_TRUE(CloseClipboard());
            }
        };
        put_text(owner, std::nullopt);
        clipboard_messages();
        // A window that owns nothing is destroyed first. It receives only WM_DESTROY, and the
        // offer survives.
        const HWND bystander = make_clipboard_window();
        ASSERT_TRUE(DestroyWindow(bystander));
        EXPECT_EQ(clipboard_messages(),
                  (std::vector<std::tuple<HWND, UINT, WPARAM>>{{bystander, WM_DESTROY, 0}}))
            << "only the owner renders";
        EXPECT_EQ(GetClipboardOwner(), owner);
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "a window that owned nothing went";
        ASSERT_TRUE(DestroyWindow(owner));
        // The owner receives WM_RENDERALLFORMATS before its WM_DESTROY. Once it is gone, the
        // clipboard has no owner and keeps only what was rendered.
        EXPECT_EQ(clipboard_messages(), (std::vector<std::tuple<HWND, UINT, WPARAM>>{
                                            {owner, WM_RENDERALLFORMATS, 0}, {owner, WM_DESTROY, 0}}));
        EXPECT_EQ(GetClipboardOwner(), nullptr);
        EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT), renders ? TRUE : FALSE);
        EXPECT_EQ(pt::system_clipboard_text(), renders ? "flushed" : "");
    }
}

TEST_F(clipboard_test, AWindowDestroyedWithTheClipboardOpenClosesIt) {
    const HWND window = make_clipboard_window();
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_UNICODETEXT, text_block(u"left open"));
    // Destroying the window that has the clipboard open closes the clipboard and publishes the
    // data set so far; another opening then succeeds.
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(pt::clipboard_opened_by(), std::nullopt);
    EXPECT_EQ(pt::system_clipboard_text(), "left open");
    EXPECT_TRUE(OpenClipboard(nullptr));
}

TEST_F(clipboard_test, TextCopiedByAnotherApplicationTakesTheClipboard) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"mine");
    const size_t blocks = pt::live_global_memory_blocks();
    clipboard_messages();
    // The other application's copy tells the owner it lost the clipboard and leaves the clipboard
    // with no owner.
    ASSERT_TRUE(pt::copy_by_other_application("theirs \xE2\x82\xAC"));
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_EQ(block_text(GetClipboardData(CF_UNICODETEXT)), u"theirs \u20ac");
    EXPECT_FALSE(pt::copy_by_other_application("refused")) << "the clipboard is open here";
    EXPECT_TRUE(CloseClipboard());
    // The owner's freed block and the other application's new block cancel out in the count.
    EXPECT_EQ(pt::live_global_memory_blocks(), blocks) << "their text replaced the freed block";
    EXPECT_EQ(pt::system_clipboard_text(), "theirs \xE2\x82\xAC") << "reading does not publish";
}

TEST_F(clipboard_test, AnOwnerThatTakesTheClipboardBackWhenToldItLostItKeepsIt) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"mine");
    on_message() = [](HWND window, UINT message, WPARAM) {
        // Takes the clipboard back only when it finds no owner, as after another application's
        // copy.
        if (message == WM_DESTROYCLIPBOARD && GetClipboardOwner() == nullptr) {
            put_text(window, u"back");
        }
    };
    ASSERT_TRUE(pt::copy_by_other_application_unnoticed("theirs"));
    clipboard_messages();
    EXPECT_EQ(GetClipboardOwner(), owner);
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    // The owner's text is both what is published and what another application pastes.
    EXPECT_EQ(pt::system_clipboard_text(), "back");
    EXPECT_EQ(pt::paste_by_other_application(), "back");
}

// An owner emptying the clipboard from its own WM_DESTROYCLIPBOARD hears of it once, and the clipboard
// ends emptied and owned by it.
TEST_F(clipboard_test, AnOwnerEmptyingTheClipboardWhileToldOfItsEmptyingIsToldOnce) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"mine");
    clipboard_messages();
    on_message() = [](HWND, UINT message, WPARAM) {
        if (message == WM_DESTROYCLIPBOARD) {
            // The nested EmptyClipboard succeeds without sending the owner a second
            // WM_DESTROYCLIPBOARD.
            EXPECT_TRUE(EmptyClipboard());
        }
    };
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(clipboard_messages(),
              (std::vector<std::tuple<HWND, UINT, WPARAM>>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    EXPECT_EQ(GetClipboardOwner(), owner);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(clipboard_test, AnEmptyingWhoseClipboardIsClosedWhileTheOwnerHearsOfItReachesTheWindowSystem) {
    const struct {
        const char* name;
        // Called with the owner's window when it is told of the emptying. Each case closes the
        // clipboard before EmptyClipboard returns.
        std::function<void(HWND)> on_emptying;
    } cases[] = {
        {"the owner destroys itself", [](HWND window) { DestroyWindow(window); }},
        {"the owner closes the clipboard", [](HWND) { CloseClipboard(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND owner = make_clipboard_window();
        put_text(owner, u"mine");
        ASSERT_EQ(pt::system_clipboard_text(), "mine");
        // Captures the case by reference. The handler is cleared right after EmptyClipboard,
        // before the loop moves on.
        on_message() = [&](HWND window, UINT message, WPARAM) {
            if (message == WM_DESTROYCLIPBOARD) {
                c.on_emptying(window);
            }
        };
        ASSERT_TRUE(OpenClipboard(owner));
        // EmptyClipboard still reports success, even though its clipboard was closed while it ran.
        EXPECT_TRUE(EmptyClipboard());
        on_message() = nullptr;
        // The emptying reached the window system: nothing is open or owned, no text is available
        // or published, and a paste finds nothing.
        EXPECT_FALSE(pt::clipboard_opened_by().has_value());
        EXPECT_EQ(GetClipboardOwner(), nullptr);
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
        EXPECT_EQ(pt::system_clipboard_text(), "");
        EXPECT_EQ(pt::paste_by_other_application(), std::nullopt);
    }
}


// Clipboard data travels in global memory blocks: each has the size asked for, zeroed when asked, and a flag
// the layer does not know is refused without a block.
TEST_F(clipboard_test, GlobalBlocksHaveTheirSizeAndAreZeroedOnRequest) {
    constexpr SIZE_T size = 37;
    struct allocation {
        UINT flags;
        bool movable;
        bool zeroed;
    };
    // GPTR is GMEM_FIXED with GMEM_ZEROINIT, and GHND is GMEM_MOVEABLE with GMEM_ZEROINIT. The
    // four cases cover fixed and movable blocks, zeroed or not.
    for (const allocation& wanted : {allocation{GMEM_FIXED, false, false}, allocation{GMEM_MOVEABLE, true, false},
                                     allocation{GPTR, false, true}, allocation{GHND, true, true}}) {
        SCOPED_TRACE(wanted.flags);
        // A freed block full of other bytes, so that a block that is not zeroed shows it.
        const HGLOBAL used = GlobalAlloc(GMEM_FIXED, size);
        ASSERT_NE(used, nullptr);
        std::memset(used, 0xA5, size);
        // Freed at once, so the next allocation of the same size may reuse those bytes.
        ASSERT_EQ(GlobalFree(used), nullptr);

        const size_t blocks_before = pt::live_global_memory_blocks();
        const HGLOBAL memory = GlobalAlloc(wanted.flags, size);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(pt::live_global_memory_blocks(), blocks_before + 1);
        EXPECT_EQ(GlobalSize(memory), size);
        const auto* bytes = static_cast<const unsigned char*>(GlobalLock(memory));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes == memory, !wanted.movable) << "a fixed block's handle is its address";
        if (wanted.zeroed) {
            // Every byte of the block must be zero.
            EXPECT_EQ(std::count(bytes, bytes + size, 0), std::ptrdiff_t(size));
        }
        GlobalUnlock(memory);
        // GlobalFree answers null on success, and the count returns to where it was.
        EXPECT_EQ(GlobalFree(memory), nullptr);
        EXPECT_EQ(pt::live_global_memory_blocks(), blocks_before);
    }

    const size_t blocks_before = pt::live_global_memory_blocks();
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE | 0x1000, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A planned fault makes the next GlobalAlloc fail with ERROR_NOT_ENOUGH_MEMORY. Neither this
    // failure nor the refused flag leaves a block behind.
    pt::fail_call("GlobalAlloc");
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(pt::live_global_memory_blocks(), blocks_before);
}

// Each lock of a movable block counts: GlobalUnlock says TRUE while locks remain, FALSE with ERROR_SUCCESS
// at the last, FALSE with ERROR_NOT_LOCKED after it. A fixed block is never locked; an unknown handle is
// refused by every call.
TEST_F(clipboard_test, GlobalLocksCountUntilTheLastUnlock) {
    const HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(GlobalLock(movable), nullptr);
    // Locked twice, so the first unlock still leaves one lock.
    ASSERT_NE(GlobalLock(movable), nullptr);
    struct unlock {
        BOOL answer;
        DWORD error;
    };
    for (const unlock& expected : {unlock{TRUE, ERROR_SUCCESS}, unlock{FALSE, ERROR_SUCCESS},
                                   unlock{FALSE, ERROR_NOT_LOCKED}, unlock{FALSE, ERROR_NOT_LOCKED}}) {
        // Presetting the error shows that each unlock stores its own code, including
        // ERROR_SUCCESS.
        SetLastError(12345);
        EXPECT_EQ(GlobalUnlock(movable), expected.answer);
        EXPECT_EQ(GetLastError(), expected.error);
    }
    // Extra unlocks do not drive the count below zero, so one new lock is undone by one unlock.
    ASSERT_NE(GlobalLock(movable), nullptr) << "locked again after too many unlocks";
    EXPECT_FALSE(GlobalUnlock(movable)) << "one lock, one unlock";

    const HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 4);
    // Locking a fixed block returns its handle, which is its address. Unlocking it answers FALSE
    // with ERROR_SUCCESS.
    EXPECT_EQ(GlobalLock(fixed), fixed);
    SetLastError(12345);
    EXPECT_FALSE(GlobalUnlock(fixed));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // After a block is freed, every call refuses its handle with ERROR_INVALID_HANDLE. GlobalFree
    // answers the handle itself, as on any failure, and GlobalSize answers 0.
    for (const HGLOBAL memory : {movable, fixed}) {
        ASSERT_EQ(GlobalFree(memory), nullptr);
        SetLastError(0);
        EXPECT_EQ(GlobalFree(memory), memory) << "freed twice";
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_EQ(GlobalLock(memory), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_FALSE(GlobalUnlock(memory));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(0);
        EXPECT_EQ(GlobalSize(memory), 0u);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

} // namespace
} // namespace vuro::testing

// Files dropped onto a window: the drop handle's queries, windows that do not accept files, and the
// translation of the window system's drop events (pushed into SDL's queue on the offscreen driver, as
// the window system would deliver them).

#include "platform/test_clipboard_drop.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/sdl_window_lookup.h"

#include <SDL2/SDL.h>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// Passing this index to DragQueryFileW asks for the number of files in the drop rather than for
// one path.
constexpr UINT file_count = 0xFFFFFFFF;

// SDL drop events own their file string, which whoever takes the event frees, so a heap copy is
// pushed rather than the caller's literal; begin and complete events carry none.
void push_drop(Uint32 type, Uint32 window_id, const char* file = nullptr) {
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = window_id;
    event.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&event);
}

// The paths of a drop handle, read as a window procedure reads them.
std::vector<std::u16string> dropped_paths(HDROP drop) {
    std::vector<std::u16string> paths;
    const UINT count = DragQueryFileW(drop, file_count, nullptr, 0);
    for (UINT index = 0; index < count; ++index) {
        // A query with no buffer answers the path's length without its terminator, so one more
        // unit is allocated; the second query then answers the count copied, which trims the
        // string to the path.
        std::u16string path(DragQueryFileW(drop, index, nullptr, 0) + 1, u'\0');
        path.resize(DragQueryFileW(drop, index, path.data(), UINT(path.size())));
        paths.push_back(path);
    }
    return paths;
}

class dropped_files_test : public platform_test {
  protected:
    // Collects the handle carried in the wparam of each logged WM_DROPFILES, in the order the
    // procedure received them.
    static std::vector<HDROP> dropped_handles() {
        std::vector<HDROP> drops;
        for (const logged_message& entry : log()) {
            if (entry.message == WM_DROPFILES) {
                drops.push_back(reinterpret_cast<HDROP>(entry.wparam));
            }
        }
        return drops;
    }
};

TEST_F(dropped_files_test, ADropHandleAnswersCountLengthAndPathUntilFinished) {
    const HWND window = make_window();
    DragAcceptFiles(window, TRUE);
    const HDROP drop = pt::drop_files(window, {"/tmp/a.txt", "/home/\xC3\xA9t\xC3\xA9/b"});
    ASSERT_NE(drop, nullptr);
    pump();
    // Pumping hands the window exactly one message, and it carries the same handle that drop_files
    // returned.
    ASSERT_EQ(dropped_handles(), std::vector<HDROP>{drop});
    struct query {
        UINT index;
        bool buffer;
        UINT capacity;
        UINT result;
        std::u16string copied;
    };
    // Worked lengths: "/tmp/a.txt" is 10 units, "/home/été/b" is 11. With no buffer, the length
    // comes back whatever the capacity. A capacity of 12 fits all 11 units and the terminator. A
    // capacity of 10 keeps 9 units and the terminator, so the answer is 9. A capacity of 1 holds
    // only the terminator. A capacity of 0, or an index past the last file, writes nothing and
    // answers 0.
    const query queries[] = {
        {file_count, false, 0, 2, u""},
        {0, false, 0, 10, u""},
        {1, false, 5, 11, u""},
        {1, true, 12, 11, u"/home/\u00e9t\u00e9/b"},
        {1, true, 10, 9, u"/home/\u00e9t\u00e9"},
        {0, true, 4, 3, u"/tm"},
        {0, true, 1, 0, u""},
        {0, true, 0, 0, u"untouched"},
        {2, true, 10, 0, u"untouched"},
    };
    for (const query& wanted : queries) {
        SCOPED_TRACE(std::to_string(wanted.index) + " " + std::to_string(wanted.capacity));
        // The literal stops at its first null, so only "untouched" is set and resize pads it to
        // 16. Any query that writes nothing leaves that word visible.
        std::u16string buffer = u"untouched\0\0\0\0\0";
        buffer.resize(16, u'\0');
        EXPECT_EQ(
            DragQueryFileW(drop, wanted.index, wanted.buffer ? buffer.data() : nullptr, wanted.capacity),
            wanted.result);
        if (wanted.buffer) {
            EXPECT_EQ(std::u16string(buffer.c_str()), wanted.copied);
        }
    }
    EXPECT_TRUE(pt::drop_handle_open(drop));
    DragFinish(drop);
    EXPECT_FALSE(pt::drop_handle_open(drop));
    // Once DragFinish closes the handle, even the count query answers 0.
    EXPECT_EQ(DragQueryFileW(drop, file_count, nullptr, 0), 0u);
}

TEST_F(dropped_files_test, WindowsThatDoNotAcceptFilesGetNoDrops) {
    const HWND window = make_window();
    EXPECT_EQ(pt::drop_files(window, {"/tmp/a"}), nullptr);
    DragAcceptFiles(window, TRUE);
    // Accepting files and then refusing them leaves the window refusing, just as if it had never
    // accepted.
    DragAcceptFiles(window, FALSE);
    EXPECT_EQ(pt::drop_files(window, {"/tmp/a"}), nullptr);
    EXPECT_EQ(pt::queued_message_count(), 0u);
}

TEST_F(dropped_files_test, TheFilesOfOneWindowSystemDropBecomeOneMessage) {
    const HWND window = make_window();
    DragAcceptFiles(window, TRUE);
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    // Pumps and clears the log so that messages from creating the window are not mistaken for
    // drops.
    pump();
    log().clear();
    // The first begin/complete pair yields one message with both files, and the text between them
    // is skipped. The file outside any pair becomes a drop of its own. The last, empty pair yields
    // nothing.
    push_drop(SDL_DROPBEGIN, id);
    push_drop(SDL_DROPFILE, id, "/srv/one");
    push_drop(SDL_DROPTEXT, id, "some text");
    push_drop(SDL_DROPFILE, id, "/srv/\xE2\x82\xAC two");
    push_drop(SDL_DROPCOMPLETE, id);
    push_drop(SDL_DROPFILE, id, "/srv/alone");
    push_drop(SDL_DROPBEGIN, id);
    push_drop(SDL_DROPCOMPLETE, id);
    pump();
    const std::vector<HDROP> drops = dropped_handles();
    ASSERT_EQ(drops.size(), 2u) << "an empty drop makes no message";
    EXPECT_EQ(dropped_paths(drops[0]), (std::vector<std::u16string>{u"/srv/one", u"/srv/\u20ac two"}));
    EXPECT_EQ(dropped_paths(drops[1]), (std::vector<std::u16string>{u"/srv/alone"}));
    for (HDROP drop : drops) {
        DragFinish(drop);
    }
    DragAcceptFiles(window, FALSE);
    log().clear();
    push_drop(SDL_DROPBEGIN, id);
    push_drop(SDL_DROPFILE, id, "/srv/refused");
    push_drop(SDL_DROPCOMPLETE, id);
    pump();
    EXPECT_TRUE(dropped_handles().empty());
}

// A drop queued for a window that is destroyed before the next pump never reaches a procedure that would
// finish it, nor does a window-system drop still being reported when its window goes.
TEST_F(dropped_files_test, DestroyingTheWindowFinishesTheDropsLeftForIt) {
    const HWND window = make_window();
    const Uint32 id = sdl_window_id("platform test");
    ASSERT_NE(id, 0u);
    const HWND other = make_window();
    DragAcceptFiles(window, TRUE);
    DragAcceptFiles(other, TRUE);
    pump();
    push_drop(SDL_DROPBEGIN, id);
    // A begin with no complete leaves a window-system drop open, which the counter below reports.
    push_drop(SDL_DROPFILE, id, "/srv/half");
    pump();
    EXPECT_EQ(pt::window_system_drops_in_progress(), 1u);
    const HDROP drop = pt::drop_files(window, {"/tmp/a", "/tmp/b"});
    const HDROP kept = pt::drop_files(other, {"/tmp/c"});
    // Destroying the window closes its queued handle and abandons its unfinished window-system
    // drop, but does not touch the other window's.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(pt::drop_handle_open(drop));
    EXPECT_EQ(pt::window_system_drops_in_progress(), 0u);
    EXPECT_TRUE(pt::drop_handle_open(kept)) << "another window's drop stays until it is finished";
    log().clear();
    pump();
    EXPECT_EQ(dropped_handles(), std::vector<HDROP>{kept});
    DragFinish(kept);
}

TEST_F(dropped_files_test, AFailedQueryAnswersZero) {
    const HWND window = make_window();
    DragAcceptFiles(window, TRUE);
    const HDROP drop = pt::drop_files(window, {"/x"});
    // By the expectations below, the first query still succeeds and only the second fails,
    // answering 0. The third query answers the 2 units of "/x" again.
    pt::fail_call("DragQueryFileW", pt::fault_mode::once, 1);
    EXPECT_EQ(DragQueryFileW(drop, file_count, nullptr, 0), 1u);
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 2u);
    DragFinish(drop);
}

} // namespace
} // namespace vuro::testing

// The layer's X clipboard selection as another X client sees it, under a virtual X server (SDL's X11
// driver): the process's own offers never look like another client taking the clipboard, a loss while the
// clipboard is open here reaches the owner once it is closed, and an offer whose owner went without
// rendering it is withdrawn. Another client's text is read whole however it is sent (INCR, STRING), and an
// owner that offers no text leaves the process's clipboard without text.

#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/test_clipboard_drop.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/text_block.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace vuro::testing {
namespace {

using namespace platform;
using steady = std::chrono::steady_clock;

constexpr auto answer_patience = std::chrono::seconds(5);

void pump_messages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

// Another X client on a connection of its own. The layer answers it only inside the pump, so while it
// waits for an answer it pumps the process's messages.
class x_client {
  public:
    x_client() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = atom("CLIPBOARD");
        property_ = atom("VURO_TEST_SELECTION");
    }
    ~x_client() { XCloseDisplay(display_); }
    x_client(const x_client&) = delete;
    x_client& operator=(const x_client&) = delete;

    // The selection converted to the target: the property's bytes, or nullopt for a refusal. Without
    // pumping, only another client can answer.
    std::optional<std::string> read(const char* target, bool pumping = true) {
        return ask(target, pumping) ? std::optional<std::string>(take_property()) : std::nullopt;
    }

    // Asks for the selection as the target and waits for the answer, leaving it in the property: false for
    // a refusal.
    bool ask(const char* target, bool pumping = true, Time time = CurrentTime) {
        return ask_into(target, property_, pumping, time);
    }

    // The same into a property of the caller's choosing.
    bool ask_into(const char* target, Atom property, bool pumping = true, Time time = CurrentTime) {
        XConvertSelection(display_, clipboard_, atom(target), property, window_, time);
        XFlush(display_);
        const steady::time_point deadline = steady::now() + answer_patience;
        while (steady::now() < deadline) {
            if (pumping) {
                pump_messages();
            }
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionNotify && event.xselection.target == atom(target) &&
                    (event.xselection.property == None || event.xselection.property == property)) {
                    return event.xselection.property != None;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "no answer for " << target;
        return false;
    }

    // The names of the targets offered, in the owner's order.
    std::vector<std::string> targets() {
        const std::optional<std::string> bytes = read("TARGETS");
        std::vector<std::string> names;
        for (size_t at = 0; bytes && at + sizeof(Atom) <= bytes->size(); at += sizeof(Atom)) {
            Atom target = None;
            std::memcpy(&target, bytes->data() + at, sizeof(Atom));
            char* name = XGetAtomName(display_, target);
            names.emplace_back(name != nullptr ? name : "?");
            XFree(name);
        }
        return names;
    }

    Window owner() { return XGetSelectionOwner(display_, clipboard_); }

    // Sends the owner a SelectionRequest as a careless or hostile client makes one, without waiting.
    void send_request(const char* target, Window requestor, Atom property) {
        XSelectionRequestEvent request{};
        request.type = SelectionRequest;
        request.owner = owner();
        request.requestor = requestor;
        request.selection = clipboard_;
        request.target = atom(target);
        request.property = property;
        request.time = CurrentTime;
        XSendEvent(display_, request.owner, False, NoEventMask, reinterpret_cast<XEvent*>(&request));
    }
    void send_request(const char* target) { send_request(target, window_, property_); }

    // Tells the client that made `to` that `destroyed` was destroyed, as a hostile client can.
    void send_destroy_notify(Window to, Window destroyed) {
        XDestroyWindowEvent news{};
        news.type = DestroyNotify;
        news.event = destroyed;
        news.window = destroyed;
        XSendEvent(display_, to, False, NoEventMask, reinterpret_cast<XEvent*>(&news));
    }
    Window window() const { return window_; }
    void sync() { XSync(display_, False); }

    // The answers that came for this client's window since the last call, without pumping.
    size_t answers() {
        size_t count = 0;
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            count += event.type == SelectionNotify && event.xselection.requestor == window_;
        }
        return count;
    }

    // xclip copies the text and serves it from the background until another client takes the clipboard.
    void copy_with_xclip(const std::string& text) {
        // One file per process: runs of the tests side by side must not copy each other's text.
        const std::string path = ::testing::TempDir() + "vuro_xclip_text_" + std::to_string(getpid());
        std::ofstream(path, std::ios::binary) << text;
        const Window before = owner();
        const int status = std::system(("xclip -i -selection clipboard " + path).c_str());
        // xclip has read the file before it returns to the shell.
        std::remove(path.c_str());
        ASSERT_EQ(status, 0);
        wait_for_new_owner(before);
    }

    // Waits until a client other than `before` owns the clipboard.
    void wait_for_new_owner(Window before) {
        const steady::time_point deadline = steady::now() + answer_patience;
        while (owner() == before && steady::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(owner(), before);
    }

    // Reads the property and deletes it, as a requestor does with each part of an INCR transfer. Format-32
    // items arrive as longs, which is what Atom is.
    std::string take_property() { return take_property(property_); }
    std::string take_property(Atom property, Atom* type_taken = nullptr) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                           &count, &left, &data);
        if (type_taken != nullptr) {
            *type_taken = type;
        }
        const size_t unit = format == 32 ? sizeof(long) : size_t(format / 8);
        std::string bytes(reinterpret_cast<const char*>(data), count * unit);
        XFree(data);
        return bytes;
    }

    // The type of the property, None while it does not exist.
    Atom property_type() { return property_type(property_); }
    Atom property_type(Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                           &left, &data);
        XFree(data);
        return type;
    }

    void delete_property() {
        XDeleteProperty(display_, window_, property_);
        XSync(display_, False);
    }

    // The rest of an INCR transfer whose INCR property was taken: each part is taken as soon as it is there,
    // pumping the process meanwhile, until the empty part that ends it. Nullopt when a part does not come
    // in time.
    std::optional<std::string> take_parts() {
        const std::optional<typed_text> text = take_typed_parts(property_);
        return text ? std::optional<std::string>(text->bytes) : std::nullopt;
    }

    // A text sent in parts, and the types its parts carried: each type once, in the order they came.
    struct typed_text {
        std::vector<Atom> types;
        std::string bytes;
    };
    std::optional<typed_text> take_typed_parts(Atom property) {
        typed_text whole;
        const steady::time_point deadline = steady::now() + answer_patience;
        while (steady::now() < deadline) {
            pump_messages();
            if (property_type(property) == None) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            Atom type = None;
            const std::string part = take_property(property, &type);
            if (part.empty()) {
                return whole;
            }
            if (std::find(whole.types.begin(), whole.types.end(), type) == whole.types.end()) {
                whole.types.push_back(type);
            }
            whole.bytes += part;
        }
        return std::nullopt;
    }

    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  private:
    Display* display_;
    Window window_ = None;
    Atom clipboard_ = None;
    Atom property_ = None;
};

// The probe program owning the clipboard in one of its own-* modes, from when it took it until the end of
// the scope.
class probe_owner {
  public:
    probe_owner(x_client& observer, const char* mode) {
        const Window before = observer.owner();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const char* arguments[] = {VURO_X_SELECTION_PROBE, mode, nullptr};
        if (posix_spawn(&pid_, arguments[0], &actions, nullptr, const_cast<char**>(arguments), environ) !=
            0) {
            pid_ = -1;
            ADD_FAILURE() << "cannot start the probe";
        }
        posix_spawn_file_actions_destroy(&actions);
        observer.wait_for_new_owner(before);
    }
    ~probe_owner() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    probe_owner(const probe_owner&) = delete;
    probe_owner& operator=(const probe_owner&) = delete;

    void signal(int number) const { kill(pid_, number); }

  private:
    pid_t pid_ = -1;
};

using clipboard_message = std::tuple<HWND, UINT, WPARAM>;

// Windows that log their clipboard messages and render rendered_text() when asked.
class x11_clipboard_test : public platform_test {
  protected:
    void TearDown() override {
        platform_test::TearDown();
        rendered_text().reset();
        on_clipboard_message() = nullptr;
    }

    // What a window does when it gets a clipboard message, before it renders.
    static std::function<void(UINT)>& on_clipboard_message() {
        static std::function<void(UINT)> handler;
        return handler;
    }

    static std::optional<std::u16string>& rendered_text() {
        static std::optional<std::u16string> text;
        return text;
    }

    static LRESULT procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_RENDERFORMAT || message == WM_RENDERALLFORMATS || message == WM_DESTROYCLIPBOARD) {
            messages().emplace_back(window, message, wparam);
            if (on_clipboard_message()) {
                on_clipboard_message()(message);
            }
        }
        if (message == WM_RENDERFORMAT && rendered_text()) {
            SetClipboardData(UINT(wparam), text_block(*rendered_text()));
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    static std::vector<clipboard_message>& messages() {
        static std::vector<clipboard_message> log;
        return log;
    }

    static std::vector<clipboard_message> take_clipboard_messages() { return std::exchange(messages(), {}); }

    // Long enough for the X server's news of another client to reach the pump.
    static void pump_a_while() {
        for (int turn = 0; turn < 20; ++turn) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static std::optional<std::u16string> read_text(HWND window) {
        if (!OpenClipboard(window)) {
            return std::nullopt;
        }
        std::optional<std::u16string> text;
        if (const HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const char16_t*>(GlobalLock(memory));
            GlobalUnlock(memory);
        }
        CloseClipboard();
        return text;
    }

    HWND make_clipboard_window() {
        static const bool registered = [] {
            WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof(window_class);
            window_class.lpfnWndProc = procedure;
            window_class.lpszClassName = u"vuro_x11_clipboard_test_window";
            return RegisterClassExW(&window_class) != 0;
        }();
        EXPECT_TRUE(registered);
        const HWND window = CreateWindowExW(0, u"vuro_x11_clipboard_test_window", u"", WS_POPUP, 0, 0, 20, 20,
                                            nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        return window;
    }

    // Empties the clipboard as the window and puts the text on it, or an offer for nullopt.
    static void put_text(HWND window, std::optional<std::u16string_view> text) {
        ASSERT_TRUE(OpenClipboard(window));
        ASSERT_TRUE(EmptyClipboard());
        SetClipboardData(CF_UNICODETEXT, text ? text_block(*text) : nullptr);
        ASSERT_TRUE(CloseClipboard());
    }

    x_client other_;
};

TEST_F(x11_clipboard_test, OffersOfTheProcessNeverLookLikeAnotherClientTakingTheClipboard) {
    const HWND first = make_clipboard_window();
    const HWND second = make_clipboard_window();
    take_clipboard_messages();
    put_text(first, u"one");
    EXPECT_EQ(other_.read("UTF8_STRING"), "one");
    rendered_text() = u"tw\u00f6";
    put_text(first, std::nullopt);
    EXPECT_EQ(other_.read("UTF8_STRING"), "tw\xC3\xB6");
    EXPECT_EQ(other_.read("STRING"), "tw\xF6");
    put_text(second, u"three");
    EXPECT_EQ(other_.read("UTF8_STRING"), "three");
    EXPECT_EQ(GetClipboardOwner(), second);
    EXPECT_EQ(take_clipboard_messages(),
              (std::vector<clipboard_message>{{first, WM_DESTROYCLIPBOARD, 0},
                                              {first, WM_RENDERFORMAT, CF_UNICODETEXT},
                                              {first, WM_DESTROYCLIPBOARD, 0}}))
        << "each EmptyClipboard tells the previous owner once, and nothing else does";
    DestroyWindow(first);
    DestroyWindow(second);
}

TEST_F(x11_clipboard_test, ALossWhileTheClipboardIsOpenReachesTheOwnerOnceItIsClosed) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"mine");
    take_clipboard_messages();
    ASSERT_TRUE(OpenClipboard(owner));
    other_.copy_with_xclip("theirs");
    pump_a_while();
    EXPECT_EQ(GetClipboardOwner(), owner) << "the clipboard is open here";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    const HANDLE mine = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(mine))), u"mine");
    GlobalUnlock(mine);
    EXPECT_TRUE(take_clipboard_messages().empty()) << "the clipboard is open here";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(take_clipboard_messages(), (std::vector<clipboard_message>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    EXPECT_EQ(read_text(owner), u"theirs");
    DestroyWindow(owner);
}

// The process notices the loss at its own clipboard call and makes a new offer before its pump handles the
// server's news of the loss: that news is stale then, and takes nothing from the new offer.
TEST_F(x11_clipboard_test, NewsOfALossThatANewOfferOvertookTakesNothing) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"mine");
    other_.copy_with_xclip("theirs");
    put_text(owner, u"again");
    take_clipboard_messages();
    pump_a_while();
    EXPECT_TRUE(take_clipboard_messages().empty());
    EXPECT_EQ(GetClipboardOwner(), owner);
    EXPECT_EQ(other_.read("UTF8_STRING"), "again");
    EXPECT_EQ(read_text(owner), u"again");
    DestroyWindow(owner);
}

// The owner's clipboard call looks at the window system's clipboard again while the layer is still
// giving the clipboard up.
TEST_F(x11_clipboard_test, AnOwnerThatAsksAboutTheClipboardWhileLosingItKeepsTheOtherClientsText) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"mine");
    take_clipboard_messages();
    BOOL available_when_told = FALSE;
    on_clipboard_message() = [&](UINT message) {
        if (message == WM_DESTROYCLIPBOARD) {
            available_when_told = IsClipboardFormatAvailable(CF_UNICODETEXT);
        }
    };
    other_.copy_with_xclip("theirs");
    pump_a_while();
    EXPECT_EQ(take_clipboard_messages(), (std::vector<clipboard_message>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    EXPECT_TRUE(available_when_told);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(read_text(owner), u"theirs");
    EXPECT_TRUE(take_clipboard_messages().empty());
    DestroyWindow(owner);
}

// Only the shared text changing makes the process offer it again: setting another format, or rendering the
// offer for the process's own read, leaves another client's copy on the clipboard.
TEST_F(x11_clipboard_test, ChangesThatLeaveTheSharedTextAloneDoNotTakeTheClipboardBack) {
    const HWND owner = make_clipboard_window();
    const HWND reader = make_clipboard_window();
    put_text(owner, u"mine");
    other_.copy_with_xclip("theirs");
    const Window xclip = other_.owner();
    ASSERT_TRUE(OpenClipboard(reader));
    const HGLOBAL other_format = text_block(u"in the process");
    EXPECT_EQ(SetClipboardData(CF_TEXT, other_format), other_format);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(other_.owner(), xclip) << "another format set";
    EXPECT_EQ(other_.read("UTF8_STRING"), "theirs");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

    rendered_text() = u"rendered";
    put_text(owner, std::nullopt);
    take_clipboard_messages();
    ASSERT_TRUE(OpenClipboard(reader));
    other_.copy_with_xclip("theirs again");
    const Window second_xclip = other_.owner();
    pump_a_while();
    const HANDLE rendered = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(rendered))), u"rendered");
    GlobalUnlock(rendered);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(other_.owner(), second_xclip) << "the offer rendered for a read";
    EXPECT_EQ(other_.read("UTF8_STRING"), "theirs again");
    EXPECT_EQ(read_text(reader), u"theirs again");
    EXPECT_EQ(take_clipboard_messages(),
              (std::vector<clipboard_message>{{owner, WM_RENDERFORMAT, CF_UNICODETEXT},
                                              {owner, WM_DESTROYCLIPBOARD, 0}}));
    DestroyWindow(owner);
    DestroyWindow(reader);
}

TEST_F(x11_clipboard_test, WhatAnOpenClipboardWasChangedToIsServedOnlyOnceItIsClosed) {
    const HWND owner = make_clipboard_window();
    const HWND writer = make_clipboard_window();
    rendered_text() = u"never asked for";
    put_text(owner, std::nullopt);
    take_clipboard_messages();
    ASSERT_TRUE(OpenClipboard(writer));
    ASSERT_TRUE(EmptyClipboard());
    const HGLOBAL draft = text_block(u"draft");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, draft), draft);
    EXPECT_EQ(other_.read("UTF8_STRING"), std::nullopt) << "asked while the clipboard is open";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(other_.read("UTF8_STRING"), "draft");
    EXPECT_EQ(take_clipboard_messages(), (std::vector<clipboard_message>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    DestroyWindow(owner);
    DestroyWindow(writer);
}

// While a window of the process has the clipboard open without changing it, other clients are served the
// offer they were given: an offer on demand is rendered for them as a text offer is sent.
TEST_F(x11_clipboard_test, AnOfferIsServedWhileTheClipboardIsOpenUnchanged) {
    const HWND owner = make_clipboard_window();
    const HWND reader = make_clipboard_window();
    rendered_text() = u"rendered";
    put_text(owner, std::nullopt);
    take_clipboard_messages();
    ASSERT_TRUE(OpenClipboard(reader));
    EXPECT_EQ(other_.read("UTF8_STRING"), "rendered");
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(take_clipboard_messages(),
              (std::vector<clipboard_message>{{owner, WM_RENDERFORMAT, CF_UNICODETEXT}}));
    EXPECT_EQ(read_text(reader), u"rendered");
    EXPECT_EQ(GetClipboardOwner(), owner);
    DestroyWindow(owner);
    DestroyWindow(reader);
}

// A request stamped before the process made its offer was meant for an earlier owner, and is refused; one
// stamped with the time of the offer is answered.
TEST_F(x11_clipboard_test, ARequestStampedBeforeTheOfferIsRefused) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"stamped");
    const std::string bytes = other_.read("TIMESTAMP").value_or("");
    ASSERT_EQ(bytes.size(), sizeof(long));
    long stamp = 0;
    std::memcpy(&stamp, bytes.data(), sizeof(long));
    const Time offered = Time(uint32_t(stamp));
    ASSERT_NE(offered, Time(CurrentTime));
    EXPECT_TRUE(other_.ask("UTF8_STRING", true, offered)) << "stamped with the time of the offer";
    EXPECT_EQ(other_.take_property(), "stamped");
    EXPECT_FALSE(other_.ask("UTF8_STRING", true, offered - 1)) << "stamped before it";
    DestroyWindow(owner);
}

// The same for a new offer on demand that its owner renders for a read inside the process while the
// clipboard is still open: other clients are not given it before CloseClipboard.
TEST_F(x11_clipboard_test, ANewOfferRenderedWhileTheClipboardIsOpenIsServedOnlyOnceItIsClosed) {
    const HWND owner = make_clipboard_window();
    const HWND writer = make_clipboard_window();
    put_text(owner, std::nullopt);
    take_clipboard_messages();
    ASSERT_TRUE(OpenClipboard(writer));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_UNICODETEXT, nullptr);
    rendered_text() = u"draft";
    const HANDLE rendered = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(other_.read("UTF8_STRING"), std::nullopt) << "asked while the clipboard is open";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(other_.read("UTF8_STRING"), "draft");
    EXPECT_EQ(take_clipboard_messages(),
              (std::vector<clipboard_message>{{owner, WM_DESTROYCLIPBOARD, 0},
                                              {writer, WM_RENDERFORMAT, CF_UNICODETEXT}}));
    DestroyWindow(owner);
    DestroyWindow(writer);
}

// An owner that sets its text twice while it renders it: the clipboard keeps the last text, and other clients
// are given that one too, whether they or the process asked first.
TEST_F(x11_clipboard_test, AnOwnerThatSetsItsTextTwiceWhileRenderingIsReadAsTheLastText) {
    const HWND reader = make_clipboard_window();
    for (const bool process_first : {false, true}) {
        SCOPED_TRACE(process_first ? "read in the process first" : "read by another client first");
        const HWND owner = make_clipboard_window();
        put_text(owner, std::nullopt);
        on_clipboard_message() = [](UINT message) {
            if (message == WM_RENDERFORMAT) {
                SetClipboardData(CF_UNICODETEXT, text_block(u"first"));
            }
        };
        rendered_text() = u"second";
        if (process_first) {
            EXPECT_EQ(read_text(reader), u"second");
        }
        EXPECT_EQ(other_.read("UTF8_STRING"), "second");
        EXPECT_EQ(other_.read("STRING"), "second");
        EXPECT_EQ(read_text(reader), u"second");
        on_clipboard_message() = nullptr;
        DestroyWindow(owner);
    }
    DestroyWindow(reader);
}

TEST_F(x11_clipboard_test, RequestsThatCannotTakeTheTextRenderNothing) {
    const HWND owner = make_clipboard_window();
    rendered_text() = u"later";
    put_text(owner, std::nullopt);
    take_clipboard_messages();
    // A window no client was given, and a property that is no atom.
    other_.send_request("UTF8_STRING", 0x1FFFFFFF, XA_STRING);
    other_.send_request("UTF8_STRING", other_.window(), 0x7FFFFFF);
    EXPECT_EQ(other_.targets().size(), 5u) << "answered after the bad requests";
    EXPECT_TRUE(take_clipboard_messages().empty()) << "the owner was asked to render for nobody";
    EXPECT_EQ(other_.read("UTF8_STRING"), "later");
    EXPECT_EQ(take_clipboard_messages(),
              (std::vector<clipboard_message>{{owner, WM_RENDERFORMAT, CF_UNICODETEXT}}));
    DestroyWindow(owner);
}

// A pump answers a bounded number of requests, however fast they come.
TEST_F(x11_clipboard_test, AFloodOfRequestsIsAnsweredOverSeveralPumps) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"flood");
    constexpr size_t flood = 2000;
    for (size_t sent = 0; sent < flood; ++sent) {
        other_.send_request("TARGETS");
    }
    other_.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    size_t answered = other_.answers();
    EXPECT_LE(answered, 64u) << "one pump answered more of the flood";
    const steady::time_point deadline = steady::now() + answer_patience;
    while (answered < flood && steady::now() < deadline) {
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        answered += other_.answers();
    }
    EXPECT_EQ(answered, flood);
    DestroyWindow(owner);
}

TEST_F(x11_clipboard_test, AnOfferWhoseOwnerWentWithoutRenderingItIsWithdrawn) {
    const HWND owner = make_clipboard_window();
    put_text(owner, std::nullopt);
    const std::vector<std::string> offered{"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8",
                                           "STRING"};
    EXPECT_EQ(other_.targets(), offered);
    take_clipboard_messages();
    ASSERT_TRUE(DestroyWindow(owner));
    EXPECT_EQ(take_clipboard_messages(), (std::vector<clipboard_message>{{owner, WM_RENDERALLFORMATS, 0}}));
    EXPECT_EQ(other_.targets(), (std::vector<std::string>{"TARGETS", "TIMESTAMP"}));
    EXPECT_EQ(other_.read("UTF8_STRING"), std::nullopt);
}

// Where two long texts first differ, or nothing when they are equal: a failure names a place instead of
// printing megabytes.
template <typename text> std::optional<size_t> first_difference(const text& got, const text& wanted) {
    const auto [at_got, at_wanted] = std::mismatch(got.begin(), got.end(), wanted.begin(), wanted.end());
    if (at_got == got.end() && at_wanted == wanted.end()) {
        return std::nullopt;
    }
    return size_t(at_got - got.begin());
}

// The owner of an offer on demand goes without rendering it while another window has the clipboard open:
// the offer is withdrawn at CloseClipboard, unless another client took the clipboard meanwhile, whose text
// then stays theirs.
TEST_F(x11_clipboard_test, AnOwnerGoneWhileTheClipboardIsOpenElsewhereWithdrawsOnlyItsOwnOffer) {
    const HWND reader = make_clipboard_window();
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken by xclip" : "not taken");
        const HWND owner = make_clipboard_window();
        put_text(owner, std::nullopt);
        ASSERT_TRUE(OpenClipboard(reader));
        if (taken) {
            other_.copy_with_xclip("theirs");
        }
        const Window before = other_.owner();
        pump_a_while();
        ASSERT_TRUE(DestroyWindow(owner));
        EXPECT_EQ(other_.owner(), before) << "while the clipboard is open";
        ASSERT_TRUE(CloseClipboard());
        EXPECT_EQ(other_.owner(), before);
        if (taken) {
            EXPECT_EQ(read_text(reader), u"theirs");
        } else {
            EXPECT_EQ(other_.targets(), (std::vector<std::string>{"TARGETS", "TIMESTAMP"}));
            EXPECT_EQ(read_text(reader), std::nullopt);
        }
    }
    DestroyWindow(reader);
}

// xclip sends a text this large through INCR, in many chunks.
TEST_F(x11_clipboard_test, ALargeTextOfAnotherClientIsReadWhole) {
    const HWND reader = make_clipboard_window();
    std::string utf8;
    std::u16string utf16;
    for (int line = 0; utf8.size() < 4 * 1024 * 1024; ++line) {
        const std::string number = std::to_string(line);
        utf8 += number + " caf\xC3\xA9\n";
        utf16 += std::u16string(number.begin(), number.end()) + u" caf\u00e9\n";
    }
    other_.copy_with_xclip(utf8);
    const std::optional<std::u16string> text = read_text(reader);
    ASSERT_TRUE(text.has_value()) << "no text read";
    EXPECT_EQ(first_difference(*text, utf16), std::nullopt)
        << "read " << text->size() << " units of " << utf16.size();
    DestroyWindow(reader);
}

// After xclip's text was read, another owner takes the clipboard: what it offers is what the process reads.
TEST_F(x11_clipboard_test, TheNextOwnersOfferDecidesTheTextRead) {
    struct owner_case {
        const char* mode;
        std::optional<std::u16string> text;
    };
    const owner_case cases[] = {
        {"own-image", std::nullopt},               // no text target at all
        {"own-latin1", u"caf\u00e9 \u0080\u00ff"}, // STRING only, in Latin-1, ends of its upper half
        {"own-silent", std::nullopt},              // no answer within the second it is given
        // Each INCR part within the second it is given, written in two halves, the whole taking two seconds.
        {"own-paced", u"paced\npaced\npaced\npaced\n"},
        {"own-unstamped", u"unstamped"}, // answers carrying CurrentTime instead of the request's time
    };
    const HWND reader = make_clipboard_window();
    for (const owner_case& c : cases) {
        SCOPED_TRACE(c.mode);
        other_.copy_with_xclip("first");
        EXPECT_EQ(read_text(reader), u"first");
        const probe_owner probe(other_, c.mode);
        EXPECT_EQ(read_text(reader), c.text);
        EXPECT_EQ(IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE, c.text.has_value());
    }
    DestroyWindow(reader);
}

// An owner that sends each tiny part of its text within the second a part is given, but would take eight
// seconds for all of them, is given up once a read has taken five seconds: the read holds the process no
// longer than that, and no text is read.
TEST_F(x11_clipboard_test, AReadThatTakesTooLongInAllReadsNoText) {
    const HWND reader = make_clipboard_window();
    const probe_owner probe(other_, "own-trickle");
    const steady::time_point start = steady::now();
    EXPECT_EQ(read_text(reader), std::nullopt);
    EXPECT_LT(steady::now() - start, std::chrono::milliseconds(6500)) << "the read went on";
    DestroyWindow(reader);
}

// A read that gave up leaves the property it read into to the owner that may still answer into it: what that
// owner sends late (the part of an INCR text asked for before, or a whole answer) never becomes part of the
// text that the next owner sends, in parts (xclip) or whole.
TEST_F(x11_clipboard_test, WhatTheOwnerOfAReadThatGaveUpSendsLateStaysOutOfTheNextRead) {
    struct late_case {
        const char* mode;
        std::optional<std::string> copied_by_xclip; // nullopt: the probe's second window takes over
        std::string next_text;
    };
    const late_case cases[] = {
        {"own-incr-late", std::string(4 << 20, 'n'), std::string(4 << 20, 'n')},
        {"own-overtaken", std::nullopt, "fresh"},
    };
    const HWND reader = make_clipboard_window();
    for (const late_case& c : cases) {
        SCOPED_TRACE(c.mode);
        const probe_owner probe(other_, c.mode);
        const Window first_owner = other_.owner();
        EXPECT_EQ(read_text(reader), std::nullopt);
        if (c.copied_by_xclip) {
            // The late part lands half a second after the read gave up, before the next read.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            other_.copy_with_xclip(*c.copied_by_xclip);
        } else {
            other_.wait_for_new_owner(first_owner);
        }
        const std::optional<std::u16string> text = read_text(reader);
        ASSERT_TRUE(text.has_value()) << "no text read";
        EXPECT_EQ(first_difference(*text, std::u16string(c.next_text.begin(), c.next_text.end())),
                  std::nullopt)
            << "read " << text->size() << " units";
    }
    DestroyWindow(reader);
}

// The owner's text is read once and stands, without asking the owner again, until the owner takes the
// clipboard again, as an owner whose text changed does, or until the next pump, since some owners change
// their text without taking it again. The probe numbers its answers.
TEST_F(x11_clipboard_test, AnotherClientsTextIsReadAgainOnceItsOwnerTakesTheClipboardOrAtTheNextPump) {
    const HWND reader = make_clipboard_window();
    const probe_owner probe(other_, "own-counted");
    EXPECT_EQ(read_text(reader), u"answer 1");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(read_text(reader), u"answer 1");

    probe.signal(SIGUSR1);
    // The probe answers TIMESTAMP with the number of times it took the clipboard; the process does not
    // pump meanwhile.
    const steady::time_point deadline = steady::now() + answer_patience;
    long takes = 0;
    while (takes < 2 && steady::now() < deadline) {
        const std::string bytes = other_.read("TIMESTAMP", false).value_or("");
        if (bytes.size() == sizeof(long)) {
            std::memcpy(&takes, bytes.data(), sizeof(long));
        }
    }
    ASSERT_EQ(takes, 2) << "the probe did not take the clipboard again";
    EXPECT_EQ(read_text(reader), u"answer 2");
    EXPECT_EQ(read_text(reader), u"answer 2");
    pump_messages();
    EXPECT_EQ(read_text(reader), u"answer 3");
    DestroyWindow(reader);
}

TEST_F(x11_clipboard_test, AnOwnerWithoutTextTakingTheOfferOfTheProcessLeavesNoText) {
    const HWND owner = make_clipboard_window();
    other_.copy_with_xclip("earlier");
    EXPECT_EQ(read_text(owner), u"earlier");
    put_text(owner, u"mine");
    take_clipboard_messages();
    const probe_owner probe(other_, "own-image");
    EXPECT_EQ(read_text(owner), std::nullopt);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(take_clipboard_messages(), (std::vector<clipboard_message>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    DestroyWindow(owner);
}

// While the process reads xclip's text, another client's INCR transfer and xclip's taking of the clipboard
// wait for the pump, which then handles them.
TEST_F(x11_clipboard_test, EventsThatArriveDuringAReadAreLeftForThePump) {
    const HWND owner = make_clipboard_window();
    const std::string large(300'000, 'x');
    put_text(owner, std::u16string(large.begin(), large.end()));
    take_clipboard_messages();
    ASSERT_EQ(other_.read("UTF8_STRING").value_or("").size(), sizeof(long)) << "not an INCR transfer";
    pump_a_while();
    const std::string first_part = other_.take_property();
    ASSERT_FALSE(first_part.empty());
    other_.copy_with_xclip("theirs");
    EXPECT_EQ(read_text(owner), u"theirs");
    pump_a_while();
    EXPECT_EQ(first_difference(first_part + other_.take_property(), large), std::nullopt);
    EXPECT_EQ(take_clipboard_messages(), (std::vector<clipboard_message>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    DestroyWindow(owner);
}

// A requestor that asks again on the property of an INCR transfer it left gets the new answer alone: no part
// of the old text follows it into the property.
TEST_F(x11_clipboard_test, ARequestOnThePropertyOfARunningTransferEndsThatTransfer) {
    const HWND owner = make_clipboard_window();
    put_text(owner, std::u16string(300'000, u'a'));
    for (const char* target : {"TARGETS", "TIMESTAMP", "image/png"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(other_.read("UTF8_STRING").value_or("").size(), sizeof(long)) << "not an INCR transfer";
        EXPECT_EQ(test::clipboard_transfers_running(), 1u);
        EXPECT_EQ(other_.read(target).has_value(), std::string(target) != "image/png");
        other_.delete_property();
        pump_a_while();
        EXPECT_EQ(other_.property_type(), Atom(None));
        EXPECT_EQ(test::clipboard_transfers_running(), 0u);
        other_.delete_property();
    }
    DestroyWindow(owner);
}

// A requestor that asks for the first part at once keeps its transfer while the process does not pump for
// longer than a requestor may leave a part unread, also when many requests are queued ahead of its asking.
TEST_F(x11_clipboard_test, APromptRequestorKeepsItsTransferThroughALongPauseOfThePump) {
    const HWND owner = make_clipboard_window();
    const std::string large(300'000, 'b');
    put_text(owner, std::u16string(large.begin(), large.end()));
    ASSERT_TRUE(other_.ask("UTF8_STRING"));
    ASSERT_EQ(other_.property_type(), other_.atom("INCR"));
    for (int request = 0; request < 200; ++request) {
        other_.send_request("TARGETS", other_.window(), other_.atom("VURO_TEST_OTHER"));
    }
    other_.delete_property();
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    const std::optional<std::string> text = other_.take_parts();
    ASSERT_TRUE(text.has_value()) << "the transfer ended";
    EXPECT_EQ(first_difference(*text, large), std::nullopt) << "got " << text->size() << " bytes";
    EXPECT_EQ(test::clipboard_transfers_running(), 0u);
    DestroyWindow(owner);
}

// DestroyNotify events that another client makes up (XSendEvent) change nothing: the transfer to the window
// they name goes on, and the layer still hears of the parts of a large text it reads into its own window.
TEST_F(x11_clipboard_test, MadeUpDestroyNotificationsEndNoTransferAndNoRead) {
    const HWND owner = make_clipboard_window();
    const std::string large(300'000, 'c');
    put_text(owner, std::u16string(large.begin(), large.end()));
    const Window layer = other_.owner();
    ASSERT_TRUE(other_.ask("UTF8_STRING"));
    ASSERT_EQ(other_.property_type(), other_.atom("INCR"));
    other_.send_destroy_notify(layer, layer);
    other_.send_destroy_notify(layer, other_.window());
    other_.delete_property();
    const std::optional<std::string> sent = other_.take_parts();
    ASSERT_TRUE(sent.has_value()) << "the transfer ended";
    EXPECT_EQ(first_difference(*sent, large), std::nullopt) << "got " << sent->size() << " bytes";

    const std::string theirs(4 << 20, 'd');
    other_.copy_with_xclip(theirs);
    const std::optional<std::u16string> read = read_text(owner);
    ASSERT_TRUE(read.has_value()) << "no text read";
    EXPECT_EQ(first_difference(*read, std::u16string(theirs.begin(), theirs.end())), std::nullopt)
        << "read " << read->size() << " units";
    DestroyWindow(owner);
}

// One requestor window converts the text into two properties before it reads either, both large enough to
// come in parts: the transfer that ends first leaves the other running, and both texts arrive whole.
TEST_F(x11_clipboard_test, TwoTransfersToOneWindowEachRunToTheirEnd) {
    const HWND owner = make_clipboard_window();
    const std::u16string text(300'000, u'\u00e9');
    const std::string utf8 = [&] {
        std::string bytes;
        for (size_t i = 0; i < text.size(); ++i) {
            bytes += "\xC3\xA9";
        }
        return bytes;
    }();
    const std::string latin1(text.size(), '\xE9');
    put_text(owner, text);
    const Atom first = other_.atom("VURO_TEST_FIRST");
    const Atom second = other_.atom("VURO_TEST_SECOND");
    struct two_case {
        const char* second_target;
        const std::string* second_text;
        bool second_ends_first;
    };
    const two_case cases[] = {
        {"UTF8_STRING", &utf8, false},
        {"STRING", &latin1, false},
        {"STRING", &latin1, true},
    };
    for (const two_case& c : cases) {
        SCOPED_TRACE(std::string(c.second_target) + (c.second_ends_first ? ", second ends first" : ""));
        ASSERT_TRUE(other_.ask_into("UTF8_STRING", first));
        ASSERT_TRUE(other_.ask_into(c.second_target, second));
        ASSERT_EQ(other_.property_type(first), other_.atom("INCR"));
        ASSERT_EQ(other_.property_type(second), other_.atom("INCR"));
        EXPECT_EQ(test::clipboard_transfers_running(), 2u);
        struct read {
            Atom property;
            const std::string* text;
        };
        std::vector<read> order{{first, &utf8}, {second, c.second_text}};
        if (c.second_ends_first) {
            std::swap(order[0], order[1]);
        }
        // Both ask for their first part before either ends.
        other_.take_property(first);
        other_.take_property(second);
        for (size_t running = 2; const read& r : order) {
            const std::optional<x_client::typed_text> got = other_.take_typed_parts(r.property);
            ASSERT_TRUE(got.has_value()) << "the transfer into the "
                                         << (r.property == first ? "first" : "second") << " property stopped";
            EXPECT_EQ(first_difference(got->bytes, *r.text), std::nullopt) << "got " << got->bytes.size();
            EXPECT_EQ(test::clipboard_transfers_running(), --running);
        }
    }
    DestroyWindow(owner);
}

// Each text target is answered with its own name as the type, whole or in parts: UTF-8 for UTF8_STRING and
// text/plain;charset=utf-8, Latin-1 for STRING.
TEST_F(x11_clipboard_test, EachTextTargetIsAnsweredWithItsOwnNameAsTheType) {
    const HWND owner = make_clipboard_window();
    for (const size_t length : {size_t(3), size_t(300'000)}) {
        SCOPED_TRACE(length);
        const std::u16string text(length, u'\u00fc');
        std::string utf8;
        for (size_t i = 0; i < length; ++i) {
            utf8 += "\xC3\xBC";
        }
        const std::string latin1(length, '\xFC');
        put_text(owner, text);
        for (const auto& [target, bytes] : {std::pair<const char*, const std::string*>{"UTF8_STRING", &utf8},
                                            {"text/plain;charset=utf-8", &utf8},
                                            {"STRING", &latin1}}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(other_.ask(target));
            const Atom property = other_.atom("VURO_TEST_SELECTION");
            if (length < 1000) {
                Atom type = None;
                EXPECT_EQ(other_.take_property(property, &type), *bytes);
                EXPECT_EQ(type, other_.atom(target));
                continue;
            }
            ASSERT_EQ(other_.property_type(), other_.atom("INCR"));
            other_.take_property();
            const std::optional<x_client::typed_text> got = other_.take_typed_parts(property);
            ASSERT_TRUE(got.has_value()) << "the transfer stopped";
            EXPECT_EQ(got->types, std::vector<Atom>{other_.atom(target)});
            EXPECT_EQ(first_difference(got->bytes, *bytes), std::nullopt) << "got " << got->bytes.size();
        }
    }
    DestroyWindow(owner);
}

// The test interface's other application is SDL's own clipboard window, which answers only inside SDL's
// pump: its text is read without asking it.
TEST_F(x11_clipboard_test, TheTestInterfacesCopyIsReadAsAnotherApplicationsText) {
    const HWND owner = make_clipboard_window();
    put_text(owner, u"mine");
    take_clipboard_messages();
    ASSERT_TRUE(test::copy_by_other_application("sdl's \xC3\xA9"));
    EXPECT_EQ(take_clipboard_messages(), (std::vector<clipboard_message>{{owner, WM_DESTROYCLIPBOARD, 0}}));
    EXPECT_EQ(read_text(owner), u"sdl's \u00e9");
    EXPECT_EQ(other_.read("UTF8_STRING"), "sdl's \xC3\xA9");
    DestroyWindow(owner);
}

} // namespace
} // namespace vuro::testing

/*
 * Tests the platform layer's Win32-style windowing API running on its offscreen backend. Each test
 * makes windows through the fixture (make_window, pump, take_messages, log, reaction) and acts
 * through the API. It also drives simulated events through pt:: controls: user moves and resizes,
 * another application's window, planned faults, DPI and monitors. It then compares the ordered
 * messages the fixture logged against expected sequences, and checks queried state such as
 * rectangles, foreground, focus and capture. reaction() runs test code inside a window procedure
 * while a message is delivered, which is how nested destruction, re-activation and class-table
 * changes are reached. activation_test adds last_received, which picks from the log the latest of
 * chosen messages a window heard.
 */
#include "platform/cursor_clip.h"
#include "platform/imm32.h"
#include "platform/test_input_devices.h"
#include "tests/platform/platform_fixture.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <string>
#include <tuple>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

// The extremes of LONG, used to push rectangles and points to the ends of the coordinate range,
// where sums would overflow.
constexpr LONG most = std::numeric_limits<LONG>::max();
constexpr LONG least = std::numeric_limits<LONG>::min();

// Returns the outer rectangle as an array so a whole rectangle compares in one EXPECT_EQ. It uses
// EXPECT_TRUE because gtest's ASSERT macros only work in functions returning void.
std::array<LONG, 4> window_rect(HWND window) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(window, &rect));
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Message order is compared by identifier only, through take_messages, which also empties the log
// for the next step.
TEST_F(platform_test, CreationShowingAndDestructionSendTheirMessagesInOrder) {
    const HWND window = make_window();
    // Creation alone sends the create pair, then size and move, before anything is shown.
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    ShowWindow(window, SW_SHOW);
    // Showing the first window of the process also activates the application and gives the window
    // the focus.
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    UpdateWindow(window);
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    UpdateWindow(window);
    // The first UpdateWindow cleared the pending paint, so a second one sends nothing.
    EXPECT_EQ(take_messages(), std::vector<UINT>{}) << "painted once";
    DestroyWindow(window);
    // Destruction deactivates and takes the focus away before WM_DESTROY, so no foreground or
    // focus is left on the dead handle.
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_ACTIVATE, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(pt::live_resources().windows, 0);
}

// make_window places windows at 40, 30; the requested 300 by 200 is the client size.
TEST_F(platform_test, AWindowHasTheClientSizeAndPositionItWasMadeWith) {
    const HWND window = make_window(300, 200);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.left, 40);
    EXPECT_EQ(outer.top, 30);
    POINT point{50, 45};
    ASSERT_TRUE(ScreenToClient(window, &point));
    // 50 - 40 = 10 and 45 - 30 = 15, so the client origin here is the outer corner itself.
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 15);
    const auto snapshot = pt::describe_window(window);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->has_real_window);
    EXPECT_EQ(snapshot->real_width, 300);
    EXPECT_EQ(snapshot->real_height, 200);
    // Names the backend so the real_* sizes above are known to be those of an offscreen surface.
    EXPECT_EQ(pt::backend_name(), "offscreen");
}

// The first SetWindowPos repeats the creation position 40, 30, so only the size changes and only
// WM_SIZE is sent.
TEST_F(platform_test, SetWindowPosSendsMoveAndSizeOnlyForWhatChanged) {
    const HWND window = make_window(100, 100);
    take_messages();
    ASSERT_TRUE(SetWindowPos(window, nullptr, 40, 30, 250, 150, SWP_NOZORDER));
    EXPECT_EQ(take_messages(), std::vector<UINT>{WM_SIZE});
    ASSERT_TRUE(SetWindowPos(window, nullptr, -10, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    // The log is copied before take_messages empties it, so the lparam of WM_MOVE can still be
    // read.
    const std::vector<logged_message> moved = log();
    ASSERT_EQ(take_messages(), std::vector<UINT>{WM_MOVE});
    // GET_X_LPARAM sign-extends the low word, so the negative x of -10 comes back intact.
    EXPECT_EQ(GET_X_LPARAM(moved[0].lparam), -10);
    EXPECT_EQ(GET_Y_LPARAM(moved[0].lparam), 5);
    EXPECT_EQ(pt::describe_window(window)->real_width, 250) << "the offscreen surface follows the size";
}

// Requested sizes are clamped into 0 to the maximum: width 100000 becomes 500 and height -7
// becomes 0.
TEST_F(platform_test, WindowsAreClampedToTheLargestSizeThePlatformMakes) {
    pt::set_max_window_size(500, 400);
    EXPECT_EQ(GetSystemMetrics(SM_CXMAXTRACK), 500);
    EXPECT_EQ(GetSystemMetrics(SM_CYMAXTRACK), 400);
    const HWND window = make_window(100000, -7);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 500);
    EXPECT_EQ(client.bottom, 0);
    // A maximum of 0, 0 restores the default, which SM_CXMAXTRACK then reports as 16384.
    pt::set_max_window_size(0, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXMAXTRACK), 16384);
}

// A window's position is held where its far edges still fit the coordinate range, whoever places it.
TEST_F(platform_test, WindowsArePlacedWhereTheirRectangleFitsTheCoordinateRange) {
    // Each row gives the requested x, y and the outer rectangle the window must end up with; the
    // size stays 160 by 120 throughout.
    const HWND window = make_window(160, 120);
    const struct {
        int x;
        int y;
        std::array<LONG, 4> rect;
    } moves[] = {
        {most - 10, 0, {most - 160, 0, most, 120}},
        {0, most, {0, most - 120, 160, most}},
        {most, most, {most - 160, most - 120, most, most}},
        {least + 1, -5, {least + 1, -5, least + 161, 115}},
    };
    // For example, x = most - 10 would put the right edge at most + 150, past the range, so the
    // window is pulled back to left = most - 160 and right = most. The last row, least + 1, needs
    // no change because its right edge, least + 161, fits.
    for (const auto& move : moves) {
        ASSERT_TRUE(SetWindowPos(window, nullptr, move.x, move.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        EXPECT_EQ(window_rect(window), move.rect) << move.x << ", " << move.y;
    }

    // The queue is pumped and the log emptied so that only the user move's own message is counted
    // below.
    pump();
    take_messages();
    // A move by the user asking for most - 5, most - 7 is held the same way, at most - 160, most -
    // 120.
    pt::move_by_user(window, most - 5, most - 7);
    pump();
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].message, WM_MOVE);
    // The WM_MOVE lparam carries only the low 16 bits of each held coordinate, hence the WORD
    // truncation in the expected value.
    EXPECT_EQ(log()[0].lparam, MAKELPARAM(WORD(most - 160), WORD(most - 120)));
    EXPECT_EQ(window_rect(window), (std::array<LONG, 4>{most - 160, most - 120, most, most}));

    // A window created directly near the end of the range is held as well; its requested 100 by 50
    // is its outer size, so it ends at most, most.
    const HWND made = CreateWindowExW(0, class_name, u"far", WS_OVERLAPPEDWINDOW, most - 1, most - 2, 100, 50,
                                      nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(window_rect(made), (std::array<LONG, 4>{most - 100, most - 50, most, most}));
    DestroyWindow(made);
}

TEST_F(platform_test, AWindowGrownPastTheEndOfTheRangeReportsItsRectangleHeldThere) {
    const HWND window = make_window(100, 100);
    // The window is first placed so its far edges sit exactly at most.
    ASSERT_TRUE(SetWindowPos(window, nullptr, most - 100, most - 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER));
    // Growing it to 300 by 300 cannot push the far edges past the range, so the reported rectangle
    // stays 100 by 100 at the same place.
    EXPECT_EQ(window_rect(window), (std::array<LONG, 4>{most - 100, most - 100, most, most}));
    // Screen point 10, 10 lies far outside the held rectangle, so the hit test finds nowhere.
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(10, 10)), HTNOWHERE);
}

// Client and screen points wrap around at the ends of the range, as MapWindowPoints maps them.
TEST_F(platform_test, ClientAndScreenPointsWrapAroundAtTheEndsOfTheRange) {
    // Each row maps a client point to the screen point it wraps to with the origin at 40, 30.
    const HWND window = make_window(); // at 40, 30
    // Worked wrap: most + 40 is one past most plus 39, which is least + 39. Likewise most - 29 +
    // 30 is most + 1, which is least.
    const struct {
        POINT client;
        POINT screen;
    } points[] = {
        {{most, 0}, {least + 39, 30}},
        {{0, most - 29}, {40, least}},
        {{least, least}, {least + 40, least + 30}},
    };
    // The same point must come out equal through ClientToScreen and MapWindowPoints, and
    // ScreenToClient must bring it back exactly, so the wrap is undone on the way back.
    for (const auto& point : points) {
        POINT mapped = point.client;
        ASSERT_TRUE(ClientToScreen(window, &mapped));
        EXPECT_EQ(mapped.x, point.screen.x);
        EXPECT_EQ(mapped.y, point.screen.y);
        POINT through_map = point.client;
        MapWindowPoints(window, HWND_DESKTOP, &through_map, 1);
        EXPECT_EQ(through_map.x, mapped.x);
        EXPECT_EQ(through_map.y, mapped.y);
        ASSERT_TRUE(ScreenToClient(window, &mapped));
        EXPECT_EQ(mapped.x, point.client.x);
        EXPECT_EQ(mapped.y, point.client.y);
    }
}

// Each unknown command must fail without sending a message or changing what the window last
// recorded as shown.
TEST_F(platform_test, ShowWindowRefusesAnUnknownCommandAndChangesNothing) {
    const HWND window = make_window();
    ShowWindow(window, SW_SHOW);
    take_messages();
    for (const int command : {-1, 42, int(least)}) {
        // The error is cleared first so ERROR_INVALID_PARAMETER can only have been set by this
        // ShowWindow call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ShowWindow(window, command)) << command;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(pt::describe_window(window)->last_show_command, SW_SHOW);
    }
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(take_messages(), std::vector<UINT>{});
}

// An unknown class name fails creation with ERROR_CANNOT_FIND_WND_CLASS rather than a generic
// error.
TEST_F(platform_test, CreationFailsForAnUnknownClassOrAFault) {
    EXPECT_EQ(
        CreateWindowExW(0, u"no such class", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    make_window();
    // fail_call with only a name plans a single failure of the next call to that function, as the
    // message on the last check says.
    pt::fail_call("CreateWindowExW");
    EXPECT_EQ(CreateWindowExW(0, class_name, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_NE(make_window(), nullptr) << "a fault planned once fails once";
}

// Registering and unregistering a class many times over never answers 0 for a class it registered, nor
// the atom of a class still registered.
TEST_F(platform_test, ClassAtomsAreGivenOutAgainAfterTheirClassesAreUnregistered) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = u"vuro_kept_class";
    const ATOM kept = RegisterClassExW(&window_class);
    ASSERT_NE(kept, 0);
    window_class.lpszClassName = u"vuro_passing_class";
    // Each of the 0x4001 rounds registers and unregisters the same name. Every atom handed out
    // must be nonzero and differ from kept, however often atoms are given out again.
    for (int round = 0; round < 0x4001; ++round) {
        const ATOM atom = RegisterClassExW(&window_class);
        ASSERT_NE(atom, 0) << round;
        ASSERT_NE(atom, kept) << round;
        ASSERT_TRUE(UnregisterClassW(window_class.lpszClassName, nullptr)) << round;
    }
    EXPECT_TRUE(UnregisterClassW(u"vuro_kept_class", nullptr));
}

// The class table a procedure changes while its window is being created (registering classes, which
// may move the table, or unregistering an earlier one, which shifts it) leaves the class name that
// WM_CREATE reads as it was; short names are kept inside the table itself, so they show it.
struct class_change_during_creation {
    // The change is read by class_changing_procedure; only the "-name" form is acted on there, by
    // unregistering the name after the sign.
    const char16_t* change = nullptr; // registered ("+name") or unregistered ("-name") in WM_NCCREATE
    // Takes names from extra_class_names in order, so it must stay at most 8.
    int registrations = 0;            // further classes registered there as well
};

// A plain window procedure cannot capture state, so the name WM_CREATE saw is kept in a
// function-local static the test can read and clear.
std::u16string& class_name_seen_by_create() {
    static std::u16string seen;
    return seen;
}

// Points to the case the current creation runs. The test sets it before CreateWindowExW, and the
// procedure dereferences it without a null check on WM_NCCREATE.
const class_change_during_creation*& class_change() {
    static const class_change_during_creation* change = nullptr;
    return change;
}

// A minimal class with the default procedure, used for every class these creation tests register.
WNDCLASSEXW class_of(const char16_t* name) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = name;
    return window_class;
}

// Eight distinct names, enough for the largest registrations count in the table below.
const std::array<std::u16string, 8> extra_class_names = {u"xa", u"xb", u"xc", u"xd", u"xe", u"xf", u"xg", u"xh"};

// Changes the class table from inside WM_NCCREATE, then records the class name at WM_CREATE.
// Between those two messages the table has shifted or moved under the creation.
LRESULT class_changing_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const class_change_during_creation& change = *class_change();
        if (change.change != nullptr && change.change[0] == u'-') {
            // Skips the leading '-' to get the class name to unregister.
            EXPECT_TRUE(UnregisterClassW(change.change + 1, nullptr));
        }
        for (int i = 0; i < change.registrations; ++i) {
            const WNDCLASSEXW extra = class_of(extra_class_names[size_t(i)].c_str());
            EXPECT_NE(RegisterClassExW(&extra), 0);
        }
    }
    if (message == WM_CREATE) {
        // Copies the string now, while lpszClass still points where creation left it, so a later
        // change cannot alter what is compared.
        class_name_seen_by_create() = reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpszClass;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(platform_test, CreationNamesItsClassWhileTheProcedureChangesTheClassTable) {
    // "early" is registered before the class being made, so unregistering it shifts the table down
    // over "short". Eight registrations make it grow and move, and the last row does both.
    const class_change_during_creation changes[] = {
        {u"-early", 0}, // the table shifts down over the class being made
        {nullptr, 8},   // the table grows and moves
        {u"-early", 8},
    };
    // Each round registers the classes fresh, so every row starts with "early", "short" and
    // "after" in the same order.
    for (const class_change_during_creation& change : changes) {
        const WNDCLASSEXW early = class_of(u"early");
        ASSERT_NE(RegisterClassExW(&early), 0);
        WNDCLASSEXW made_class = class_of(u"short");
        made_class.lpfnWndProc = class_changing_procedure;
        ASSERT_NE(RegisterClassExW(&made_class), 0);
        const WNDCLASSEXW after = class_of(u"after");
        ASSERT_NE(RegisterClassExW(&after), 0);
        // Set before creation because the procedure reads it on WM_NCCREATE, and the name slot is
        // cleared so a stale name from the previous row cannot pass.
        class_change() = &change;
        class_name_seen_by_create().clear();
        const HWND window =
            CreateWindowExW(0, u"short", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(class_name_seen_by_create(), u"short") << change.registrations;
        EXPECT_TRUE(DestroyWindow(window));
        // The result is not checked because the rows that unregister "early" during creation have
        // already removed it.
        for (const std::u16string& name : {std::u16string(u"early"), std::u16string(u"short"), std::u16string(u"after")}) {
            UnregisterClassW(name.c_str(), nullptr);
        }
        // The extra classes, by contrast, must all still be registered and are checked as they go.
        for (int i = 0; i < change.registrations; ++i) {
            EXPECT_TRUE(UnregisterClassW(extra_class_names[size_t(i)].c_str(), nullptr));
        }
    }
}

// A visible window whose procedure destroys it while creation shows it is not answered: the caller gets
// null, as when the procedure destroys it during its creation messages.
TEST_F(platform_test, CreationAnswersNullForAWindowDestroyedWhileItIsShown) {
    // A window is made through the fixture first, as in the other tests that call CreateWindowExW
    // with class_name.
    make_window();
    // Each message is one that a WS_VISIBLE creation sends while showing the window; the procedure
    // destroys it on that one.
    for (const UINT fatal : {UINT(WM_SHOWWINDOW), UINT(WM_ACTIVATE), UINT(WM_SETFOCUS)}) {
        reaction() = [&](HWND window, UINT message, WPARAM) {
            if (message == fatal) {
                DestroyWindow(window);
            }
        };
        const HWND made = CreateWindowExW(0, class_name, u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                          nullptr, nullptr, nullptr);
        // The reaction is cleared before the checks so no later window is destroyed by it.
        reaction() = nullptr;
        EXPECT_EQ(made, nullptr) << fatal;
        // With the new window gone, no foreground or focus may remain on its handle.
        EXPECT_EQ(GetForegroundWindow(), nullptr) << fatal;
        EXPECT_EQ(GetFocus(), nullptr) << fatal;
    }
}

// An owner destroys the windows it owns before it hears WM_DESTROY, so a window it tries to own while
// it is being destroyed, before that message or during it, is refused instead of outliving it.
TEST_F(platform_test, AWindowBeingDestroyedOwnsNoNewWindow) {
    // Both moments are tried: during WM_DESTROY and during WM_NCDESTROY.
    for (const UINT moment : {UINT(WM_DESTROY), UINT(WM_NCDESTROY)}) {
        const HWND owner = make_window();
        // made starts as the owner, so it only becomes null if CreateWindowExW really ran inside
        // the reaction and refused.
        HWND made = owner;
        DWORD error = 0;
        reaction() = [&](HWND window, UINT message, WPARAM) {
            if (window == owner && message == moment) {
                made = CreateWindowExW(0, class_name, u"", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr,
                                       nullptr);
                error = GetLastError();
            }
        };
        ASSERT_TRUE(DestroyWindow(owner));
        reaction() = nullptr;
        EXPECT_EQ(made, nullptr) << moment;
        EXPECT_EQ(error, DWORD(ERROR_INVALID_WINDOW_HANDLE)) << moment;
        // Counts every live window, which proves no owned window slipped through and outlived its
        // owner.
        EXPECT_EQ(pt::live_resources().windows, 0) << moment;
    }
}

TEST_F(platform_test, FaultsFailOnceAlwaysOrAfterSuccesses) {
    make_window();
    const HWND window = make_window();
    // Calls GetDC a given number of times and records which calls returned a context.
    const auto outcomes = [&](int calls) {
        std::vector<bool> made;
        for (int i = 0; i < calls; ++i) {
            made.push_back(GetDC(window) != nullptr);
        }
        return made;
    };
    // Mode once with a count of 2 lets two calls succeed, fails the third only, and lets the
    // fourth succeed.
    pt::fail_call("GetDC", pt::fault_mode::once, 2);
    EXPECT_EQ(outcomes(4), (std::vector<bool>{true, true, false, true}));
    // Mode always with a count of 1 lets one call succeed and fails every call after it.
    pt::fail_call("GetDC", pt::fault_mode::always, 1);
    EXPECT_EQ(outcomes(3), (std::vector<bool>{true, false, false}));
    pt::clear_faults();
    EXPECT_EQ(outcomes(1), std::vector<bool>{true});
    // 4 + 3 + 1 = 8, so failed calls are counted as well as successful ones.
    EXPECT_EQ(pt::call_count("GetDC"), 8);
}

TEST_F(platform_test, PostedMessagesComeOutInOrderWithTheirExtraInfo) {
    const HWND window = make_window();
    pump();
    take_messages();
    // pt::post queues a message with an extra-info value; PostMessageW queues it with extra info
    // 0, as the handled[1] check shows.
    pt::post(window, WM_USER + 1, 1, 10, 0xFF515780);
    PostMessageW(window, WM_USER + 2, 2, 20);
    pt::post(window, WM_APP, 3, 30, 7);
    MSG message{};
    // PM_NOREMOVE with a WM_APP filter finds the third message without removing it, so all three
    // are still queued.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 3u) << "a filter skips earlier messages";
    EXPECT_EQ(pt::queued_message_count(), 3u);
    pump();
    const std::vector<logged_message> handled = log();
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[0].message, WM_USER + 1);
    EXPECT_EQ(handled[0].extra_info, 0xFF515780);
    EXPECT_EQ(handled[1].message, WM_USER + 2);
    EXPECT_EQ(handled[1].extra_info, 0);
    EXPECT_EQ(handled[2].message, WM_APP);
    EXPECT_EQ(handled[2].extra_info, 7);
    // After the pump, nothing is left to retrieve.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(platform_test, MessagesOfADestroyedWindowAreDropped) {
    const HWND window = make_window();
    PostMessageW(window, WM_USER, 0, 0);
    DestroyWindow(window);
    // Destroying the window removes the message already posted to it.
    EXPECT_EQ(pt::queued_message_count(), 0u);
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // Sending or dispatching to the dead handle answers 0 rather than reaching a procedure.
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
    const MSG stale{window, WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(DispatchMessageW(&stale), 0);
}

// A window that destroys itself while the pointer over it asks for its hit test or cursor leaves no mouse
// message queued for its dead handle.
TEST_F(platform_test, MouseInputOverAWindowDestroyedWhileAskedQueuesNothing) {
    // Cases are tried in every combination of the message that destroys the window and whether the
    // input is a move or a press.
    struct input_case {
        UINT fatal;
        bool press; // a left button press, else a move
    };
    for (const input_case c : {input_case{WM_NCHITTEST, false}, input_case{WM_SETCURSOR, false},
                               input_case{WM_NCHITTEST, true}, input_case{WM_SETCURSOR, true}}) {
        const HWND window = make_window();
        pump();
        // Destroys the window while the input is being routed to it, in hit test or cursor lookup.
        reaction() = [&](HWND target, UINT message, WPARAM) {
            if (target == window && message == c.fatal) {
                DestroyWindow(window);
            }
        };
        if (c.press) {
            pt::mouse_button(window, VK_LBUTTON, true, 5, 5);
        } else {
            pt::mouse_move(window, 5, 5);
        }
        reaction() = nullptr;
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(pt::queued_message_count(), 0u) << c.fatal << (c.press ? " press" : " move");
        // The button is released with no window so a press case does not leave it down for the
        // next round, and the pump drains whatever that release queued.
        pt::mouse_button(nullptr, VK_LBUTTON, false, 0, 0);
        pump();
    }
}

TEST_F(platform_test, TheDefaultProcedureClosesOnCloseAndOnAltF4) {
    const HWND first = make_window();
    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    const HWND second = make_window();
    // lParam 1 is a repeat count of 1 without the Alt bit, so the default procedure must ignore
    // it.
    SendMessageW(second, WM_SYSKEYDOWN, VK_F4, 1);
    EXPECT_TRUE(IsWindow(second)) << "F4 without Alt";
    // With the Alt bit set in lParam, the same key closes the window.
    SendMessageW(second, WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN_BIT | 1);
    EXPECT_FALSE(IsWindow(second));
}

// Without a frame of its own, a window's default hit test is the client area, its right and bottom edges
// excluded, and nowhere else.
TEST_F(platform_test, TheDefaultHitTestAnswersClientInsideTheClientAreaAndNowhereOutside) {
    // Client 200 by 100 makes 0..199 and 0..99 the inside; row 200, 50 and row 50, 100 sit exactly
    // on the excluded far edges.
    const HWND window = make_window(200, 100);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const std::tuple<int, int, LRESULT> cases[] = {
        {0, 0, HTCLIENT},    {199, 99, HTCLIENT},  {200, 50, HTNOWHERE}, {50, 100, HTNOWHERE},
        {-1, 50, HTNOWHERE}, {50, -1, HTNOWHERE}, {199, 0, HTCLIENT},   {0, 99, HTCLIENT}};
    for (const auto& [x, y, expected] : cases) {
        // Offsets are made screen coordinates from the client origin and packed as words, as a
        // real WM_NCHITTEST lParam is.
        const LPARAM at = MAKELPARAM(WORD(origin.x + x), WORD(origin.y + y));
        EXPECT_EQ(DefWindowProcW(window, WM_NCHITTEST, 0, at), expected) << x << "," << y;
    }
}

// The low four bits of a system command are the system's own: the command is what is left above them.
TEST_F(platform_test, SystemCommandsActWhateverTheirLowFourBits) {
    const HWND window = make_window();
    ShowWindow(window, SW_SHOW);
    // Each command carries different low bits (2, F, 1, 3, 2), and every one must still act.
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE | 0x2, 0);
    EXPECT_TRUE(IsIconic(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE | 0xF, 0);
    EXPECT_FALSE(IsIconic(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE | 0x1, 0);
    EXPECT_TRUE(IsZoomed(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE | 0x3, 0);
    EXPECT_FALSE(IsZoomed(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE | 0x2, 0);
    EXPECT_FALSE(IsWindow(window));
}

// Nothing is painted for the background, but a class with a brush answers that it was erased.
TEST_F(platform_test, EraseBackgroundAnswersWhetherTheClassHasABrush) {
    // The fixture's class has no brush, so the default erase answers 0.
    const HWND plain = make_window();
    EXPECT_EQ(DefWindowProcW(plain, WM_ERASEBKGND, 0, 0), 0);
    WNDCLASSEXW brushed{};
    brushed.cbSize = sizeof(brushed);
    brushed.lpfnWndProc = DefWindowProcW;
    brushed.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(6));
    brushed.lpszClassName = u"brushed class";
    ASSERT_NE(RegisterClassExW(&brushed), 0);
    const HWND window = CreateWindowExW(0, u"brushed class", u"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The same default procedure answers 1 for a class with a brush, though it paints nothing.
    EXPECT_EQ(DefWindowProcW(window, WM_ERASEBKGND, 0, 0), 1);
    DestroyWindow(window);
    // Unregistered with the same module handle the window was created with, leaving no class
    // behind for later tests.
    EXPECT_TRUE(UnregisterClassW(u"brushed class", GetModuleHandleW(nullptr)));
}

TEST_F(platform_test, CancelModeReleasesOnlyTheWindowsOwnCaptureAndTheSessionMayEnd) {
    const HWND holder = make_window();
    const HWND other = make_window();
    SetCapture(holder);
    // WM_CANCELMODE to a window that does not hold the capture answers 0 and must not release it.
    EXPECT_EQ(DefWindowProcW(other, WM_CANCELMODE, 0, 0), 0);
    EXPECT_EQ(GetCapture(), holder) << "another window's capture is left alone";
    EXPECT_EQ(DefWindowProcW(holder, WM_CANCELMODE, 0, 0), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // The default procedure agrees to end the session.
    EXPECT_EQ(DefWindowProcW(holder, WM_QUERYENDSESSION, 0, 0), TRUE);
}

TEST_F(platform_test, AWindowSystemCloseRequestArrivesAsWmClose) {
    const HWND window = make_window();
    pump();
    take_messages();
    // A close asked for by the window system is queued, not sent, so it is found with PeekMessageW
    // rather than in the log.
    pt::request_close(window);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, WM_CLOSE);
}

TEST_F(platform_test, MovesAndResizesByTheUserArriveThroughTheWindowSystem) {
    const HWND window = make_window(100, 80);
    pump();
    take_messages();
    // The user's move and resize are queued by the window system and reach the procedure only when
    // the queue is pumped, in that order.
    pt::move_by_user(window, 300, -20);
    pt::resize_by_user(window, 220, 90);
    pump();
    const std::vector<logged_message> handled = log();
    ASSERT_EQ(take_messages(), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
    EXPECT_EQ(GET_X_LPARAM(handled[0].lparam), 300);
    EXPECT_EQ(GET_Y_LPARAM(handled[0].lparam), -20);
    EXPECT_EQ(handled[1].wparam, SIZE_RESTORED);
    EXPECT_EQ(handled[1].lparam, MAKELPARAM(220, 90));
    // The window now sits at 300, -20, so screen 310, -10 is client 10, 10.
    POINT point{310, -10};
    ScreenToClient(window, &point);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 10);
    EXPECT_EQ(pt::describe_window(window)->real_width, 220);
}

TEST_F(platform_test, ActivationMovesTheFocusBetweenWindowsAndApplications) {
    const HWND first = make_window();
    const HWND second = make_window();
    ShowWindow(first, SW_SHOW);
    // SW_SHOWNA shows the second window without taking activation from the first.
    ShowWindow(second, SW_SHOWNA);
    take_messages();
    pt::activate_window(second);
    // The first window hears its deactivation, the second its activation, then the focus moves
    // across.
    EXPECT_EQ(take_messages(), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS}));
    EXPECT_EQ(GetFocus(), second);
    // Handing the foreground to another application deactivates the window and tells both windows
    // of the process the application is no longer active.
    pt::activate_window(pt::other_application_window());
    EXPECT_EQ(GetForegroundWindow(), pt::other_application_window());
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(take_messages(),
              (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_ACTIVATEAPP, WM_KILLFOCUS}));
    // set_foreground_window only changes what GetForegroundWindow answers; no window hears
    // anything.
    pt::set_foreground_window(first);
    EXPECT_EQ(GetForegroundWindow(), first);
    EXPECT_EQ(take_messages(), std::vector<UINT>{}) << "only the foreground answer changed";
}

TEST_F(platform_test, CaptureChangesAreReportedToTheWindowLosingIt) {
    const HWND first = make_window();
    const HWND second = make_window();
    take_messages();
    EXPECT_EQ(SetCapture(first), nullptr);
    EXPECT_EQ(SetCapture(second), first);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].window, first);
    EXPECT_EQ(log()[0].message, WM_CAPTURECHANGED);
    // The window losing the capture is told which window now holds it.
    EXPECT_EQ(log()[0].lparam, reinterpret_cast<LPARAM>(second));
    // take_messages empties the log, so log()[0] is what ReleaseCapture caused.
    take_messages();
    ReleaseCapture();
    EXPECT_EQ(log()[0].window, second);
    EXPECT_EQ(GetCapture(), nullptr);
}

// Windows whose procedures act on what they receive, and what each received last.
class activation_test : public platform_test {
  protected:
    // The last of the messages that the window received; message 0 when it received none of them.
    static logged_message last_received(HWND window, std::initializer_list<UINT> messages) {
        // Walks the whole log and keeps overwriting, so the latest matching entry wins;
        // value-initialization gives message 0 when nothing matches.
        logged_message last{};
        for (const logged_message& entry : log()) {
            if (entry.window == window &&
                std::find(messages.begin(), messages.end(), entry.message) != messages.end()) {
                last = entry;
            }
        }
        return last;
    }
};

// A window destroyed by its own WM_SIZE while ShowWindow restores or maximizes it is not activated
// afterwards: the foreground is where its destruction and the procedure left it, never the dead handle.
TEST_F(activation_test, ShowWindowLeavesAWindowItsSizeMessageDestroyedInactive) {
    // Each case pairs a command that changes the window's size with whether the procedure returns
    // the foreground to the other window.
    struct show_case {
        int command;
        bool hands_foreground_back; // the procedure gives the foreground back to the other window
    };
    for (const show_case c :
         {show_case{SW_RESTORE, false}, show_case{SW_MAXIMIZE, true}, show_case{SW_SHOWNORMAL, true}}) {
        const HWND kept = make_window();
        const HWND doomed = make_window();
        // The doomed window starts minimized without activation, and kept then takes the
        // foreground, so the command must change both size and activation.
        ShowWindow(doomed, SW_SHOWMINNOACTIVE);
        ShowWindow(kept, SW_SHOW);
        ASSERT_EQ(GetForegroundWindow(), kept);
        log().clear();
        // Destroys the window inside its own WM_SIZE, which ShowWindow sends while restoring or
        // maximizing.
        reaction() = [&](HWND window, UINT message, WPARAM) {
            if (window == doomed && message == WM_SIZE) {
                DestroyWindow(doomed);
                if (c.hands_foreground_back) {
                    SetForegroundWindow(kept);
                }
            }
        };
        ShowWindow(doomed, c.command);
        reaction() = nullptr;
        EXPECT_FALSE(IsWindow(doomed)) << c.command;
        // Without a hand-back, destroying the window leaves no foreground at all rather than the
        // dead handle or kept.
        const HWND expected = c.hands_foreground_back ? kept : nullptr;
        EXPECT_EQ(GetForegroundWindow(), expected) << c.command;
        EXPECT_EQ(GetFocus(), expected) << c.command;
        if (c.hands_foreground_back) {
            // When kept is given the foreground back, its last WM_ACTIVATEAPP must say the
            // application is active and its last focus message must be WM_SETFOCUS.
            const logged_message activation = last_received(kept, {WM_ACTIVATEAPP});
            EXPECT_EQ(activation.message, UINT(WM_ACTIVATEAPP)) << c.command;
            EXPECT_EQ(activation.wparam, 1u) << "the application is active, " << c.command;
            EXPECT_EQ(last_received(kept, {WM_SETFOCUS, WM_KILLFOCUS}).message, UINT(WM_SETFOCUS))
                << c.command;
        }
        DestroyWindow(kept);
    }
}

// A window ShowWindow restores or maximizes is activated before it hears of its new size. What its procedure
// does while it hears of the size or of the activation holds: a window it hides or minimizes is left without
// the foreground and the focus, and another window it activates keeps them.
TEST_F(activation_test, ShowWindowLeavesTheActivationWhereTheProcedureLeftIt) {
    enum class act { hide, minimize, activate_other };
    struct react_case {
        UINT reacting_to;
        act action;
    };
    // Every command is crossed with every reaction, giving fifteen rows.
    for (const int command : {SW_RESTORE, SW_MAXIMIZE, SW_SHOWNORMAL}) {
        for (const react_case c : {react_case{WM_SIZE, act::hide}, react_case{WM_SIZE, act::minimize},
                                   react_case{WM_SIZE, act::activate_other}, react_case{WM_SETFOCUS, act::hide},
                                   react_case{WM_ACTIVATE, act::activate_other}}) {
            const std::string row = std::to_string(command) + " on " + std::to_string(c.reacting_to) + " " +
                                    std::to_string(int(c.action));
            const HWND other = make_window();
            const HWND window = make_window();
            // The starting state is one the command will change: minimized before SW_MAXIMIZE,
            // maximized before the other two. The other window then takes the foreground.
            ShowWindow(window, command == SW_MAXIMIZE ? SW_SHOWMINNOACTIVE : SW_MAXIMIZE);
            ShowWindow(other, SW_SHOW);
            ASSERT_EQ(GetForegroundWindow(), other);
            log().clear();
            bool reacted = false;
            // The reaction runs once only, and a WM_ACTIVATE saying WA_INACTIVE is skipped, so it
            // acts on the window's activation or size rather than its deactivation.
            reaction() = [&](HWND target, UINT message, WPARAM wparam) {
                if (reacted || target != window || message != c.reacting_to ||
                    (message == WM_ACTIVATE && LOWORD(wparam) == WA_INACTIVE)) {
                    return;
                }
                reacted = true;
                switch (c.action) {
                case act::hide:
                    ShowWindow(window, SW_HIDE);
                    break;
                case act::minimize:
                    ShowWindow(window, SW_MINIMIZE);
                    break;
                case act::activate_other:
                    SetForegroundWindow(other);
                    break;
                }
            };
            ShowWindow(window, command);
            reaction() = nullptr;
            ASSERT_TRUE(reacted) << row;
            // Hiding or minimizing leaves no foreground or focus; only activating the other window
            // leaves them there.
            const HWND expected = c.action == act::activate_other ? other : nullptr;
            EXPECT_EQ(GetForegroundWindow(), expected) << row;
            EXPECT_EQ(GetFocus(), expected) << row;
            // The window must not be left believing it holds the focus or is active after the
            // procedure took them away.
            EXPECT_NE(last_received(window, {WM_SETFOCUS, WM_KILLFOCUS}).message, UINT(WM_SETFOCUS)) << row;
            EXPECT_NE(LOWORD(last_received(window, {WM_ACTIVATE}).wparam), WA_ACTIVE) << row;
            DestroyWindow(window);
            DestroyWindow(other);
        }
    }
}

// While another window or application is being activated, the window losing the focus or the foreground
// takes it back: that nested activation decides, and no window is left told it has the focus or the
// foreground that another holds.
TEST_F(activation_test, ANestedActivationDecidesTheFocusAndTheForeground) {
    struct nested_case {
        UINT reacting_to;          // the message to the window losing, WM_ACTIVATE only when inactive
        bool to_other_application; // the outer activation hands the foreground to another application
    };
    for (const nested_case c : {nested_case{WM_KILLFOCUS, false}, nested_case{WM_ACTIVATE, false},
                                nested_case{WM_ACTIVATE, true}}) {
        const HWND losing = make_window();
        const HWND gaining = make_window();
        // The gaining window is shown without activation and the losing one is shown active, so
        // losing holds the focus.
        ShowWindow(gaining, SW_SHOWNA);
        ShowWindow(losing, SW_SHOW);
        ASSERT_EQ(GetFocus(), losing);
        log().clear();
        bool reacted = false;
        // The losing window takes the foreground back when first told of the loss; WM_ACTIVATE
        // counts only when it says inactive.
        reaction() = [&](HWND window, UINT message, WPARAM wparam) {
            if (!reacted && window == losing && message == c.reacting_to &&
                (message != WM_ACTIVATE || LOWORD(wparam) == WA_INACTIVE)) {
                reacted = true;
                SetForegroundWindow(losing);
            }
        };
        // The outer activation either gives the foreground to another application or to the
        // gaining window of the process.
        c.to_other_application ? pt::activate_window(pt::other_application_window())
                               : (void)SetForegroundWindow(gaining);
        reaction() = nullptr;
        ASSERT_TRUE(reacted);
        const std::string row = std::to_string(c.reacting_to) + (c.to_other_application ? " away" : "");
        EXPECT_EQ(GetForegroundWindow(), losing) << row;
        EXPECT_EQ(GetFocus(), losing) << row;
        EXPECT_NE(last_received(losing, {WM_SETFOCUS, WM_KILLFOCUS}).message, UINT(WM_KILLFOCUS)) << row;
        EXPECT_EQ(LOWORD(last_received(losing, {WM_ACTIVATE}).wparam), WA_ACTIVE) << row;
        const logged_message application = last_received(losing, {WM_ACTIVATEAPP});
        // The losing window may not hear WM_ACTIVATEAPP at all; if it did, the last one must say
        // its application is active.
        EXPECT_TRUE(application.message == 0 || application.wparam == 1) << "still the active one, " << row;
        // The gaining window, never finally active, must not be left believing it holds the focus
        // or activation.
        EXPECT_NE(last_received(gaining, {WM_SETFOCUS, WM_KILLFOCUS}).message, UINT(WM_SETFOCUS)) << row;
        EXPECT_NE(LOWORD(last_received(gaining, {WM_ACTIVATE}).wparam), WA_ACTIVE) << row;
        DestroyWindow(gaining);
        DestroyWindow(losing);
    }
}

// A window that hears WM_ACTIVATEAPP first turns the change round: the application is activated again
// while it is handed to another, or handed to another while it is activated. The windows told after it
// hear only what holds once that is done, so the last WM_ACTIVATEAPP of every window says whether the
// process holds the foreground.
TEST_F(activation_test, AWindowTurningTheActivationRoundLeavesEveryWindowToldWhatHolds) {
    // With handed_away, the process holds the foreground and another application takes it.
    // Otherwise the other application holds it and first is activated.
    for (const bool handed_away : {true, false}) {
        const HWND first = make_window();
        const HWND second = make_window();
        ShowWindow(second, SW_SHOW);
        ShowWindow(first, SW_SHOW);
        if (!handed_away) {
            pt::activate_window(pt::other_application_window());
        }
        log().clear();
        bool reacted = false;
        // The first window to hear WM_ACTIVATEAPP reverses the change in progress: it takes the
        // foreground back, or gives it to the other application.
        reaction() = [&](HWND window, UINT message, WPARAM) {
            if (!reacted && message == WM_ACTIVATEAPP) {
                reacted = true;
                handed_away ? (void)SetForegroundWindow(window)
                            : pt::activate_window(pt::other_application_window());
            }
        };
        handed_away ? pt::activate_window(pt::other_application_window()) : (void)SetForegroundWindow(first);
        reaction() = nullptr;
        ASSERT_TRUE(reacted);
        const char* row = handed_away ? "taken back" : "handed away";
        // A non-null active window is taken to mean the process holds the foreground.
        const bool process_active = GetActiveWindow() != nullptr;
        EXPECT_EQ(process_active, handed_away) << row;
        for (const HWND window : {first, second}) {
            // Both windows must have heard WM_ACTIVATEAPP, and the last one each heard must match
            // that final state.
            const logged_message application = last_received(window, {WM_ACTIVATEAPP});
            EXPECT_EQ(application.message, UINT(WM_ACTIVATEAPP)) << row;
            EXPECT_EQ(application.wparam, process_active ? 1u : 0u) << row;
        }
        DestroyWindow(second);
        DestroyWindow(first);
    }
}

// The process loses the foreground (its window is hidden, minimized or destroyed, or another application is
// activated) and a procedure told of it activates another window of the process instead. The focus moves
// from the window that held it to that window, and each hears so: the old one WM_KILLFOCUS, the new one
// WM_SETFOCUS, and neither is left believing it holds the focus that the other holds.
TEST_F(activation_test, AWindowActivatedWhileTheProcessLosesTheForegroundTakesTheFocusFromTheOldOne) {
    enum class loss { hide, minimize, destroy, other_application };
    struct loss_case {
        loss how;
        // WM_ACTIVATE counts only with WA_INACTIVE, so the reaction runs when the loss is told and
        // not on an activation.
        UINT reacting_to;  // heard by the reacting window: WM_ACTIVATE only when inactive
        bool gainer_reacts; // the window activated reacts, else the window losing the foreground
    };
    // WM_ACTIVATE rows all react in the losing window; WM_ACTIVATEAPP rows try either window, for
    // hiding and for another application.
    const loss_case cases[] = {
        {loss::hide, WM_ACTIVATE, false},
        {loss::minimize, WM_ACTIVATE, false},
        {loss::destroy, WM_ACTIVATE, false},
        {loss::other_application, WM_ACTIVATE, false},
        {loss::hide, WM_ACTIVATEAPP, false},
        {loss::hide, WM_ACTIVATEAPP, true},
        {loss::other_application, WM_ACTIVATEAPP, false},
        {loss::other_application, WM_ACTIVATEAPP, true},
    };
    for (const loss_case& c : cases) {
        const std::string row = std::to_string(int(c.how)) + " on " + std::to_string(c.reacting_to) +
                                (c.gainer_reacts ? " by the gainer" : " by the loser");
        const HWND gaining = make_window();
        const HWND losing = make_window();
        ShowWindow(gaining, SW_SHOWNA);
        ShowWindow(losing, SW_SHOW);
        ASSERT_EQ(GetFocus(), losing) << row;
        log().clear();
        bool reacted = false;
        // Whichever window reacts, it activates the gaining window of the process while the
        // foreground is being lost.
        reaction() = [&](HWND window, UINT message, WPARAM wparam) {
            if (!reacted && window == (c.gainer_reacts ? gaining : losing) && message == c.reacting_to &&
                (message != WM_ACTIVATE || LOWORD(wparam) == WA_INACTIVE)) {
                reacted = true;
                SetForegroundWindow(gaining);
            }
        };
        switch (c.how) {
        case loss::hide:
            ShowWindow(losing, SW_HIDE);
            break;
        case loss::minimize:
            ShowWindow(losing, SW_MINIMIZE);
            break;
        case loss::destroy:
            DestroyWindow(losing);
            break;
        case loss::other_application:
            pt::activate_window(pt::other_application_window());
            break;
        }
        reaction() = nullptr;
        ASSERT_TRUE(reacted) << row;
        EXPECT_EQ(GetForegroundWindow(), gaining) << row;
        EXPECT_EQ(GetFocus(), gaining) << row;
        EXPECT_EQ(last_received(gaining, {WM_SETFOCUS, WM_KILLFOCUS}).message, UINT(WM_SETFOCUS)) << row;
        const logged_message left = last_received(losing, {WM_SETFOCUS, WM_KILLFOCUS});
        EXPECT_EQ(left.message, UINT(WM_KILLFOCUS)) << row;
        // The old focus holder's WM_KILLFOCUS names the gaining window as the one receiving the
        // focus.
        EXPECT_EQ(left.wparam, reinterpret_cast<WPARAM>(gaining)) << row;
        const logged_message application = last_received(losing, {WM_ACTIVATEAPP});
        // The losing window may have heard no WM_ACTIVATEAPP; if it heard one, the last must say
        // the process is active, since gaining holds the foreground.
        EXPECT_TRUE(application.message == 0 || application.wparam == 1) << "the process is active, " << row;
        DestroyWindow(gaining);
        DestroyWindow(losing);
    }
}

// A window that takes the capture while it is being destroyed holds it no longer than it lives, in the
// layer and in the window system.
TEST_F(activation_test, ACaptureTakenDuringDestructionEndsWithTheWindow) {
    const HWND window = make_window();
    ASSERT_EQ(SetCapture(window), nullptr);
    // window_system_capture reports whether the backend's window system holds a capture,
    // separately from what GetCapture answers.
    EXPECT_TRUE(pt::window_system_capture());
    HWND held_in_destroy = nullptr;
    reaction() = [&](HWND target, UINT message, WPARAM) {
        if (target == window && message == WM_DESTROY) {
            // The window takes the capture again from its own WM_DESTROY, while it is still a live
            // window.
            SetCapture(window);
            held_in_destroy = GetCapture();
        }
    };
    ASSERT_TRUE(DestroyWindow(window));
    reaction() = nullptr;
    EXPECT_EQ(held_in_destroy, window) << "the window still lives while it hears of its end";
    // Once destruction finishes, both the layer and the window system have dropped the capture.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(pt::window_system_capture());
}

// A window being destroyed cannot be activated: SetForegroundWindow on it, or showing it, from its own
// WM_DESTROY or WM_NCDESTROY changes nothing. The window of the process that holds the foreground keeps it and
// hears nothing, another application keeps it, and no window is left holding it once the dying one is gone.
TEST_F(activation_test, AWindowBeingDestroyedIsNotActivated) {
    enum class before { own_window, dying_window, other_application };
    // Three prior holders, two destruction messages and two ways of activating make twelve rows.
    for (const before holder : {before::own_window, before::dying_window, before::other_application}) {
        for (const UINT during : {UINT(WM_DESTROY), UINT(WM_NCDESTROY)}) {
            for (const bool by_showing : {false, true}) {
                const std::string row = std::to_string(int(holder)) + " in " + std::to_string(during) +
                                        (by_showing ? " shown" : " set");
                const HWND kept = make_window();
                const HWND dying = make_window();
                ShowWindow(kept, SW_SHOW);
                // The dying window is shown without activation, so kept holds the foreground
                // unless the holder case changes it.
                ShowWindow(dying, SW_SHOWNA);
                if (holder == before::dying_window) {
                    ASSERT_TRUE(SetForegroundWindow(dying)) << row;
                } else if (holder == before::other_application) {
                    pt::activate_window(pt::other_application_window());
                }
                // What must hold the foreground afterwards: kept, the other application, or
                // nothing when the dying window itself held it.
                const HWND holder_after = holder == before::own_window            ? kept
                                          : holder == before::other_application ? pt::other_application_window()
                                                                                : nullptr;
                // Only when kept held the foreground does the process keep a focus.
                const HWND focus_after = holder == before::own_window ? kept : nullptr;
                log().clear();
                bool reacted = false;
                // Starts TRUE so a FALSE proves SetForegroundWindow ran and refused.
                BOOL answer = TRUE;
                size_t heard = 0;
                HWND foreground_then = nullptr;
                HWND focus_then = nullptr;
                reaction() = [&](HWND window, UINT message, WPARAM) {
                    if (reacted || window != dying || message != during) {
                        return;
                    }
                    reacted = true;
                    // The log size is taken before the attempt so heard counts only messages the
                    // attempt itself caused.
                    const size_t logged = log().size();
                    if (by_showing) {
                        ShowWindow(dying, SW_SHOW);
                    } else {
                        answer = SetForegroundWindow(dying);
                    }
                    heard = log().size() - logged;
                    // The state is read inside the reaction, while the window is still being
                    // destroyed, and compared below with the state after.
                    foreground_then = GetForegroundWindow();
                    focus_then = GetFocus();
                };
                ASSERT_TRUE(DestroyWindow(dying)) << row;
                reaction() = nullptr;
                ASSERT_TRUE(reacted) << row;
                if (!by_showing) {
                    EXPECT_FALSE(answer) << row;
                }
                EXPECT_EQ(heard, 0u) << "no window is told of any activation, " << row;
                EXPECT_EQ(foreground_then, holder_after) << row;
                EXPECT_EQ(focus_then, focus_after) << row;
                EXPECT_EQ(GetForegroundWindow(), holder_after) << row;
                EXPECT_EQ(GetFocus(), focus_after) << row;
                EXPECT_EQ(GetCapture(), nullptr) << row;
                DestroyWindow(kept);
            }
        }
    }
}

// A window the procedure of the process activates once more from its own WM_ACTIVATE or WM_ACTIVATEAPP, while
// it is being activated or while it is being deactivated, ends up active with the focus, and is never told it
// lost what it holds: no WA_INACTIVE after it was activated, no WM_KILLFOCUS, at most one WM_SETFOCUS, and the
// composition of its input method goes on.
TEST_F(activation_test, AWindowActivatingItselfAgainIsNotToldItLostTheFocus) {
    // Each case names who holds the foreground first, the outer change, and the message and wParam
    // on which the target activates itself again.
    enum class start { other_window, other_application, target };
    enum class change { activate_target, activate_other_window, activate_other_application };
    struct again_case {
        const char* name;
        start holder;
        change outer;
        UINT reacting_to;
        WPARAM reacting_wparam; // WA_ACTIVE or WA_INACTIVE for WM_ACTIVATE, 1 for WM_ACTIVATEAPP
    };
    const again_case cases[] = {
        {"activated from another window", start::other_window, change::activate_target, WM_ACTIVATE, WA_ACTIVE},
        {"activated from another application", start::other_application, change::activate_target, WM_ACTIVATE,
         WA_ACTIVE},
        {"its application activated", start::other_application, change::activate_target, WM_ACTIVATEAPP, 1},
        {"deactivated for another window", start::target, change::activate_other_window, WM_ACTIVATE,
         WA_INACTIVE},
        {"deactivated for another application", start::target, change::activate_other_application, WM_ACTIVATE,
         WA_INACTIVE},
    };
    for (const again_case& c : cases) {
        const HWND other = make_window();
        const HWND target = make_window();
        ShowWindow(target, SW_SHOWNA);
        ShowWindow(other, SW_SHOW);
        if (c.holder == start::target) {
            ASSERT_TRUE(SetForegroundWindow(target)) << c.name;
            // When the target starts with the focus, its input method composition of "k" begins
            // before the change. Otherwise it begins in the reaction, after the target is
            // re-activated.
            pt::compose(target, "k");
        } else if (c.holder == start::other_application) {
            pt::activate_window(pt::other_application_window());
        }
        // The pump runs before the log is cleared so queued messages from setup do not count
        // against the target.
        pump();
        log().clear();
        bool reacted = false;
        reaction() = [&](HWND window, UINT message, WPARAM wparam) {
            // wParam must match exactly, so a WM_ACTIVATE case reacts only to the matching active
            // or inactive notice.
            if (reacted || window != target || message != c.reacting_to || wparam != c.reacting_wparam) {
                return;
            }
            reacted = true;
            SetForegroundWindow(target);
            if (c.holder != start::target) {
                pt::compose(target, "k");
            }
        };
        switch (c.outer) {
        case change::activate_target:
            ASSERT_TRUE(SetForegroundWindow(target)) << c.name;
            break;
        case change::activate_other_window:
            ASSERT_TRUE(SetForegroundWindow(other)) << c.name;
            break;
        case change::activate_other_application:
            pt::activate_window(pt::other_application_window());
            break;
        }
        reaction() = nullptr;
        ASSERT_TRUE(reacted) << c.name;
        pump();
        EXPECT_EQ(GetForegroundWindow(), target) << c.name;
        EXPECT_EQ(GetFocus(), target) << c.name;
        int set_focus = 0;
        for (const logged_message& entry : log()) {
            if (entry.window != target) {
                continue;
            }
            EXPECT_NE(entry.message, UINT(WM_KILLFOCUS)) << c.name;
            EXPECT_NE(entry.message, UINT(WM_IME_ENDCOMPOSITION)) << c.name;
            // When the target started active, its first WM_ACTIVATE is the WA_INACTIVE that
            // triggers the reaction, so this check applies only to the other rows.
            if (c.holder != start::target && entry.message == WM_ACTIVATE) {
                EXPECT_NE(LOWORD(entry.wparam), WA_INACTIVE) << c.name;
            }
            set_focus += entry.message == WM_SETFOCUS ? 1 : 0;
        }
        EXPECT_LE(set_focus, 1) << c.name;
        EXPECT_EQ(LOWORD(last_received(target, {WM_ACTIVATE}).wparam), WA_ACTIVE) << c.name;
        const logged_message application = last_received(target, {WM_ACTIVATEAPP});
        EXPECT_TRUE(application.message == 0 || application.wparam == 1) << c.name;
        EXPECT_NE(last_received(other, {WM_SETFOCUS, WM_KILLFOCUS}).message, UINT(WM_SETFOCUS)) << c.name;
        EXPECT_NE(LOWORD(last_received(other, {WM_ACTIVATE}).wparam), WA_ACTIVE) << c.name;
        const HIMC context = ImmGetContext(target);
        char16_t composition[8]{};
        // ImmGetCompositionStringW answers in bytes: the single UTF-16 unit of "k" gives 2.
        EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, composition, sizeof(composition)), LONG(2))
            << c.name;
        // The buffer was zeroed, so the string stops right after the composed unit.
        EXPECT_EQ(std::u16string(composition), u"k") << c.name;
        ImmReleaseContext(target, context);
        DestroyWindow(target);
        DestroyWindow(other);
    }
}

// WM_ACTIVATE names the window on the other side of the change when it is a window of the process, and no
// window (lParam 0) when the other side is another application.
TEST_F(activation_test, ActivateNamesTheOtherWindowOnlyWithinTheProcess) {
    // Both sides, each gaining and losing, make four rows.
    enum class from { own_window, other_application };
    for (const from side : {from::own_window, from::other_application}) {
        for (const bool away : {false, true}) {
            const std::string row = std::string(side == from::own_window ? "own window" : "other application") +
                                    (away ? " gains" : " loses");
            const HWND own = make_window();
            const HWND target = make_window();
            ShowWindow(own, SW_SHOWNA);
            ShowWindow(target, SW_SHOW);
            // The other side is a window of the process or the other application's window; target
            // is shown last, so it holds the foreground.
            const HWND other = side == from::own_window ? own : pt::other_application_window();
            // The other side holds the foreground, or takes it from the target.
            if (!away) {
                pt::activate_window(other);
            }
            log().clear();
            // The log was cleared just before, so only this activation's messages are collected.
            pt::activate_window(away ? other : target);
            std::vector<std::tuple<HWND, WPARAM, LPARAM>> activations;
            for (const logged_message& entry : log()) {
                if (entry.message == WM_ACTIVATE) {
                    activations.emplace_back(entry.window, entry.wparam, entry.lparam);
                }
            }
            // lParam names the other window only inside the process; across applications it must
            // be 0.
            const LPARAM named = side == from::own_window ? reinterpret_cast<LPARAM>(other) : 0;
            const LPARAM target_named = reinterpret_cast<LPARAM>(target);
            std::vector<std::tuple<HWND, WPARAM, LPARAM>> expected;
            // The window losing activation is told first and the window gaining it second. The
            // other application's window is never in the log, so its entries are left out.
            if (away) {
                expected.emplace_back(target, WA_INACTIVE, named);
                if (side == from::own_window) {
                    expected.emplace_back(own, WA_ACTIVE, target_named);
                }
            } else {
                if (side == from::own_window) {
                    expected.emplace_back(own, WA_INACTIVE, target_named);
                }
                expected.emplace_back(target, WA_ACTIVE, named);
            }
            EXPECT_EQ(activations, expected) << row;
            DestroyWindow(target);
            DestroyWindow(own);
        }
    }
}

// The window system may still name a window the foreground while the window is being destroyed; once it is
// gone, neither the foreground nor the focus is that handle, and the window that held the focus before is not
// left believing it holds it.
TEST_F(activation_test, NoDestroyedWindowIsLeftTheForeground) {
    for (const bool told_by_focus_event : {false, true}) {
        const char* row = told_by_focus_event ? "focus event" : "foreground answer";
        const HWND kept = make_window();
        const HWND dying = make_window();
        ShowWindow(dying, SW_SHOWNA);
        ShowWindow(kept, SW_SHOW);
        log().clear();
        HWND foreground_then = nullptr;
        reaction() = [&](HWND window, UINT message, WPARAM) {
            if (window == dying && message == WM_DESTROY) {
                // activate_window delivers the change as a focus event; set_foreground_window
                // changes only what GetForegroundWindow answers.
                told_by_focus_event ? pt::activate_window(dying) : pt::set_foreground_window(dying);
                foreground_then = GetForegroundWindow();
            }
        };
        ASSERT_TRUE(DestroyWindow(dying)) << row;
        reaction() = nullptr;
        // A focus event for the dying window is refused, so the foreground is empty at once. The
        // answer-only path still names dying while it exists, and clears only once it is gone.
        EXPECT_EQ(foreground_then, told_by_focus_event ? nullptr : dying) << row;
        EXPECT_EQ(GetForegroundWindow(), nullptr) << row;
        EXPECT_EQ(GetActiveWindow(), nullptr) << row;
        EXPECT_NE(GetFocus(), dying) << row;
        if (told_by_focus_event) {
            EXPECT_EQ(GetFocus(), nullptr) << row;
            // Through the focus event, kept loses the focus and is told so, rather than believing
            // it still holds it.
            EXPECT_EQ(last_received(kept, {WM_SETFOCUS, WM_KILLFOCUS}).message, UINT(WM_KILLFOCUS)) << row;
        }
        // The dying window itself never hears it gained the focus or activation.
        EXPECT_EQ(last_received(dying, {WM_SETFOCUS, WM_ACTIVATE}).message, UINT(0)) << row;
        DestroyWindow(kept);
    }
}

// The window losing the capture hears WM_CAPTURECHANGED with the window taking it (null for a release), at a
// time when GetCapture already answers that window; the holder taking the capture again hears nothing.
TEST_F(activation_test, CaptureChangesAreToldOnceTheyHold) {
    const HWND first = make_window();
    const HWND second = make_window();
    HWND holder_when_told = reinterpret_cast<HWND>(uintptr_t(1));
    // Records what GetCapture answers at the moment each WM_CAPTURECHANGED is delivered.
    reaction() = [&](HWND, UINT message, WPARAM) {
        if (message == WM_CAPTURECHANGED) {
            holder_when_told = GetCapture();
        }
    };
    ASSERT_EQ(SetCapture(first), nullptr);
    log().clear();
    // SetCapture by the current holder returns that holder and sends no message.
    EXPECT_EQ(SetCapture(first), first);
    EXPECT_EQ(take_messages(), std::vector<UINT>{}) << "the holder keeps the capture";
    EXPECT_EQ(SetCapture(second), first);
    // When first hears of the change, GetCapture already answers second.
    EXPECT_EQ(holder_when_told, second);
    ASSERT_TRUE(ReleaseCapture());
    // On release, the window told hears it while GetCapture already answers null.
    EXPECT_EQ(holder_when_told, nullptr);
    const logged_message released = last_received(second, {WM_CAPTURECHANGED});
    EXPECT_EQ(released.message, UINT(WM_CAPTURECHANGED));
    EXPECT_EQ(released.lparam, 0);
    reaction() = nullptr;
}

TEST_F(platform_test, DpiAndMonitorsComeFromTheWindowSystemOrTheTest) {
    const HWND window = make_window();
    // Without a DPI set by the test, a window reports 96 and lies on the primary display, monitor
    // 0.
    EXPECT_EQ(GetDpiForWindow(window), 96u);
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONULL), pt::monitor_handle(0)) << "the primary display";
    const DPI_AWARENESS_CONTEXT awareness = pt::process_dpi_awareness();
    // Each refused context must fail with ERROR_INVALID_PARAMETER and leave the process awareness
    // unchanged.
    for (const intptr_t refused : {intptr_t(0), intptr_t(1), intptr_t(-6)}) {
        SCOPED_TRACE(refused);
        SetLastError(0);
        EXPECT_FALSE(SetProcessDpiAwarenessContext(reinterpret_cast<DPI_AWARENESS_CONTEXT>(refused)));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(pt::process_dpi_awareness(), awareness);
    }
    // The window's DPI is changed, but a process with no awareness set still sees 96 until it
    // becomes per-monitor aware.
    pt::set_window_dpi(window, 144);
    if (pt::process_dpi_awareness() == nullptr) {
        EXPECT_EQ(GetDpiForWindow(window), 96u) << "an unaware process is not told";
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }
    EXPECT_EQ(GetDpiForWindow(window), 144u);
    // Once set, the process awareness cannot be changed again.
    EXPECT_FALSE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_UNAWARE)) << "decided once";
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), pt::monitor_handle(0));
    // The test moves the window to monitor 2, which must then answer a handle distinct from the
    // primary's.
    pt::set_window_monitor(window, 2);
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), pt::monitor_handle(2));
    EXPECT_NE(pt::monitor_handle(2), pt::monitor_handle(0));
    // The other application's window belongs to no monitor this process is told of, so
    // DEFAULTTONULL answers null.
    EXPECT_EQ(MonitorFromWindow(pt::other_application_window(), MONITOR_DEFAULTTONULL), nullptr);
}

} // namespace
} // namespace vuro::testing

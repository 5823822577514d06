// Runs in a process of its own: the log of platform calls must stay empty until a test asks for it, or a
// long-running program would keep a name for every call it ever made.

#include "platform/test_interface.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

namespace vuro::testing {
namespace {

using namespace platform;
namespace pt = platform::test;

TEST(call_log_test, KeepsNoCallsUntilATestClearsTheLog) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = u"vuro_call_log_test";
    ASSERT_NE(RegisterClassExW(&window_class), 0);
    const HWND window = CreateWindowExW(0, u"vuro_call_log_test", u"call log", WS_OVERLAPPEDWINDOW, 0, 0, 64,
                                        48, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < 1000; ++i) {
        ReleaseDC(window, GetDC(window));
    }
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(pt::calls().empty());
    EXPECT_EQ(pt::call_count("ShowWindow"), 0);

    pt::clear_calls();
    ShowWindow(window, SW_HIDE);
    DestroyWindow(window);
    EXPECT_EQ(pt::calls(), (std::vector<std::string>{"ShowWindow", "DestroyWindow"}));
}

} // namespace
} // namespace vuro::testing

#pragma once

// A fixture for tests of the platform layer on SDL's offscreen driver: a window class whose procedure
// logs every message it receives.

#include "platform/test_interface.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vuro::testing {

struct logged_message {
    platform::HWND window;
    platform::UINT message;
    platform::WPARAM wparam;
    platform::LPARAM lparam;
    platform::LPARAM extra_info;
};

class platform_test : public ::testing::Test {
  protected:
    static constexpr const char16_t* class_name = u"vuro_platform_test_window";

    void SetUp() override {
        log().clear();
        reaction() = nullptr;
        platform::test::clear_faults();
        platform::test::clear_calls();
    }

    void TearDown() override {
        reaction() = nullptr;
        platform::test::clear_faults();
        for (platform::HWND window : made_) {
            if (platform::IsWindow(window)) {
                platform::DestroyWindow(window);
            }
        }
    }

    static std::vector<logged_message>& log() {
        static std::vector<logged_message> messages;
        return messages;
    }

    // What the logging procedure does with a message after logging it, for a test whose windows act on what
    // they receive (activate, capture, destroy themselves); nothing unless a test sets it.
    using reaction_function = std::function<void(platform::HWND, platform::UINT, platform::WPARAM)>;
    static reaction_function& reaction() {
        static reaction_function react;
        return react;
    }

    static platform::LRESULT logging_procedure(platform::HWND window, platform::UINT message,
                                               platform::WPARAM wparam, platform::LPARAM lparam) {
        log().push_back({window, message, wparam, lparam, platform::GetMessageExtraInfo()});
        // A copy, so that a reaction may replace itself.
        if (const reaction_function react = reaction()) {
            react(window, message, wparam);
        }
        return platform::DefWindowProcW(window, message, wparam, lparam);
    }

    // A window of the logging class; style WS_OVERLAPPEDWINDOW and title "platform test" unless given.
    platform::HWND make_window(int width = 160, int height = 120,
                               platform::DWORD style = platform::WS_OVERLAPPEDWINDOW,
                               const char16_t* title = u"platform test") {
        register_class();
        const platform::HWND window =
            platform::CreateWindowExW(0, class_name, title, style, 40, 30, width, height, nullptr, nullptr,
                                      platform::GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        made_.push_back(window);
        return window;
    }

    // The messages logged since the last call, then the log is emptied.
    static std::vector<platform::UINT> take_messages() {
        std::vector<platform::UINT> messages;
        for (const logged_message& entry : log()) {
            messages.push_back(entry.message);
        }
        log().clear();
        return messages;
    }

    static void pump() {
        platform::MSG message{};
        while (platform::PeekMessageW(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
            platform::TranslateMessage(&message);
            platform::DispatchMessageW(&message);
        }
    }

  private:
    static void register_class() {
        static const bool registered = [] {
            platform::WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof(window_class);
            window_class.style = platform::CS_OWNDC;
            window_class.lpfnWndProc = logging_procedure;
            window_class.hCursor = platform::LoadCursorA(nullptr, platform::IDC_ARROW);
            window_class.lpszClassName = class_name;
            return platform::RegisterClassExW(&window_class) != 0;
        }();
        EXPECT_TRUE(registered);
    }

    std::vector<platform::HWND> made_;
};

} // namespace vuro::testing

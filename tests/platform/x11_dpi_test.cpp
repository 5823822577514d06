// The DPI of the user's scale setting under a virtual X server (SDL's X11 driver): GetDpiForWindow answers
// the Xft.dpi resource that the desktop publishes in the root window's RESOURCE_MANAGER property, and 96
// when there is none or it is unusable. For each case the test sets the property and then runs this program
// again as a probe that opens windows and prints what they answer, as a program started after the desktop
// set its scale; a change while windows are open is seen at the next call.

#include "platform/win32.h"

#include <gtest/gtest.h>

// Xlib's macros (Bool, None) would rename GoogleTest's own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <sys/wait.h>

namespace vuro::testing {
namespace {

using namespace platform;

constexpr const char* probe_argument = "--dpi-probe";
// Bounds each run of the probe: an X11 window with an OpenGL context opens well within it.
constexpr int probe_patience_seconds = 30;

HWND make_probe_window(int x) {
    return CreateWindowExW(0, u"vuro_x11_dpi_probe", u"dpi probe", WS_OVERLAPPEDWINDOW, x, 40, 120, 90,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// A process aware of each monitor's DPI, with the class of the probe's windows.
bool register_probe_class() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = u"vuro_x11_dpi_probe";
    return RegisterClassExW(&window_class) != 0;
}

// Prints "dpi <first window> <second window, after a move>": every window of the process answers the one
// setting, also after the moves at which the runtime asks again.
int run_probe() {
    if (!register_probe_class()) {
        std::cerr << "the probe's window class was refused\n";
        return 1;
    }
    const HWND first = make_probe_window(40);
    const HWND second = make_probe_window(300);
    if (first == nullptr || second == nullptr) {
        std::cerr << "the probe's windows could not be made\n";
        return 1;
    }
    const UINT first_dpi = GetDpiForWindow(first);
    SetWindowPos(second, nullptr, 500, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::cout << "dpi " << first_dpi << ' ' << GetDpiForWindow(second) << std::endl;
    DestroyWindow(second);
    DestroyWindow(first);
    return 0;
}

// The root window's resources as another client of the X server sets them: nullopt removes them.
class root_resources {
  public:
    root_resources() : display_(XOpenDisplay(nullptr)) {}
    ~root_resources() {
        if (display_ != nullptr) {
            set(std::nullopt);
            XCloseDisplay(display_);
        }
    }
    root_resources(const root_resources&) = delete;
    root_resources& operator=(const root_resources&) = delete;

    bool connected() const { return display_ != nullptr; }

    void set(const std::optional<std::string>& resources) {
        const Window root = DefaultRootWindow(display_);
        if (resources) {
            XChangeProperty(display_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources->data()),
                            int(resources->size()));
        } else {
            XDeleteProperty(display_, root, XA_RESOURCE_MANAGER);
        }
        XSync(display_, False);
    }

  private:
    Display* display_;
};

// The probe's output, or a failure of the test when it did not end well.
std::string run_probe_process() {
    const std::string command = "timeout " + std::to_string(probe_patience_seconds) + " '" +
                                std::filesystem::read_symlink("/proc/self/exe").string() + "' " +
                                probe_argument;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "the probe could not be started";
        return {};
    }
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe ended with status " << status;
    return output;
}

struct dpi_case {
    const char* what;
    std::optional<std::string> resources;
    UINT expected;
};

TEST(x11_dpi, GetDpiForWindowAnswersTheXftDpiResourceOr96) {
    root_resources root;
    ASSERT_TRUE(root.connected()) << "no X server";
    const dpi_case cases[] = {
        {"no resources", std::nullopt, 96},
        {"the scale of 150 percent", "Xft.dpi:\t144\n", 144},
        {"among a desktop's other resources",
         "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\nXft.rgba:\trgb\n", 192},
        {"a fraction, rounded", "Xft.dpi:\t143.5\n", 144},
        {"blanks around the number", "Xft.dpi:   120  \n", 120},
        {"the largest accepted", "Xft.dpi:\t9600\n", 9600},
        {"beyond the largest", "Xft.dpi:\t9601\n", 96},
        {"zero", "Xft.dpi:\t0\n", 96},
        {"rounding to zero", "Xft.dpi:\t0.4\n", 96},
        {"negative", "Xft.dpi:\t-144\n", 96},
        {"garbage", "Xft.dpi:\tlarge\n", 96},
        {"a number with garbage after it", "Xft.dpi:\t144px\n", 96},
        {"not a number", "Xft.dpi:\tnan\n", 96},
        {"empty", "Xft.dpi:\n", 96},
        {"other resources only", "Xft.antialias:\t1\nXft.hinting:\t1\n", 96},
    };
    for (const dpi_case& item : cases) {
        SCOPED_TRACE(item.what);
        root.set(item.resources);
        const std::string dpi = std::to_string(item.expected);
        EXPECT_EQ(run_probe_process(), "dpi " + dpi + " " + dpi + "\n");
    }
}

// A desktop rewrites the property when the user picks another scale: the windows already open answer the new
// setting from then on.
TEST(x11_dpi, AChangeOfScaleIsSeenByWindowsAlreadyOpen) {
    root_resources root;
    ASSERT_TRUE(root.connected()) << "no X server";
    root.set("Xft.dpi:\t144\n");
    ASSERT_TRUE(register_probe_class());
    const HWND window = make_probe_window(40);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetDpiForWindow(window), 144u);
    const std::optional<std::string> changes[] = {"Xft.antialias:\t1\nXft.dpi:\t192\n", "Xft.dpi:\t120\n",
                                                  std::nullopt};
    const UINT expected[] = {192, 120, 96};
    for (size_t i = 0; i < std::size(changes); ++i) {
        root.set(changes[i]);
        EXPECT_EQ(GetDpiForWindow(window), expected[i]);
    }
    DestroyWindow(window);
}

} // namespace
} // namespace vuro::testing

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == vuro::testing::probe_argument) {
        return vuro::testing::run_probe();
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

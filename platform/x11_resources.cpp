#include "platform/detail/x11_resources.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vuro::platform::detail {

namespace {

constexpr double least_dpi = 1.0;
constexpr double greatest_dpi = 9600.0;
// The most of the resources read, in 32-bit units (4 MiB); a desktop's are a few kilobytes.
constexpr long most_resource_units = 1 << 20;

std::string_view trim_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal number and nothing else; anything beyond the sane range (negative, NaN, infinite) is 0.
uint32_t dpi_from_text(std::string_view text) {
    text = trim_blanks(text);
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return 0;
    }
    const double rounded = std::round(number);
    return rounded >= least_dpi && rounded <= greatest_dpi ? uint32_t(rounded) : 0;
}

uint32_t dpi_from_resources(const char* resources) {
    if (resources == nullptr) {
        return 0;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) {
        return 0;
    }
    char* type = nullptr;
    XrmValue value{};
    uint32_t dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        // The size counts the terminating zero of a value that came from a string.
        dpi = dpi_from_text(std::string_view(value.addr, strnlen(value.addr, value.size)));
    }
    XrmDestroyDatabase(database);
    return dpi;
}

// The RESOURCE_MANAGER property as it is now. Xlib's own copy (XResourceManagerString) was read when the
// connection opened, and a desktop rewrites the property when the user picks another scale.
std::optional<std::string> current_resources(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, RootWindow(display, 0), XA_RESOURCE_MANAGER, 0, most_resource_units,
                           False, XA_STRING, &type, &format, &count, &left, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::string> resources;
    // Resources cut at the limit could end in the middle of a value, which would read as another number.
    if (type == XA_STRING && format == 8 && data != nullptr && left == 0) {
        resources.emplace(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
    return resources;
}

// The X connection and window of an SDL window; nothing when the window is not on X11.
struct x11_window {
    Display* display;
    Window window;
};

std::optional<x11_window> x11_window_of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return x11_window{info.info.x11.display, info.info.x11.window};
}

} // namespace

uint32_t xft_dpi(SDL_Window* window) {
    const std::optional<x11_window> x11 = x11_window_of(window);
    if (!x11) {
        return 0;
    }
    const std::optional<std::string> resources = current_resources(x11->display);
    return resources ? dpi_from_resources(resources->c_str()) : 0;
}

std::optional<bool> x11_maximized(SDL_Window* window) {
    const std::optional<x11_window> x11 = x11_window_of(window);
    if (!x11) {
        return std::nullopt;
    }
    Display* display = x11->display;
    const Atom wm_state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom vertical = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // A window's states are a handful of atoms; 1024 is far beyond any window manager's list.
    if (XGetWindowProperty(display, x11->window, wm_state, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &left, &data) != Success) {
        return std::nullopt;
    }
    bool has_vertical = false, has_horizontal = false;
    if (type == XA_ATOM && format == 32 && data != nullptr) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            has_vertical = has_vertical || atoms[i] == vertical;
            has_horizontal = has_horizontal || atoms[i] == horizontal;
        }
    }
    XFree(data);
    return has_vertical && has_horizontal;
}

std::optional<x11_pointer> x11_pointer_state(SDL_Window* window) {
    const std::optional<x11_window> x11 = x11_window_of(window);
    if (!x11) {
        return std::nullopt;
    }
    Window root = None, child = None;
    int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x11->display, x11->window, &root, &child, &root_x, &root_y, &window_x, &window_y,
                       &mask)) {
        return std::nullopt;
    }
    return x11_pointer{root_x, root_y, (mask & Button1Mask) != 0, (mask & Button2Mask) != 0,
                       (mask & Button3Mask) != 0};
}

void x11_cancel_window_manager_drag(SDL_Window* window) {
    const std::optional<x11_window> x11 = x11_window_of(window);
    if (!x11) {
        return;
    }
    constexpr long cancel = 11;
    constexpr long left_button = 1;
    constexpr long from_application = 1;
    Display* display = x11->display;
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = x11->window;
    message.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    message.xclient.format = 32;
    message.xclient.data.l[2] = cancel;
    message.xclient.data.l[3] = left_button;
    message.xclient.data.l[4] = from_application;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
    XFlush(display);
}

} // namespace vuro::platform::detail

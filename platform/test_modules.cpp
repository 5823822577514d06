/*
 * Keeps a process-wide registry of test-made modules with their exports, and of library request
 * counts. Tests fill it through provide_module and read counts through library_requests. The
 * layer's loader asks through the detail functions whether a module is provided, which address an
 * entry point has, and records each request.
 */
#include "platform/test_modules.h"

#include "platform/detail/modules.h"

#include <map>
#include <string>

namespace vuro::platform {

namespace {

struct module_registry {
    // Module name to entry-point name to address; std::less<> lets a string_view key be looked up
    // without building a std::string.
    std::map<std::string, std::map<std::string, FARPROC, std::less<>>, std::less<>> provided;
    std::map<std::string, int, std::less<>> requests;
};

module_registry& registry() {
    static module_registry modules;
    return modules;
}

// The name as LoadLibraryA compares it.
std::string normalised(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) {
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    // Example: "OpenGL32" becomes "opengl32.dll", while "Lib.so.1" only becomes "lib.so.1" since
    // it already has a dot.
    if (lowered.find('.') == std::string::npos) {
        lowered += ".dll";
    }
    return lowered;
}

} // namespace

namespace detail {

void note_library_request(std::string_view name) {
    ++registry().requests[std::string(name)];
}

bool test_module_provided(std::string_view name) {
    return registry().provided.find(name) != registry().provided.end();
}

FARPROC test_module_export(std::string_view module_name, std::string_view entry_point) {
    const auto module = registry().provided.find(module_name);
    if (module == registry().provided.end()) {
        return nullptr;
    }
    const auto found = module->second.find(entry_point);
    return found == module->second.end() ? nullptr : found->second;
}

} // namespace detail

namespace test {

void provide_module(std::string_view name, std::vector<std::pair<std::string, FARPROC>> entry_points) {
    auto& exports = registry().provided[normalised(name)];
    // Providing a name again replaces its whole export table; nothing from the earlier call is
    // kept.
    exports.clear();
    for (auto& [entry_name, address] : entry_points) {
        exports[std::move(entry_name)] = address;
    }
}

int library_requests(std::string_view name) {
    const auto found = registry().requests.find(normalised(name));
    return found == registry().requests.end() ? 0 : found->second;
}

} // namespace test

} // namespace vuro::platform

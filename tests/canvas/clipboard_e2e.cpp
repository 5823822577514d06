// A real canvas window for the end-to-end clipboard test under a virtual X server. It offers text with
// rendering on demand as an application would, and answers commands read from standard input, one per
// line:
//   offer <text>        offers the text: prints "offer ok" (or "offer failed")
//   offer_file <path>   offers the UTF-8 text of a file: prints "offer_file ok" (or "offer_file failed")
//   paste               reads the clipboard's Unicode text: prints "paste <text>" ("paste -" when it has
//                       none)
//   owner               prints "owner self", "owner none" or "owner other"
//   block               prints "block pending=<0|1> state=<n> renders=<n> by_clipboard=<n> by_window=<n>"
//   asked               prints "asked <n>": the WM_RENDERFORMAT messages the layer has sent
//   transfers           prints "transfers <n>": large transfers to other X clients still running
//   close               closes the window (the offer is flushed and released): prints "close ok"
//   open                opens a new window after a close: prints "open <id>"
//   exit                exits with status 0
// Between commands it draws frames (while the window is open) or pumps messages, so that the window
// system's clipboard requests are served. Exit status 1 when the runtime throws, 2 when no command comes
// for 30 seconds.

#include "canvas/clipboard_drop.h"
#include "canvas/drawing.h"
#include "canvas/window_creation.h"
#include "canvas/window_procedure.h"
#include "canvas/window_registry.h"
#include "platform/test_clipboard_drop.h"
#include "platform/win32.h"
#include "tests/canvas/e2e_commands.h"
#include "tests/platform/text_block.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace vuro::testing;

using namespace vuro::platform;

std::u16string utf16(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::u16string converted(size_t(length), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, converted.data(), length);
    converted.pop_back();
    return converted;
}

// Empties the clipboard as the window, announces Unicode text with a null handle and keeps the text in
// the delayed-clipboard block.
bool offer(HWND window, const std::string& text) {
    if (!OpenClipboard(window)) {
        return false;
    }
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
    vuro::delayed_clipboard_block& block = vuro::delayed_clipboard();
    block.clipboard_data = text_block(utf16(text));
    block.clipboard_owner = window;
    block.clipboard_pending = 1;
    return true;
}

std::string paste(HWND window) {
    if (!OpenClipboard(window)) {
        return "-";
    }
    std::string text = "-";
    if (const HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        const auto* units = static_cast<const char16_t*>(GlobalLock(memory));
        char bytes[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, units, -1, bytes, sizeof(bytes) - 1, nullptr, nullptr);
        GlobalUnlock(memory);
        text = bytes;
    }
    CloseClipboard();
    return text;
}

std::optional<std::string> file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string block_line() {
    const vuro::delayed_clipboard_block& block = vuro::delayed_clipboard();
    return "block pending=" + std::to_string(block.clipboard_pending) +
           " state=" + std::to_string(block.clipboard_state) +
           " renders=" + std::to_string(block.clipboard_render_count) +
           " by_clipboard=" + std::to_string(block.clipboard_released_by_clipboard) +
           " by_window=" + std::to_string(block.clipboard_released_by_window);
}

vuro::window_record* open_window() {
    vuro::OpenWindow("vuro clipboard window", 320, 200);
    vuro::window_record* record = vuro::find_current_window();
    if (record != nullptr) {
        reply("open " + std::to_string(record->id));
    }
    return record;
}

// Answers one command; false for "exit".
bool answer(const std::string& command, vuro::window_record*& record) {
    const std::string verb = command.substr(0, command.find(' '));
    const std::string argument = command.size() > verb.size() ? command.substr(verb.size() + 1) : "";
    const HWND window = record->window;
    if (verb == "offer") {
        reply(offer(window, argument) ? "offer ok" : "offer failed");
    } else if (verb == "offer_file") {
        const std::optional<std::string> text = file_text(argument);
        reply(text && offer(window, *text) ? "offer_file ok" : "offer_file failed");
    } else if (verb == "paste") {
        reply("paste " + paste(window));
    } else if (verb == "owner") {
        const HWND owner = GetClipboardOwner();
        reply(std::string("owner ") + (owner == nullptr ? "none" : owner == window ? "self" : "other"));
    } else if (verb == "block") {
        reply(block_line());
    } else if (verb == "asked") {
        reply("asked " + std::to_string(test::render_requests_sent()));
    } else if (verb == "transfers") {
        reply("transfers " + std::to_string(test::clipboard_transfers_running()));
    } else if (verb == "close") {
        vuro::CloseWindow(record->id);
        reply("close ok");
    } else if (verb == "open") {
        record = open_window();
        if (record == nullptr) {
            throw std::runtime_error("no window");
        }
    } else if (verb == "exit") {
        return false;
    }
    return true;
}

} // namespace

int main() {
    try {
        vuro::window_record* record = open_window();
        if (record == nullptr) {
            std::fprintf(stderr, "no window\n");
            return 1;
        }
        std::string pending;
        for (int idle_ms = 0; idle_ms < idle_limit_ms; idle_ms += turn_ms) {
            if (record->alive) {
                vuro::BeginFrame("Clipboard", "offers and pastes");
                vuro::EndFrame();
            } else {
                vuro::PumpMessages();
            }
            const std::string command = next_command(pending);
            if (command.empty()) {
                continue;
            }
            idle_ms = 0;
            if (!answer(command, record)) {
                return 0;
            }
        }
        std::fprintf(stderr, "no command for %d ms\n", idle_limit_ms);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

#pragma once

// The command channel of the end-to-end test programs: the driving script writes one command per line on
// standard input, and the program answers with one line per command on standard output.

#include "canvas/window_registry.h"

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vuro::testing {

// A program exits when no command arrives for this long.
constexpr int idle_limit_ms = 30000;
// How long one turn of a program's loop waits for input.
constexpr int turn_ms = 10;

inline void reply(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The next command line, or an empty string when none arrived within one turn.
inline std::string next_command(std::string& pending) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, turn_ms) > 0) {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
        if (got > 0) {
            pending.append(buffer, size_t(got));
        }
    }
    const size_t end = pending.find('\n');
    if (end == std::string::npos) {
        return std::string();
    }
    std::string command = pending.substr(0, end);
    pending.erase(0, end + 1);
    return command;
}

// Counts the pointer presses a window has recorded, from the changes of its press sequence.
struct press_counter {
    int64_t last_sequence = 0;
    int count = 0;

    void update(const window_record& record) {
        if (record.press_sequence != last_sequence) {
            last_sequence = record.press_sequence;
            ++count;
        }
    }
};

} // namespace vuro::testing

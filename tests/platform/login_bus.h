#pragma once

// A private system bus for tests: a dbus-daemon of the test's own, with the stand-in login manager
// (login_manager_stand_in.cpp) on it, made the system bus of the process through DBUS_SYSTEM_BUS_ADDRESS.
// Every wait is bounded; a failure is reported to GoogleTest with what the daemon and the stand-in wrote.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vuro::testing {

constexpr int bus_wait_ms = 5000;

// A child process with its standard input and output on pipes and its errors in a file.
class child_process {
  public:
    // ending_signal: what ends it when the test is over (0: the end of its input does).
    child_process(const std::vector<std::string>& arguments, const std::string& error_file, int ending_signal)
        : ending_signal_(ending_signal) {
        int input[2] = {-1, -1};
        int output[2] = {-1, -1};
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes for " << arguments[0];
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "cannot start " << arguments[0];
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        in_ = input[1];
        out_ = output[0];
    }

    ~child_process() { end(ending_signal_); }

    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    bool write_line(const std::string& line) {
        const std::string text = line + "\n";
        return in_ >= 0 && write(in_, text.data(), text.size()) == ssize_t(text.size());
    }

    // The next line of output, or nothing when none came in time.
    std::optional<std::string> read_line(int timeout_ms = bus_wait_ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd output{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&output, 1, int(left.count())) <= 0) {
                return std::nullopt;
            }
            char bytes[256];
            const ssize_t got = read(out_, bytes, sizeof(bytes));
            if (got <= 0) {
                return std::nullopt;
            }
            buffered_.append(bytes, size_t(got));
        }
    }

    // Closes its input and sends the signal (none for 0); kills it when it has not ended within two
    // seconds, and waits for it.
    void end(int signal_number) {
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
        }
        if (pid_ > 0) {
            if (signal_number != 0) {
                kill(pid_, signal_number);
            }
            int waited = 0;
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (++waited == 200) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            pid_ = -1;
        }
        if (out_ >= 0) {
            close(out_);
            out_ = -1;
        }
    }

  private:
    int ending_signal_ = 0;
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffered_;
};

class login_bus {
  public:
    // lookup: how the stand-in lets the process find its session ("pid", "id", "auto" or "none"); an empty
    // lookup starts the bus without a login manager.
    explicit login_bus(const std::string& session_id = "7", const std::string& lookup = "pid") {
        signal(SIGPIPE, SIG_IGN);
        char folder[] = "/tmp/vuro-bus-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            ADD_FAILURE() << "no folder for the bus";
            return;
        }
        folder_ = folder;
        std::ofstream(folder_ / "bus.conf") << configuration(folder_ / "socket");
        daemon_.emplace(std::vector<std::string>{"dbus-daemon",
                                                 "--config-file=" + (folder_ / "bus.conf").string(),
                                                 "--nofork", "--nopidfile", "--print-address=1"},
                        (folder_ / "bus.err").string(), SIGTERM);
        const std::optional<std::string> address = daemon_->read_line();
        if (!address || address->empty()) {
            ADD_FAILURE() << "the bus did not start: " << errors();
            return;
        }
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address->c_str(), 1);
        if (!lookup.empty()) {
            start_login_manager(session_id, lookup);
        }
    }

    // Starts the stand-in login manager on the bus and waits until it owns its name.
    void start_login_manager(const std::string& session_id, const std::string& lookup) {
        stand_in_.emplace(std::vector<std::string>{VURO_LOGIN_STAND_IN, session_id, lookup},
                          (folder_ / "stand_in.err").string(), 0);
        const std::optional<std::string> ready = stand_in_->read_line();
        if (ready != "ready") {
            ADD_FAILURE() << "the stand-in login manager did not start: " << errors();
        }
    }

    ~login_bus() {
        stand_in_.reset();
        daemon_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    login_bus(const login_bus&) = delete;
    login_bus& operator=(const login_bus&) = delete;

    // Sends a command to the stand-in (see login_manager_stand_in.cpp) and waits until the bus passed on
    // what it sent.
    void command(const std::string& line) {
        ASSERT_TRUE(stand_in_ && stand_in_->write_line(line)) << "no stand-in for '" << line << "'";
        const std::optional<std::string> answer = stand_in_->read_line();
        ASSERT_EQ(answer, "done " + line) << errors();
    }

    // The bus ends at once, as when its daemon crashes.
    void kill_daemon() { daemon_->end(SIGKILL); }

    std::string errors() const {
        std::string text;
        for (const char* name : {"bus.err", "stand_in.err"}) {
            std::ifstream file(folder_ / name);
            std::stringstream contents;
            contents << file.rdbuf();
            text += std::string("\n--- ") + name + "\n" + contents.str();
        }
        return text;
    }

  private:
    static std::string configuration(const std::filesystem::path& socket) {
        return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <listen>unix:path=" +
               socket.string() +
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n"
               "    <allow own=\"*\"/>\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }

    std::filesystem::path folder_;
    std::optional<child_process> daemon_;
    std::optional<child_process> stand_in_;
};

// Runs pump until done() holds or the bus wait is over; returns done().
template <class Pump, class Condition>
bool pump_until(Pump pump, Condition done, int timeout_ms = bus_wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace vuro::testing

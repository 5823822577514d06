// Runs the built solar-navigator with chosen values of VURO_EXAMPLE_TEST.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct program_result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t count;
    while ((count = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(count));
    }
    return text;
}

// The program with this process's environment, except that VURO_EXAMPLE_TEST is `value` or unset, that
// the video driver is `video_driver` when one is given, and that no display is named when `no_display`.
program_result run_program(const std::optional<std::string>& value,
                           const std::optional<std::string>& video_driver = std::nullopt,
                           bool no_display = false) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const bool names_display = text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                                   text.rfind("SDL_VIDEODRIVER=", 0) == 0;
        const bool replaced = text.rfind("VURO_EXAMPLE_TEST=", 0) == 0 ||
                              (video_driver && text.rfind("SDL_VIDEODRIVER=", 0) == 0) ||
                              (no_display && names_display);
        if (!replaced) {
            entries.push_back(text);
        }
    }
    if (value) {
        entries.push_back("VURO_EXAMPLE_TEST=" + *value);
    }
    if (video_driver) {
        entries.push_back("SDL_VIDEODRIVER=" + *video_driver);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    EXPECT_EQ(pipe(out_pipe), 0);
    EXPECT_EQ(pipe(err_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

    char path[] = SOLAR_NAVIGATOR_PATH;
    char* argv[] = {path, nullptr};
    pid_t child = 0;
    program_result result;
    const int spawned = posix_spawn(&child, path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    EXPECT_EQ(spawned, 0) << path;
    if (spawned == 0) {
        result.out = read_all(out_pipe[0]);
        result.err = read_all(err_pipe[0]);
        int status = 0;
        waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
}

TEST(SolarNavigatorProgram, SelfTestPassesWhenAskedWithExactlyOne) {
    const program_result result = run_program("1");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "solar-system: pass\n");
    EXPECT_EQ(result.err, "");
}

// Every other value starts the navigator; the end-to-end tests show that on a virtual display.

// A window that cannot be made is a failure of the window runtime: its text on standard error, status 1.
TEST(SolarNavigatorProgram, AWindowThatCannotBeOpenedEndsWithStatusOne) {
    const program_result result = run_program(std::nullopt, "no-such-video-driver");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "window.canvas: failed to create window/canvas window\n");
}

// Without any display the window cannot be made either: the program does not run unseen.
TEST(SolarNavigatorProgram, WithoutADisplayTheWindowCannotBeOpened) {
    const program_result result = run_program(std::nullopt, std::nullopt, true);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "window.canvas: failed to create window/canvas window\n");
}

} // namespace

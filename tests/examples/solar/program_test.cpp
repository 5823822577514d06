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

// The program with this process's environment, except that VURO_EXAMPLE_TEST is `value` or unset.
program_result run_program(const std::optional<std::string>& value) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("VURO_EXAMPLE_TEST=", 0) != 0) {
            entries.emplace_back(*entry);
        }
    }
    if (value) {
        entries.push_back("VURO_EXAMPLE_TEST=" + *value);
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

} // namespace

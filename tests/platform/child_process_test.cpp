#include "platform/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <unistd.h>

#include "platform/support/temp_folder.hpp"

namespace orlavo::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

ChildProcess start(SpawnOptions options) {
    auto child = ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("spawn failed: " + child.error().message());
    return std::move(*child);
}

SpawnOptions shell(std::string script) {
    SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::move(script)};
    return options;
}

SpawnOptions with_stdout_pipe(SpawnOptions options) {
    options.stdout_mode = Stdio::pipe;
    return options;
}

std::vector<std::string> all_lines(ChildProcess& child) {
    LineReader reader(*child.take_stdout());
    std::vector<std::string> lines;
    for (;;) {
        auto line = reader.next_line();
        if (!line) throw std::runtime_error("read failed: " + line.error().message());
        if (!*line) return lines;
        lines.push_back(**line);
    }
}

// Present and not a zombie.
bool process_alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (text.empty()) return false;
    auto state = text.find(") ");
    return state != std::string::npos && text[state + 2] != 'Z';
}

TEST(ChildProcess, ChildGetsExactlyTheArgumentsEnvironmentAndFolderGiven) {
    testing::TempFolder folder;
    SpawnOptions env;
    env.program = "/usr/bin/env";
    env.environment = std::map<std::string, std::string>{{"A", "1"}, {"B", "x y"}, {"EMPTY", ""}};
    env.working_folder = folder.path();
    auto child = start(with_stdout_pipe(env));
    EXPECT_THAT(all_lines(child), ElementsAre("A=1", "B=x y", "EMPTY="));

    // No shell sees the arguments: quotes, variables and globs arrive as they are.
    SpawnOptions printf_args;
    printf_args.program = "/usr/bin/printf";
    printf_args.arguments = {"%s\\n", "a b", "$HOME", "*", "'q'"};
    auto printer = start(with_stdout_pipe(printf_args));
    EXPECT_THAT(all_lines(printer), ElementsAre("a b", "$HOME", "*", "'q'"));

    SpawnOptions pwd;
    pwd.program = "/bin/pwd";
    pwd.working_folder = folder.path();
    auto in_folder = start(with_stdout_pipe(pwd));
    EXPECT_THAT(all_lines(in_folder), ElementsAre(std::filesystem::canonical(folder.path()).string()));
    EXPECT_EQ(in_folder.wait().value(), ExitStatus{});
}

TEST(ChildProcess, ChildStartsCleanWhateverTheParentHasSetUp) {
    // What the parent has: ignored and blocked signals and a descriptor without close-on-exec.
    struct sigaction ignore {}, old_usr1 {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR1, &ignore, &old_usr1), 0);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);

    SpawnOptions status;
    status.program = "/bin/cat";
    status.arguments = {"/proc/self/status"};
    auto cat = start(with_stdout_pipe(status));
    auto status_lines = all_lines(cat);

    SpawnOptions fds;
    fds.program = "/bin/ls";
    fds.arguments = {"/proc/self/fd"};
    auto ls = start(with_stdout_pipe(fds));
    auto fd_lines = all_lines(ls);

    auto group = start(with_stdout_pipe(shell("read a b c d pgrp rest < /proc/$$/stat; echo $$ $pgrp")));
    auto group_lines = all_lines(group);

    ::close(leaked);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGUSR1, &old_usr1, nullptr);

    EXPECT_THAT(status_lines, ::testing::Contains("SigIgn:\t0000000000000000"));
    EXPECT_THAT(status_lines, ::testing::Contains("SigBlk:\t0000000000000000"));
    // ls's own descriptor for the folder it lists is the only one beyond the standard three.
    EXPECT_THAT(fd_lines, ElementsAre("0", "1", "2", "3"));
    ASSERT_EQ(group_lines.size(), 1u);
    auto space = group_lines[0].find(' ');
    EXPECT_EQ(group_lines[0].substr(0, space), group_lines[0].substr(space + 1)) << "own process group";
    EXPECT_EQ(group_lines[0].substr(0, space), std::to_string(group.pid()));
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
    struct Case {
        std::string script;
        ExitStatus expected;
    };
    for (const auto& [script, expected] : std::vector<Case>{
             {"exit 0", {0, std::nullopt}},
             {"exit 3", {3, std::nullopt}},
             {"kill -TERM $$", {128 + SIGTERM, SIGTERM}},
             {"kill -KILL $$", {128 + SIGKILL, SIGKILL}},
         }) {
        auto child = start(shell(script));
        auto status = child.wait_for(10s);
        ASSERT_TRUE(status.has_value()) << script;
        ASSERT_TRUE(status->has_value()) << script;
        EXPECT_EQ(**status, expected) << script;
        EXPECT_EQ((**status).success(), expected.code == 0) << script;
        // Asking again answers the same status.
        EXPECT_EQ(child.try_wait().value(), expected) << script;
        EXPECT_EQ(child.kill().value(), expected) << script;
    }
}

TEST(ChildProcess, BoundedWaitReturnsWhileTheChildRunsAndKillEndsItsWholeGroup) {
    auto child = start(with_stdout_pipe(shell("sleep 30 & echo $!; wait")));
    LineReader output(*child.take_stdout());
    auto helper_pid = std::stoi(output.next_line().value().value());
    ASSERT_TRUE(process_alive(helper_pid));

    EXPECT_EQ(child.try_wait().value(), std::nullopt);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(child.wait_for(50ms).value(), std::nullopt);
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 50ms);
    EXPECT_LT(waited, 5s);

    // A blocking wait on another thread wakes with the status that kill() reports.
    auto waiter = std::async(std::launch::async, [&] { return child.wait(); });
    auto killed = child.kill();
    ASSERT_TRUE(killed.has_value());
    EXPECT_EQ(*killed, (ExitStatus{128 + SIGKILL, SIGKILL}));
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiter.get().value(), *killed);

    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (process_alive(helper_pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(process_alive(helper_pid)) << "the child's own child survived the kill";
}

TEST(ChildProcess, PipesCarryInputAndOutputLineByLine) {
    SpawnOptions cat;
    cat.program = "/bin/cat";
    cat.stdin_mode = Stdio::pipe;
    auto child = start(with_stdout_pipe(cat));
    auto input = child.take_stdin();
    ASSERT_TRUE(input.has_value());
    EXPECT_FALSE(child.take_stdin().has_value()) << "handed over once";
    std::string long_line(20000, 'x');
    ASSERT_TRUE(input->write_all("one\ntwo\r\n\nin\rside\n" + long_line + "\nlast\r").has_value());
    input->close();
    EXPECT_THAT(all_lines(child), ElementsAre("one", "two", "", "in\rside", long_line, "last\r"));
    EXPECT_EQ(child.wait().value().code, 0);
}

TEST(ChildProcess, ClosingStdinIsTheChildsSignalToStop) {
    SpawnOptions read_then_exit = shell("read line; exit 5");
    read_then_exit.stdin_mode = Stdio::pipe;
    auto child = start(read_then_exit);
    EXPECT_EQ(child.wait_for(100ms).value(), std::nullopt);
    child.close_stdin();
    EXPECT_EQ(child.wait_for(10s).value(), (ExitStatus{5, std::nullopt}));
}

TEST(ChildProcess, NullDeviceGivesEmptyInputAndSwallowsOutput) {
    SpawnOptions options = shell("cat; echo done; echo lost >&2");
    options.stdin_mode = Stdio::null_device;
    options.stderr_mode = Stdio::null_device;
    auto child = start(with_stdout_pipe(options));
    EXPECT_THAT(all_lines(child), ElementsAre("done"));
    EXPECT_FALSE(child.take_stderr().has_value());
}

TEST(ChildProcess, SpawnFailuresSayWhy) {
    testing::TempFolder folder;
    SpawnOptions missing_program;
    missing_program.program = folder / "no-such-program";
    SpawnOptions missing_folder = shell("exit 0");
    missing_folder.working_folder = folder / "no-such-folder";
    SpawnOptions bare_name_without_search;
    bare_name_without_search.program = "sh";
    SpawnOptions nul_argument = shell(std::string("exit\0 1", 7));
    SpawnOptions bad_variable = shell("exit 0");
    bad_variable.environment = std::map<std::string, std::string>{{"A=B", "1"}};

    struct Case {
        const char* name;
        SpawnOptions options;
        std::errc expected;
    };
    for (const auto& [name, options, expected] : std::vector<Case>{
             {"missing program", missing_program, std::errc::no_such_file_or_directory},
             {"missing working folder", missing_folder, std::errc::no_such_file_or_directory},
             {"bare name without search", bare_name_without_search, std::errc::no_such_file_or_directory},
             {"NUL in an argument", nul_argument, std::errc::invalid_argument},
             {"= in a variable name", bad_variable, std::errc::invalid_argument},
         }) {
        auto child = ChildProcess::spawn(options);
        ASSERT_FALSE(child.has_value()) << name;
        EXPECT_EQ(child.error(), expected) << name << ": " << child.error().message();
    }

    // The same bare name is found through PATH when asked to, even with an empty child environment.
    SpawnOptions searched = bare_name_without_search;
    searched.search_path = true;
    searched.arguments = {"-c", "exit 7"};
    searched.environment = std::map<std::string, std::string>{};
    EXPECT_EQ(start(searched).wait().value().code, 7);
}

TEST(ChildProcess, ADroppedRunningChildIsReapedOnceItEnds) {
    int pid = 0;
    {
        auto child = start(shell("sleep 0.2"));
        pid = child.pid();
    }
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "dropping must not stop it";
    std::this_thread::sleep_for(500ms);
    start(shell("exit 0")).wait().value();
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "left as a zombie";
}

}  // namespace
}  // namespace orlavo::platform

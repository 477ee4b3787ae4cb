/*
 * Runs real system programs (/bin/sh, cat, env, ls, printf) and reads /proc, so these tests need
 * Linux. start throws on a spawn error, shell wraps a script in /bin/sh -c, and all_lines drains
 * the child's stdout to its end. Together they cover arguments and environment, what the child
 * inherits, exit statuses, bounded waits, killing a process group, moves, pipes with LineReader's
 * line cutting, spawn errors and reaping.
 */
#include "platform/child_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include "platform/support/temp_folder.hpp"

namespace orlavo::platform {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Throws instead of returning the error, so a spawn failure aborts the test with its message.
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

// take_stdout hands the pipe over once, so this can be called only once per child. A read error
// throws, and an empty optional marks the end of output.
std::vector<std::string> all_lines(ChildProcess& child, std::size_t longest_line = LineReader::unlimited) {
    LineReader reader(*child.take_stdout(), longest_line);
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
    // The state letter follows the ") " that closes the command name. rfind is used because that
    // name may itself contain ") ". An unreadable or missing file means no such process.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (text.empty()) return false;
    auto state = text.rfind(") ");
    return state != std::string::npos && text[state + 2] != 'Z';
}

// Polls (real time) until the process is no longer alive; false after 10 s.
bool wait_gone(int pid) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (process_alive(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(ChildProcess, ChildGetsExactlyTheArgumentsEnvironmentAndFolderGiven) {
    testing::TempFolder folder;
    SpawnOptions env;
    env.program = "/usr/bin/env";
    env.environment = std::map<std::string, std::string>{{"A", "1"}, {"B", "x y"}, {"EMPTY", ""}};
    env.working_folder = folder.path();
    auto child = start(with_stdout_pipe(env));
    // The given map is the child's entire environment; an empty value still appears as "EMPTY=".
    EXPECT_THAT(all_lines(child), ElementsAre("A=1", "B=x y", "EMPTY="));

    // No shell sees the arguments: quotes, variables and globs arrive as they are.
    SpawnOptions printf_args;
    printf_args.program = "/usr/bin/printf";
    // The format is %s followed by \n, so printf writes each argument on its own line, untouched.
    printf_args.arguments = {"%s\\n", "a b", "$HOME", "*", "'q'"};
    auto printer = start(with_stdout_pipe(printf_args));
    EXPECT_THAT(all_lines(printer), ElementsAre("a b", "$HOME", "*", "'q'"));

    SpawnOptions pwd;
    pwd.program = "/bin/pwd";
    pwd.working_folder = folder.path();
    auto in_folder = start(with_stdout_pipe(pwd));
    // Compared with the canonical path because the folder's path may pass through symbolic links
    // that pwd resolves.
    EXPECT_THAT(all_lines(in_folder), ElementsAre(std::filesystem::canonical(folder.path()).string()));
    EXPECT_EQ(in_folder.wait().value(), ExitStatus{});
}

// The parent ignores SIGUSR1, blocks SIGUSR2 and holds a descriptor opened without O_CLOEXEC. The
// children report their signal masks, open descriptors and process group, and none of the parent's
// setup may show.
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

    // The fifth field of /proc/PID/stat is the process group, after pid, name, state and parent
    // pid.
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
    // The group id equals the child's own pid, so the child leads a new group.
    EXPECT_EQ(group_lines[0].substr(0, space), std::to_string(group.pid()));
}

TEST(ChildProcess, ReportsHowTheChildEnded) {
    struct Case {
        std::string script;
        ExitStatus expected;
    };
    // A signal death is reported as code 128 plus the signal, with the signal set. SIGTERM gives
    // 143 and 15; SIGKILL gives 137 and 9.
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
    // The shell prints the background sleep's pid and then waits for it. The sleep shares the
    // child's process group.
    auto child = start(with_stdout_pipe(shell("sleep 30 & echo $!; wait")));
    LineReader output(*child.take_stdout());
    auto helper_pid = std::stoi(output.next_line().value().value());
    ASSERT_TRUE(process_alive(helper_pid));

    EXPECT_EQ(child.try_wait().value(), std::nullopt);
    auto started = std::chrono::steady_clock::now();
    // A bounded wait on a running child returns nullopt only after the full 50 ms; the 5 s bound
    // just catches a hang.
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

    // kill ended the whole group, so the background sleep is gone as well.
    EXPECT_TRUE(wait_gone(helper_pid)) << "the child's own child survived the kill";
}

TEST(ChildProcess, WithEndGroupAtExitTheGroupGoesWhenTheChildEndsByItself) {
    for (bool end_group : {false, true}) {
        SCOPED_TRACE(end_group ? "end_group_at_exit" : "by default");
        // read returns once stdin is closed, so the shell exits 0 by itself while its background
        // sleep still runs.
        SpawnOptions options = with_stdout_pipe(shell("sleep 600 & echo $!; read line; exit 0"));
        options.stdin_mode = Stdio::pipe;
        options.end_group_at_exit = end_group;
        auto child = start(options);
        LineReader output(*child.take_stdout());
        const int helper_pid = std::stoi(output.next_line().value().value());

        child.close_stdin();
        EXPECT_EQ(child.wait_for(30s).value(), (ExitStatus{0, std::nullopt}));

        if (end_group) {
            EXPECT_TRUE(wait_gone(helper_pid)) << "the helper outlived the child";
        } else {
            EXPECT_TRUE(process_alive(helper_pid)) << "the helper was ended without being asked for";
            ::kill(helper_pid, SIGKILL);
        }
    }
}

TEST(ChildProcess, AMovedFromObjectHoldsNoChild) {
    static_assert(!std::is_move_assignable_v<ChildProcess>, "assigning over a child would drop it unreaped");
    SpawnOptions options = shell("read line; exit 4");
    options.stdin_mode = Stdio::pipe;
    options.stdout_mode = Stdio::pipe;
    auto child = start(options);
    ChildProcess moved(std::move(child));

    // The moved-from object keeps pid -1 and no pipes. Every wait and signal call on it fails with
    // no_child_process, and close_stdin does nothing.
    EXPECT_EQ(child.pid(), -1);
    EXPECT_FALSE(child.take_stdin().has_value());
    EXPECT_FALSE(child.take_stdout().has_value());
    EXPECT_FALSE(child.take_stderr().has_value());
    child.close_stdin();
    const auto no_child = std::make_error_code(std::errc::no_child_process);
    EXPECT_EQ(child.try_wait().error(), no_child);
    EXPECT_EQ(child.wait().error(), no_child);
    EXPECT_EQ(child.wait_for(0s).error(), no_child);
    EXPECT_EQ(child.terminate().error(), no_child);
    EXPECT_EQ(child.kill().error(), no_child);
    EXPECT_EQ(child.kill_within(0s).error(), no_child);

    // The child itself went with the move.
    EXPECT_EQ(moved.try_wait().value(), std::nullopt);
    moved.close_stdin();
    // The moved-to object owns the same running child, which exits 4 once its stdin closes.
    EXPECT_EQ(moved.wait_for(30s).value(), (ExitStatus{4, std::nullopt}));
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
    // Lines end only at \n. A \r directly before \n is dropped, while a \r elsewhere, or one at
    // the very end with no \n after it, is kept. The 20000-byte line arrives whole because the
    // limit is unlimited.
    ASSERT_TRUE(input->write_all("one\ntwo\r\n\nin\rside\n" + long_line + "\nlast\r").has_value());
    input->close();
    EXPECT_THAT(all_lines(child), ElementsAre("one", "two", "", "in\rside", long_line, "last\r"));
    EXPECT_EQ(child.wait().value().code, 0);
}

TEST(LineReader, ALineLongerThanTheLimitIsCutAndItsRestDropped) {
    SpawnOptions cat;
    cat.program = "/bin/cat";
    cat.stdin_mode = Stdio::pipe;
    auto child = start(with_stdout_pipe(cat));
    auto input = child.take_stdin();
    const std::string long_line(20000, 'x');  // longer than one read
    ASSERT_TRUE(input->write_all("abcdefgh\nab\r\nabcd\r\nabcde\r\n" + long_line + "\nxyz\n123456").has_value());
    input->close();
    // With a limit of 4, "abcdefgh" gives "abcd", flagged cut. "abcd\r\n" is not cut, since its \r
    // is stripped first. Only the first 4 bytes of the 20000-byte line are kept, and reading
    // resumes at "xyz". The final "123456", which has no newline, gives "1234", flagged cut.
    LineReader reader(*child.take_stdout(), 4);
    std::vector<std::pair<std::string, bool>> lines;
    while (auto line = reader.next_line().value()) lines.emplace_back(*line, reader.last_line_cut());
    using Line = std::pair<std::string, bool>;
    EXPECT_THAT(lines, ElementsAre(Line{"abcd", true}, Line{"ab", false}, Line{"abcd", false}, Line{"abcd", true},
                                   Line{"xxxx", true}, Line{"xyz", false}, Line{"1234", true}));
    EXPECT_EQ(child.wait().value().code, 0);
}

TEST(ChildProcess, ClosingStdinIsTheChildsSignalToStop) {
    SpawnOptions read_then_exit = shell("read line; exit 5");
    read_then_exit.stdin_mode = Stdio::pipe;
    auto child = start(read_then_exit);
    // With no input yet, read keeps waiting, so the child is still running after 100 ms.
    EXPECT_EQ(child.wait_for(100ms).value(), std::nullopt);
    child.close_stdin();
    // Closing stdin gives read end of file, so the shell runs its exit 5.
    EXPECT_EQ(child.wait_for(10s).value(), (ExitStatus{5, std::nullopt}));
}

TEST(ChildProcess, NullDeviceGivesEmptyInputAndSwallowsOutput) {
    SpawnOptions options = shell("cat; echo done; echo lost >&2");
    // cat sees end of input at once and prints nothing. stderr goes to the null device, so there
    // is no stderr pipe to take.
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
    // Seven bytes with a NUL inside; the argument cannot be passed as a C string.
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
        // spawn reports these as errors and does not throw; the cases map to ENOENT or EINVAL.
        auto child = ChildProcess::spawn(options);
        ASSERT_FALSE(child.has_value()) << name;
        EXPECT_EQ(child.error(), expected) << name << ": " << child.error().message();
    }

    // The same bare name is found through PATH when asked to, even with an empty child environment.
    SpawnOptions searched = bare_name_without_search;
    searched.search_path = true;
    searched.arguments = {"-c", "exit 7"};
    searched.environment = std::map<std::string, std::string>{};
    // Exit code 7 shows that sh was found and ran the script.
    EXPECT_EQ(start(searched).wait().value().code, 7);
}

TEST(ChildProcess, ADroppedRunningChildIsReapedOnceItEnds) {
    int pid = 0;
    {
        // exec makes the pid the sleep itself, so the signal below reaches the process being
        // checked.
        auto child = start(shell("exec sleep 600"));
        pid = child.pid();
    }
    EXPECT_TRUE(process_alive(pid)) << "dropping must not stop it";
    ::kill(pid, SIGTERM);
    // process_alive treats a zombie as gone, so this only shows the sleep has ended.
    EXPECT_TRUE(wait_gone(pid));  // ended, and a zombie until it is reaped
    start(shell("exit 0")).wait().value();
    // After another child has been started and waited for, the dropped child's /proc entry must be
    // gone, meaning it has been reaped.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "left as a zombie";
}

}  // namespace
}  // namespace orlavo::platform

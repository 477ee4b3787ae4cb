// Exit queries, graceful stops and kills of real child processes, and the development-server test.
#include <gtest/gtest.h>

#include <chrono>

#include "backend/dev_server.hpp"
#include "backend/process_control.hpp"
#include "backend/support/app_world.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;

// Runs the script under /bin/sh -c. Standard input is a pipe only when asked for; otherwise it is
// the null device, so "read x" returns at once. A failed spawn throws, which stops the test there.
platform::ChildProcess shell_child(const std::string& script, bool pipe_stdin = false) {
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.stdin_mode = pipe_stdin ? platform::Stdio::pipe : platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("spawn failed: " + child.error().message());
    return std::move(*child);
}

// A service whose standard input is piped and held, as a real start leaves it.
ServiceProcess service(const std::string& script) {
    // The pipe is moved out of the child into ServiceProcess. The service then holds the write
    // end, and closing it gives the child end of input.
    auto child = shell_child(script, true);
    auto input = child.take_stdin();
    return ServiceProcess(std::move(child), std::move(input));
}

// Polls the exit query until the child has ended (at most 5 s).
ExitState wait_exited(platform::ChildProcess& child) {
    // Polls every 5 ms. The last state is returned even if the child has not exited, so callers
    // check exited.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    ExitState state = try_wait_exit(child);
    while (!state.exited && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        state = try_wait_exit(child);
    }
    return state;
}

// While read waits on the open pipe, the query reports {false, 0}. Closing standard input ends
// read, and the shell exits with 3. Asking again after the exit gives the same state.
TEST(TryWaitExit, RunningThenExitedWithItsCode) {
    auto child = shell_child("read x; exit 3", true);
    EXPECT_EQ(try_wait_exit(child), (ExitState{false, 0}));
    child.close_stdin();
    EXPECT_EQ(wait_exited(child), (ExitState{true, 3}));
    EXPECT_EQ(try_wait_exit(child), (ExitState{true, 3}));  // asked again: the same answer
}

// The shell sends signal 9 to itself. An exit by signal reads as 128 plus the signal number, 137
// here.
TEST(TryWaitExit, ExitBySignalCountsAsNonZero) {
    auto child = shell_child("kill -KILL $$");
    EXPECT_EQ(wait_exited(child), (ExitState{true, 128 + 9}));
}

TEST(StopGracefully, ClosingStandardInputStopsAServiceThatReadsIt) {
    auto stopped = service("read x");
    EXPECT_TRUE(stop_gracefully(stopped, 5));
    EXPECT_FALSE(stopped.stdin_pipe.has_value());
    EXPECT_TRUE(try_wait_exit(stopped.child).exited);
}

// ManualClock counts sleeps. Zero sleeps, with the pipe still open, shows the exit is checked
// before anything else is done.
TEST(StopGracefully, AlreadyExitedReturnsTrueWithoutTouchingThePipe) {
    auto ended = service("exit 0");
    ASSERT_TRUE(wait_exited(ended.child).exited);
    platform::ManualClock clock;
    EXPECT_TRUE(stop_gracefully(ended, 5, clock));
    ASSERT_TRUE(ended.stdin_pipe.has_value());
    EXPECT_TRUE(ended.stdin_pipe->is_open());
    EXPECT_EQ(clock.sleep_count(), 0u);
}

// With zero seconds the pipe is still closed, but there is no wait at all, and false is returned.
// kill_process then ends the shell that is still running.
TEST(StopGracefully, ZeroSecondsClosesThePipeAndGivesUpAtOnce) {
    auto running = service("trap '' TERM; read x; sleep 30");
    platform::ManualClock clock;
    EXPECT_FALSE(stop_gracefully(running, 0, clock));
    EXPECT_FALSE(running.stdin_pipe.has_value());
    EXPECT_EQ(clock.sleep_count(), 0u);
    kill_process(running);
}

// exec makes sleep the process itself, so closing the pipe changes nothing. The manual clock moves
// in kStopPollInterval steps, so the wait lasts at least 5 s and less than 5 s plus two steps.
// stop_gracefully leaves the child running; kill_process ends it with signal 9.
TEST(StopGracefully, ServiceThatIgnoresItsInputIsWaitedForTheWholeTimeThenKilled) {
    auto stubborn = service("trap '' TERM; exec sleep 30");
    platform::ManualClock clock;
    auto started = clock.steady_now();
    EXPECT_FALSE(stop_gracefully(stubborn, 5, clock));
    EXPECT_GE(clock.steady_now() - started, 5s);
    EXPECT_LT(clock.steady_now() - started, 5s + 2 * kStopPollInterval);
    EXPECT_EQ(try_wait_exit(stubborn.child), (ExitState{false, 0}));

    kill_process(stubborn);
    EXPECT_EQ(try_wait_exit(stubborn.child), (ExitState{true, 128 + 9}));
    EXPECT_FALSE(stubborn.stdin_pipe.has_value());
}

TEST(KillProcess, KillsWaitsAndClosesThePipe) {
    // The shell waits on a background sleep and ignores TERM. kill_process ends it with signal 9,
    // reaps it, and drops the pipe.
    auto parent = service("trap '' TERM; sleep 30 & wait");
    kill_process(parent);
    EXPECT_EQ(try_wait_exit(parent.child), (ExitState{true, 128 + 9}));
    EXPECT_FALSE(parent.stdin_pipe.has_value());
    kill_process(parent);  // a second kill of an ended process is harmless
}

// An empty dev_server reads as not running, a live child as running, and an exited child as not
// running again.
TEST(DevServerRunning, FollowsTheChildsLife) {
    Runtime runtime;
    EXPECT_FALSE(is_dev_server_running(runtime));
    runtime.dev_server.emplace(shell_child("read x", true));
    EXPECT_TRUE(is_dev_server_running(runtime));
    runtime.dev_server->close_stdin();
    ASSERT_TRUE(wait_exited(*runtime.dev_server).exited);
    EXPECT_FALSE(is_dev_server_running(runtime));
}

TEST(DevServerRunning, ApplicationWithoutARuntimeHasNone) {
    // A default AppHandle manages no Runtime, and the check answers false instead of failing.
    EXPECT_FALSE(is_dev_server_running(framework::AppHandle()));
}

}  // namespace
}  // namespace orlavo::backend

// The output reader on real pipes: line splitting, the cut of over-long lines, what bytes that are not UTF-8
// end (everything but the draining of the pipe), the announcements it passes on and the echo of development
// builds. No service is stored here, so the reader stops after the output without waiting for an exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/read_service_output.hpp"
#include "backend/support/app_world.hpp"
#include "platform/child_process.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;

// The port the announcement must name; a line naming 40124 is echoed but not counted.
constexpr std::uint16_t kPort = 40123;

// stdin is piped only on request, for a child that must wait in read; stdout is the pipe the
// reader takes. A spawn failure throws.
platform::ChildProcess printing_child(const std::string& script, bool pipe_stdin = false) {
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.stdin_mode = pipe_stdin ? platform::Stdio::pipe : platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::pipe;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("spawn failed: " + child.error().message());
    return std::move(*child);
}

// What one reader run delivered: messages received, text echoed to stderr, and the child's exit
// code.
struct Read {
    int announcements = 0;
    std::string echoed;
    int exit_code = -1;  // the child's; -1 when it had not ended 30 s after its output
};

// Runs the reader on this thread over the child's output and counts what reached the receiver.
Read read_output(const framework::AppHandle& app, const std::string& script, bool echo) {
    // The reader runs on this thread and returns once the output ends.
    auto child = printing_child(script);
    auto [sender, receiver] = make_readiness_channel();
    ::testing::internal::CaptureStderr();
    read_service_output(ReaderContext{std::move(sender), app, std::move(*child.take_stdout()),
                                      static_cast<std::uint32_t>(child.pid()), kPort, echo});
    Read read;
    read.echoed = ::testing::internal::GetCapturedStderr();
    // Drains the channel: each message is one announcement, closed ends the loop, and nothing
    // means the reader still held its sender, which fails the test.
    for (;;) {
        auto received = receiver.wait_for(0ns);
        EXPECT_NE(received, ReadinessReceiver::Received::nothing) << "the reader did not drop its sender";
        if (received != ReadinessReceiver::Received::message) break;
        ++read.announcements;
    }
    // The child is waited for only after the reader returned; a zero code shows it managed to
    // write all its output. kill covers a child that is still running.
    auto ended = child.wait_for(30s);
    if (ended && *ended) read.exit_code = (*ended)->code;
    (void)child.kill();
    return read;
}

TEST(OutputReader, LinesAnnouncementsAndEcho) {
    testing::AppWorld world;
    struct Case {
        const char* name;
        std::string script;
        int announcements;
        std::string echoed;  // with the echo flag
    };
    const std::string ready = "Control server on http://127.0.0.1:40123";
    // A shell command that prints the given number of x bytes with no line feed.
    const auto x_line = [](std::size_t bytes) {
        return "head -c " + std::to_string(bytes) + " /dev/zero | tr '\\0' x";
    };
    // More than a pipe holds, so a reader that stopped reading would make the writer fail.
    const std::string much_more = "i=0; while [ $i -lt 2000 ]; do echo 'more output, more output, more output'; "
                                  "i=$((i+1)); done";
    // In the cut-character case, kLongestServiceLine - 1 x's are followed by a two-byte sequence
    // that would cross the limit, so both bytes are dropped. In the non-UTF-8 case, much_more
    // follows the \377 byte, so the shell exits 0 only if the reader keeps draining.
    const std::vector<Case> cases = {
        {"one announcement", "echo Loading; echo '" + ready + "'", 1,
         "[backend] Loading\n[backend] " + ready + "\n"},
        {"printed twice", "echo '" + ready + "'; echo '" + ready + "'", 2,
         "[backend] " + ready + "\n[backend] " + ready + "\n"},
        {"carriage returns before line feeds", "printf 'a\\r\\n" + ready + "\\r\\n'", 1,
         "[backend] a\n[backend] " + ready + "\n"},
        {"a last line without a line feed", "printf 'a\\n" + ready + "'", 1, "[backend] a\n[backend] " + ready + "\n"},
        {"a line longer than one read", x_line(20000) + "; printf '\\n" + ready + "\\n'", 1,
         "[backend] " + std::string(20000, 'x') + "\n[backend] " + ready + "\n"},
        {"3 MiB without a line feed: cut at 1 MiB", x_line(3 * 1024 * 1024) + "; printf '\\n" + ready + "\\n'", 1,
         "[backend] " + std::string(kLongestServiceLine, 'x') + "\n[backend] " + ready + "\n"},
        {"a character cut at the limit is left out",
         x_line(kLongestServiceLine - 1) + "; printf '\\303\\251\\n" + ready + "\\n'", 1,
         "[backend] " + std::string(kLongestServiceLine - 1, 'x') + "\n[backend] " + ready + "\n"},
        {"after bytes that are not UTF-8 nothing counts, but all is read",
         "printf 'a\\n\\377\\n" + ready + "\\n'; " + much_more, 0, "[backend] a\n"},
        {"another port", "echo 'Control server on http://127.0.0.1:40124'", 0,
         "[backend] Control server on http://127.0.0.1:40124\n"},
        {"no output", "true", 0, ""},
    };
    // Each case runs with the echo on and then off: announcements count the same, and only the
    // echo run writes to stderr.
    for (const auto& c : cases) {
        auto echoed = read_output(world.app(), c.script, true);
        EXPECT_EQ(echoed.announcements, c.announcements) << c.name;
        // EXPECT_TRUE with the size, rather than EXPECT_EQ, keeps megabyte strings out of the
        // failure message.
        EXPECT_TRUE(echoed.echoed == c.echoed) << c.name << ": echoed " << echoed.echoed.size() << " bytes";
        EXPECT_EQ(echoed.exit_code, 0) << c.name;
        auto quiet = read_output(world.app(), c.script, false);
        EXPECT_EQ(quiet.announcements, c.announcements) << c.name;
        EXPECT_EQ(quiet.echoed, "") << c.name;
        EXPECT_EQ(quiet.exit_code, 0) << c.name;
    }
}

// The child blocks in read after the bad byte, and the channel closes while it still runs. Closing
// its stdin then lets it print the announcement and exit 0, which needs the reader to keep
// draining.
TEST(OutputReader, BytesThatAreNotUtf8WakeTheWaitingStartWhileTheServiceRuns) {
    testing::AppWorld world;
    auto child = printing_child("printf 'Loading\\n\\377\\n'; read line; echo 'Control server on "
                                "http://127.0.0.1:40123'; echo done",
                                true);
    auto [sender, receiver] = make_readiness_channel();
    ASSERT_TRUE(start_service_reader(ReaderContext{std::move(sender), world.app(), std::move(*child.take_stdout()),
                                                   static_cast<std::uint32_t>(child.pid()), kPort, false}));
    EXPECT_EQ(receiver.wait_for(30s), ReadinessReceiver::Received::closed);
    EXPECT_EQ(child.try_wait().value(), std::nullopt) << "the wake-up waited for the end of the output";

    child.close_stdin();
    auto ended = child.wait_for(30s);
    ASSERT_TRUE(ended && *ended);
    EXPECT_EQ((*ended)->code, 0) << "the service's output failed after the bytes";
    // The reader thread ends with the output, and the channel stays closed with no late
    // announcement.
    EXPECT_TRUE(wait_for_service_readers(30s));
    EXPECT_EQ(receiver.wait_for(0ns), ReadinessReceiver::Received::closed);
}

// A child that prints nothing and keeps its output open holds the reader, counted as one running
// reader, until the kill ends the output.
TEST(OutputReader, ThreadIsCountedUntilItHasLetGoOfTheApplication) {
    testing::AppWorld world;
    auto child = printing_child("exec sleep 30");  // runs until the test kills it
    auto [sender, receiver] = make_readiness_channel();
    ASSERT_TRUE(start_service_reader(ReaderContext{std::move(sender), world.app(), std::move(*child.take_stdout()),
                                                   static_cast<std::uint32_t>(child.pid()), kPort, false}));
    EXPECT_EQ(running_service_readers(), 1u);
    EXPECT_FALSE(wait_for_service_readers(50ms));
    (void)child.kill();
    EXPECT_TRUE(wait_for_service_readers(10s));
    EXPECT_EQ(receiver.wait_for(0ns), ReadinessReceiver::Received::closed);
}

}  // namespace
}  // namespace orlavo::backend

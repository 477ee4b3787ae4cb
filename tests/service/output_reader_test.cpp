// The output reader on real pipes: line splitting, the end of reading at bytes that are not UTF-8, the
// announcements it passes on and the echo of development builds. No service is stored here, so the reader
// stops after the output without waiting for an exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/read_service_output.hpp"
#include "backend/support/app_world.hpp"
#include "platform/child_process.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kPort = 40123;

platform::ChildProcess printing_child(const std::string& script) {
    platform::SpawnOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.stdin_mode = platform::Stdio::null_device;
    options.stdout_mode = platform::Stdio::pipe;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("spawn failed: " + child.error().message());
    return std::move(*child);
}

struct Read {
    int announcements = 0;
    std::string echoed;
};

// Runs the reader on this thread over the child's output and counts what reached the receiver.
Read read_output(const framework::AppHandle& app, const std::string& script, bool echo) {
    auto child = printing_child(script);
    auto [sender, receiver] = make_readiness_channel();
    ::testing::internal::CaptureStderr();
    read_service_output(ReaderContext{std::move(sender), app, std::move(*child.take_stdout()),
                                      static_cast<std::uint32_t>(child.pid()), kPort, echo});
    Read read;
    read.echoed = ::testing::internal::GetCapturedStderr();
    for (;;) {
        auto received = receiver.wait_for(0ns);
        EXPECT_NE(received, ReadinessReceiver::Received::nothing) << "the reader did not drop its sender";
        if (received != ReadinessReceiver::Received::message) break;
        ++read.announcements;
    }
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
    const std::vector<Case> cases = {
        {"one announcement", "echo Loading; echo '" + ready + "'", 1,
         "[backend] Loading\n[backend] " + ready + "\n"},
        {"printed twice", "echo '" + ready + "'; echo '" + ready + "'", 2,
         "[backend] " + ready + "\n[backend] " + ready + "\n"},
        {"carriage returns before line feeds", "printf 'a\\r\\n" + ready + "\\r\\n'", 1,
         "[backend] a\n[backend] " + ready + "\n"},
        {"a last line without a line feed", "printf 'a\\n" + ready + "'", 1, "[backend] a\n[backend] " + ready + "\n"},
        {"a line longer than one read", "head -c 20000 /dev/zero | tr '\\0' x; printf '\\n" + ready + "\\n'", 1,
         "[backend] " + std::string(20000, 'x') + "\n[backend] " + ready + "\n"},
        {"bytes that are not UTF-8 end the reading", "printf 'a\\n\\377\\n" + ready + "\\n'", 0, "[backend] a\n"},
        {"another port", "echo 'Control server on http://127.0.0.1:40124'", 0,
         "[backend] Control server on http://127.0.0.1:40124\n"},
        {"no output", "true", 0, ""},
    };
    for (const auto& c : cases) {
        auto echoed = read_output(world.app(), c.script, true);
        EXPECT_EQ(echoed.announcements, c.announcements) << c.name;
        EXPECT_EQ(echoed.echoed, c.echoed) << c.name;
        auto quiet = read_output(world.app(), c.script, false);
        EXPECT_EQ(quiet.announcements, c.announcements) << c.name;
        EXPECT_EQ(quiet.echoed, "") << c.name;
    }
}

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

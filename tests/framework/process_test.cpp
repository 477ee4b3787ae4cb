// Real processes: single-instance hand-over, termination signals, a failing setup hook, the trace file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "framework/redaction.hpp"
#include "framework/support/child_app.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::framework {
namespace {

namespace fs = std::filesystem;
using orlavo::framework::testing::ChildApp;
using orlavo::testing::TempFolder;

std::string unique_identifier() { return "org.orlavo.test." + std::to_string(getpid()) + "." + std::to_string(rand()); }

TEST(SingleInstance, SecondLaunchHandsOverItsArgumentsAndEndsWithZero) {
    TempFolder runtime;
    std::string id = unique_identifier();
    std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
    ChildApp first({id}, env);
    ASSERT_TRUE(first.wait_line("ready"));
    EXPECT_EQ(fs::status(runtime.path() / (id + ".sock")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ChildApp second({id, "--autostart", "x y"}, env);
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_FALSE(second.wait_line("ready", std::chrono::milliseconds(0)));  // no setup ran there

    auto handed = first.wait_line("second-instance ");
    ASSERT_TRUE(handed);
    auto message = Json::parse(handed->substr(16));
    EXPECT_EQ(message["args"], Json({FRAMEWORK_TEST_APP, id, "--autostart", "x y"}));
    EXPECT_EQ(message["cwd"], fs::current_path().string());

    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.wait_exit(), 0);
    EXPECT_FALSE(fs::exists(runtime.path() / (id + ".sock")));  // removed at exit
}

// Waits until a launch either runs as the instance ("ready") or ends; none when it does neither in time.
std::optional<bool> settles_as_instance(ChildApp& launch) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (launch.wait_line("ready", std::chrono::milliseconds(0))) return true;
        if (launch.wait_exit(std::chrono::milliseconds(20))) return false;
    }
    return std::nullopt;
}

TEST(SingleInstance, LaunchesAtOneMomentLeaveOneInstanceThatHearsEveryOther) {
    constexpr int kLaunches = 12;
    TempFolder runtime;
    std::string id = unique_identifier();
    fs::path gate = runtime.path() / "gate";
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // Open for reading and writing, so that no launch blocks opening it; closing it releases them all at once.
    int gate_fd = open(gate.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(gate_fd, 0);
    std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime.path().string()},
                                              {"FRAMEWORK_TEST_GATE", gate.string()}};
    std::vector<std::unique_ptr<ChildApp>> launches;
    for (int i = 0; i < kLaunches; ++i) {
        launches.push_back(std::make_unique<ChildApp>(std::vector<std::string>{id, "launch-" + std::to_string(i)}, env));
    }
    for (auto& launch : launches) ASSERT_TRUE(launch->wait_line("waiting", std::chrono::seconds(30)));
    close(gate_fd);

    ChildApp* instance = nullptr;
    std::set<std::string> handed_over;
    for (int i = 0; i < kLaunches; ++i) {
        auto settled = settles_as_instance(*launches[i]);
        ASSERT_TRUE(settled.has_value()) << "launch " << i << " neither ran nor ended";
        if (*settled) {
            EXPECT_EQ(instance, nullptr) << "a second instance runs: launch " << i;
            instance = launches[i].get();
        } else {
            EXPECT_EQ(launches[i]->wait_exit(), 0) << "launch " << i;
            handed_over.insert("launch-" + std::to_string(i));
        }
    }
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(fs::status(runtime.path() / (id + ".lock")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    std::set<std::string> heard;
    for (const auto& line : instance->wait_lines("second-instance ", handed_over.size(), std::chrono::seconds(30))) {
        heard.insert(Json::parse(line.substr(16))["args"][2].get<std::string>());
    }
    EXPECT_EQ(heard, handed_over);

    ::kill(instance->pid(), SIGTERM);
    EXPECT_EQ(instance->wait_exit(), 0);
    EXPECT_FALSE(fs::exists(runtime.path() / (id + ".sock")));
}

TEST(SingleInstance, StaleSocketFileDoesNotBlockANewFirstInstance) {
    TempFolder runtime;
    std::string id = unique_identifier();
    fs::path stale = runtime.path() / (id + ".sock");
    {
        // What a crashed instance leaves: a bound socket file with nobody listening.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    ASSERT_TRUE(fs::exists(stale));
    ChildApp first({id}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    EXPECT_TRUE(first.wait_line("ready"));
}

TEST(SingleInstance, AbstractNamespaceWithoutARuntimeFolder) {
    std::string id = unique_identifier();
    std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", ""}};
    ChildApp first({id}, env);
    ASSERT_TRUE(first.wait_line("ready"));
    ChildApp second({id}, env);
    EXPECT_EQ(second.wait_exit(), 0);
    EXPECT_TRUE(first.wait_line("second-instance "));
}

TEST(TerminationSignals, SigtermAndSigintRunTheExitEventAndEndWithZero) {
    for (int signo : {SIGTERM, SIGINT}) {
        TempFolder runtime;
        ChildApp app({unique_identifier()}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
        ASSERT_TRUE(app.wait_line("ready"));
        ::kill(app.pid(), signo);
        EXPECT_TRUE(app.wait_line("exit-event 0")) << signo;
        EXPECT_EQ(app.wait_exit(), 0) << signo;
    }
}

TEST(SetupHook, AnErrorRunsThePanicHookAndEndsWith101) {
    TempFolder runtime;
    ChildApp app({unique_identifier()},
                 {{"XDG_RUNTIME_DIR", runtime.path().string()}, {"FRAMEWORK_TEST_MODE", "setup-error"}});
    EXPECT_TRUE(app.wait_line("hook: setup failed on purpose"));
    EXPECT_EQ(app.wait_exit(), 101);
    EXPECT_FALSE(app.wait_line("exit-event", std::chrono::milliseconds(0)));
}

TEST(HeadlessTrace, OneRedactedJsonLinePerAction) {
    TempFolder folder;
    fs::path trace = folder.path() / "trace.jsonl";
    ChildApp app({unique_identifier()}, {{"XDG_RUNTIME_DIR", folder.path().string()},
                                         {"ORLAVO_HEADLESS_TRACE", trace.string()}});
    ASSERT_TRUE(app.wait_line("ready"));
    ::kill(app.pid(), SIGTERM);
    ASSERT_EQ(app.wait_exit(), 0);

    std::ifstream in(trace);
    std::string line, all;
    std::vector<Json> lines;
    while (std::getline(in, line)) {
        all += line + "\n";
        lines.push_back(Json::parse(line));
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(all.find("abc"), std::string::npos) << "a script not marked for the trace leaked";
    EXPECT_EQ(all.find("tok-123"), std::string::npos) << "a secret-named member leaked";
    const Json* create = nullptr;
    for (const auto& l : lines) {
        if (l["action"] == "window.create") create = &l;
    }
    ASSERT_NE(create, nullptr);
    EXPECT_EQ((*create)["window"], "probe");
    EXPECT_EQ((*create)["options"]["url"], "orlavo://localhost/index.html");
    EXPECT_EQ((*create)["options"]["title"], "Probe");
    EXPECT_EQ((*create)["options"]["initScripts"][0], Json({{"length", 22}, {"name", ""}}));
    EXPECT_EQ((*create)["options"]["initScripts"][1]["text"], "console.log(1)");
    EXPECT_EQ(lines.front()["seq"], 1);
    auto emitted = std::find_if(lines.begin(), lines.end(), [](const Json& l) { return l["action"] == "event.emit"; });
    ASSERT_NE(emitted, lines.end());
    EXPECT_EQ((*emitted)["payload"], Json({{"refreshToken", "[redacted]"}, {"user", "ana"}}));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Json& l) { return l["action"] == "window.close"; }));
}

}  // namespace
}  // namespace orlavo::framework

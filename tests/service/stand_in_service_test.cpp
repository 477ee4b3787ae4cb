// The stand-in speech service (tools/stand-in-service/server.py): its control API and pages when run on its own,
// and a start of it by the application as the real service would be started.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "backend/control_api.hpp"
#include "backend/process_control.hpp"
#include "backend/read_service_output.hpp"
#include "platform/child_process.hpp"
#include "platform/loopback_tcp.hpp"
#include "service/support/service_world.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using testing::ServiceWorld;

// The process is started with this token and instance. Calls default to the token, and the health
// check compares against the instance.
const std::string kToken(64, 'e');
constexpr const char* kInstance = "4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10";

// The stand-in run directly, with its standard streams piped.
class StandIn {
public:
    // Runs the script from its own folder with only these four variables, giving WS_PORT a
    // separate free port. Stdout is piped so the announcement and session lines can be read, and
    // stdin is piped so closing it can end the process; stderr is discarded. A failed spawn
    // throws, which fails the test during construction.
    explicit StandIn(std::uint16_t port) : port_(port) {
        platform::SpawnOptions options;
        options.program = testing::python_interpreter();
        options.arguments = {"server.py"};
        options.working_folder = testing::stand_in_service();
        options.environment = std::map<std::string, std::string>{{"CONTROL_PORT", std::to_string(port)},
                                                                 {"WS_PORT", std::to_string(testing::unused_loopback_port())},
                                                                 {"OV_LOCAL_TOKEN", kToken},
                                                                 {"ORLAVO_INSTANCE", kInstance}};
        options.stdin_mode = platform::Stdio::pipe;
        options.stdout_mode = platform::Stdio::pipe;
        options.stderr_mode = platform::Stdio::null_device;
        auto child = platform::ChildProcess::spawn(options);
        if (!child) throw std::runtime_error("spawn failed: " + child.error().message());
        child_.emplace(std::move(*child));
        // The stdout pipe is taken from the child once and owned by the LineReader from here on.
        output_.emplace(std::move(*child_->take_stdout()));
    }
    // Killing on destruction means a failed assertion leaves no process running. The result is
    // ignored because the process may already have ended.
    ~StandIn() {
        if (child_) (void)child_->kill();
    }

    // A failed read returns nullopt, the same as output that has ended, so tests only see either a
    // line or nothing.
    std::optional<std::string> next_line() {
        auto line = output_->next_line();
        return line ? *line : std::nullopt;
    }
    platform::ChildProcess& child() { return *child_; }

    // Uses the application's http_request with a 5 s limit. nullopt means no HTTP answer at all,
    // as opposed to an answer with an error status.
    std::optional<ControlResponse> call(const std::string& method, const std::string& path,
                                        const std::string& token = kToken,
                                        const std::optional<Json>& body = std::nullopt) const {
        return http_request(port_, token, method, path, body, 5s);
    }

    // A page, as raw bytes of the whole answer.
    std::string page(const std::string& path) const {
        // A plain socket GET with Connection: close, so the server ends the stream and read_to_end
        // can return; the read is capped at 1 MiB. A failed connect or read yields an empty
        // string, which then fails the starts_with checks.
        auto stream = platform::TcpStream::connect(port_, 5s);
        if (!stream) return {};
        (void)stream->set_read_timeout(5s);
        (void)stream->send_all("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        return stream->read_to_end(1 << 20).value_or("");
    }

private:
    std::uint16_t port_;
    std::optional<platform::ChildProcess> child_;
    std::optional<platform::LineReader> output_;
};

TEST(StandInService, AnnouncesItsPortAndAnswersTheControlApi) {
    const std::uint16_t port = testing::unused_loopback_port();
    StandIn service(port);
    // The first stdout line must be exactly the announcement for the requested port.
    EXPECT_EQ(service.next_line(), "Control server on http://127.0.0.1:" + std::to_string(port));

    // Without the right token every call is refused.
    for (const std::string& token : {std::string(), std::string(64, 'f'), kToken.substr(1)}) {
        for (const auto& [method, path] : {std::pair{"GET", "/api/status"}, std::pair{"POST", "/api/sessions"},
                                           std::pair{"POST", "/api/sessions/current/stop"}}) {
            auto answer = service.call(method, path, token);
            ASSERT_TRUE(answer.has_value()) << path;
            EXPECT_EQ(answer->status, 401) << method << " " << path;
        }
    }

    auto idle = service.call("GET", "/api/status");
    ASSERT_TRUE(idle.has_value());
    EXPECT_EQ(idle->status, 200);
    EXPECT_EQ(idle->body["instance"], kInstance);
    EXPECT_EQ(idle->body["active"], false);
    // The health check needs both the token and a matching instance; a different instance makes it
    // fail.
    EXPECT_TRUE(check_health(port, kToken, kInstance));
    EXPECT_FALSE(check_health(port, kToken, "another"));

    // Stopping when no session is active is a conflict, 409.
    auto stop_idle = service.call("POST", "/api/sessions/current/stop");
    ASSERT_TRUE(stop_idle.has_value());
    EXPECT_EQ(stop_idle->status, 409);

    // started_at is checked against wall-clock seconds taken before the start request and after
    // the status call.
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    Json meeting = {{"metadata", {{"translationEnabled", true}}}};
    auto started = service.call("POST", "/api/sessions", kToken, meeting);
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->status, 201);
    ASSERT_TRUE(started->body["id"].is_string());
    // Starting a session prints a stdout line naming the new id.
    EXPECT_EQ(service.next_line(), "Session " + started->body["id"].get<std::string>() + " started");

    auto again = service.call("POST", "/api/sessions", kToken, meeting);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(again->body, (Json{{"error", "a session is already active"}}));

    auto active = service.call("GET", "/api/status");
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->body["active"], true);
    ASSERT_TRUE(active->body["started_at"].is_number_unsigned());
    EXPECT_GE(active->body["started_at"].get<std::uint64_t>(), before);
    EXPECT_LE(active->body["started_at"].get<std::uint64_t>(), static_cast<std::uint64_t>(std::time(nullptr)));

    // A stop returns the stopped session's id. A second stop is 409 and the status goes back to
    // inactive.
    auto stopped = service.call("POST", "/api/sessions/current/stop");
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->status, 200);
    EXPECT_EQ(stopped->body["id"], started->body["id"]);
    auto stopped_again = service.call("POST", "/api/sessions/current/stop");
    ASSERT_TRUE(stopped_again.has_value());
    EXPECT_EQ(stopped_again->status, 409);
    EXPECT_EQ(service.call("GET", "/api/status")->body["active"], false);

    // A JSON body that is not an object is rejected with 400.
    auto not_json = service.call("POST", "/api/sessions", kToken, Json("not an object"));
    ASSERT_TRUE(not_json.has_value());
    EXPECT_EQ(not_json->status, 400);
}

// Pages are fetched without a token header. "/" and "/index.html" both serve the main page, and an
// unknown path gives 404.
TEST(StandInService, ServesTheMainAndOverlayPages) {
    const std::uint16_t port = testing::unused_loopback_port();
    StandIn service(port);
    ASSERT_TRUE(service.next_line().has_value());
    for (const std::string path : {"/", "/index.html"}) {
        auto page = service.page(path);
        EXPECT_TRUE(page.starts_with("HTTP/1.1 200 ")) << path;
        EXPECT_NE(page.find("window.orlavoUi.ready()"), std::string::npos) << path;
    }
    auto overlay = service.page("/overlay.html");
    EXPECT_TRUE(overlay.starts_with("HTTP/1.1 200 "));
    EXPECT_NE(overlay.find("id=\"caps\""), std::string::npos);
    EXPECT_NE(overlay.find("data-drag"), std::string::npos);
    EXPECT_TRUE(service.page("/missing").starts_with("HTTP/1.1 404 "));
}

// wait_for's outer value is the wait call itself, and an empty inner value means the process is
// still running. Closing stdin must end the process with code 0 within 10 s, after which stdout
// ends with no further line.
TEST(StandInService, EndsWhenItsStandardInputCloses) {
    StandIn service(testing::unused_loopback_port());
    ASSERT_TRUE(service.next_line().has_value());
    service.child().close_stdin();
    auto ended = service.child().wait_for(10s);
    ASSERT_TRUE(ended.has_value());
    ASSERT_TRUE(ended->has_value()) << "still running 10 s after its input closed";
    EXPECT_EQ((*ended)->code, 0);
    EXPECT_EQ(service.next_line(), std::nullopt);
}

// listen(0) takes a free port and holds it, so the script's own bind fails. It must exit non-zero
// without printing the announcement.
TEST(StandInService, PortInUseEndsItWithoutAnnouncing) {
    auto holder = platform::TcpListener::listen(0);
    ASSERT_TRUE(holder.has_value());
    StandIn service(holder->port());
    EXPECT_EQ(service.next_line(), std::nullopt);
    auto ended = service.child().wait_for(10s);
    ASSERT_TRUE(ended.has_value() && ended->has_value());
    EXPECT_NE((*ended)->code, 0);
}

// Started through ServiceWorld the way the application starts its service. The status reports the
// shell's instance, and a session can be started through the application's request.
TEST(StandInService, StartsAsTheApplicationsServiceAndStopsWhenAsked) {
    ServiceWorld world("");
    ASSERT_TRUE(world.start().has_value());
    auto status = request(world.app.app(), "GET", "/api/status", std::nullopt, 1s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->body["instance"], world.shell().instance);
    auto meeting = request(world.app.app(), "POST", "/api/sessions", Json{{"metadata", {{"translationEnabled", true}}}}, 20s);
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(meeting->status, 201);

    // stopping is set under service_mutex before the stop, and stop_gracefully with a limit of 10
    // must end the process with code 0.
    std::lock_guard lock(world.runtime().service_mutex);
    world.runtime().stopping.store(true);
    ASSERT_TRUE(world.runtime().service.has_value());
    EXPECT_TRUE(stop_gracefully(*world.runtime().service, 10));
    EXPECT_EQ(try_wait_exit(world.runtime().service->child), (ExitState{true, 0}));
}

}  // namespace
}  // namespace orlavo::backend

// The command auth_bind from the main window's page, against real service processes: when a bind restarts the
// service for another account, what it refuses and what a refusal leaves alone, the stop's bound, and how a
// switch meets another switch, a failing start and a shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <stdexcept>
#include <tuple>

#include "backend/read_service_output.hpp"
#include "backend/shutdown.hpp"
#include "backend/support/scripted_peer.hpp"
#include "platform/loopback_tcp.hpp"
#include "service/support/service_world.hpp"
#include "telemetry/settings.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::auth {
namespace {

using namespace std::chrono_literals;
using backend::Json;
using framework::Result;
using testing::ServiceOptions;
using testing::ServiceWorld;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Two valid, distinct account ids; most tests store B, or nothing, and bind A.
constexpr const char* kAccountA = "6f1c3a52-0000-4000-8000-000000000001";
constexpr const char* kAccountB = "6f1c3a52-0000-4000-8000-000000000002";
// Upper-case letters are accepted, and the first test checks the id reaches the service and the
// stored account unchanged.
constexpr const char* kUpperCase = "6F1C3A52-ABCD-4000-8000-00000000000F";
// The English refusal texts the bind answers with; the Spanish ones appear inline where a case
// sets the language.
constexpr const char* kStartError = "The local service did not start. Check the ports and Python environment.";
constexpr const char* kStatusUnknown = "Could not check capture status.";
constexpr const char* kMeetingRunning = "End the meeting before changing accounts.";
constexpr const char* kWait = "Wait for the account change to finish.";

// Truncates and replaces the whole file, so a case can plant a broken file that a service start
// will read.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Builds the arguments of auth_bind: an object whose userId is the given id.
Json user(const char* account) { return Json{{"userId", account}}; }

// A gate that the service's start passes through: the test learns that a start has reached it and decides
// when it goes on. Every wait is bounded.
struct StartGate {
    // Each promise can be set once, so a gate serves a single start; a second set_value would
    // throw std::future_error.
    std::promise<void> reached;
    std::promise<void> opened;
    // Shared, so the starting thread can wait on it while the test keeps the promise.
    std::shared_future<void> open = opened.get_future().share();

    // get_future may be called only once per promise, so this is called once per gate; it gives up
    // after 30 s.
    bool wait_reached() { return reached.get_future().wait_for(30s) == std::future_status::ready; }
};

// A service world whose pages ("main" and, when asked, "overlay") are on the service's control port, with
// a consenting telemetry service whose record the switch rotates.
class SwitchWorld {
public:
    // Telemetry is always on; manual_clock makes the service's timed waits run on an injected
    // clock that the test reads back.
    explicit SwitchWorld(const std::string& script, bool manual_clock = false)
        : service(script, ServiceOptions{.telemetry = true, .manual_clock = manual_clock}) {
        // The original environment provider, kept so that replacements can record or block and
        // then delegate to it.
        plain_environment = service.runtime().environment;
    }

    // Opens the pages once the control port is final.
    void open_pages(bool with_overlay = true) {
        // An ASSERT failure here ends only this helper, not the calling test, which then goes on
        // without pages.
        auto capability = testing::backend_origin_capability(service.shell());
        capability.identifier = "switch-test-origin";
        auto granted = service.app.app().authority().add_capability(capability);
        ASSERT_TRUE(granted.has_value()) << (granted ? "" : granted.error());
        // Both pages share the origin of the current control port, so a test that moves the port
        // must do so before this call.
        const std::string origin = "http://127.0.0.1:" + std::to_string(service.shell().control_port);
        service.app.open_window("main", origin + "/index.html");
        if (with_overlay) service.app.open_window("overlay", origin + "/overlay.html");
    }

    // Blocks for at most 60 s; the label names the page the call comes from, and a call from the
    // overlay is refused.
    Result<Json> bind(Json arguments, const std::string& label = "main") {
        return service.app.backend().call(label, "auth_bind", std::move(arguments), 60s);
    }
    std::future<Result<Json>> bind_later(Json arguments) {
        // The lambda copies the arguments; the future's destructor waits for the thread, so even
        // an unread future blocks at scope exit.
        return std::async(std::launch::async, [this, arguments] { return bind(arguments); });
    }

    bool overlay_open() {
        auto labels = service.app.backend().live_labels();
        return std::find(labels.begin(), labels.end(), "overlay") != labels.end();
    }
    telemetry::Settings consent() { return telemetry::consent_snapshot(*service.delivery->telemetry); }
    // Read and written under account_mutex, since a bind on another thread changes it.
    std::optional<std::string> account() {
        std::lock_guard lock(service.runtime().account_mutex);
        return service.runtime().account;
    }
    void set_account(std::optional<std::string> account) {
        std::lock_guard lock(service.runtime().account_mutex);
        service.runtime().account = std::move(account);
    }

    // Every later start of the service passes the gate first.
    void gate_starts(StartGate& gate) {
        // The provider runs on the starting thread at each later start and captures the gate by
        // reference, so the gate must outlive those starts. An unopened gate fails the test after
        // 30 s but lets the start go on.
        service.runtime().environment = [this, &gate] {
            gate.reached.set_value();
            EXPECT_EQ(gate.open.wait_for(30s), std::future_status::ready) << "the gate was not opened";
            return plain_environment();
        };
    }

    ServiceWorld service;
    std::function<platform::Environment()> plain_environment;
};

// The hook below records what held at the moment the new service was started, so each check is
// about order, not only the end state.
TEST(AccountSwitch, RestartsTheServiceForTheNewAccountInOrder) {
    SwitchWorld world("ready.py");
    ASSERT_TRUE(world.service.start().has_value());
    world.open_pages();
    const int old_pid = world.service.stored_pid().value();
    const telemetry::Settings before = world.consent();

    // What had happened by the time the new service was started.
    struct AtStart {
        bool overlay_open;
        telemetry::Settings consent;
        bool old_service_stored;
        bool old_process_exists;
        std::optional<std::string> account;
    };
    std::optional<AtStart> at_start;
    // Runs when a start builds the service's environment, which here is the start after the old
    // service was stopped.
    world.service.runtime().environment = [&] {
        at_start = AtStart{world.overlay_open(), world.consent(), world.service.stored_pid().has_value(),
                           ServiceWorld::process_exists(old_pid), world.account()};
        return world.plain_environment();
    };

    // An upper-case id is a valid account id and reaches the service as it came.
    EXPECT_EQ(world.bind(user(kUpperCase)), Result<Json>(nullptr));

    ASSERT_TRUE(at_start.has_value());
    EXPECT_FALSE(at_start->overlay_open);
    EXPECT_EQ(at_start->consent.account, kUpperCase);
    // A new anonymous id was made before the start and is the one still kept afterwards; usage and
    // error consent carry over unchanged.
    EXPECT_NE(at_start->consent.anonymousId, before.anonymousId);
    EXPECT_TRUE(telemetry::is_anonymous_id(at_start->consent.anonymousId));
    EXPECT_EQ(at_start->consent.anonymousId, world.consent().anonymousId);
    EXPECT_EQ(std::make_pair(at_start->consent.usage, at_start->consent.errors), std::make_pair(before.usage, before.errors));
    EXPECT_FALSE(at_start->old_service_stored);
    EXPECT_FALSE(at_start->old_process_exists) << "the old service was still running at the start";
    // The account is stored only once the new service has started.
    EXPECT_EQ(at_start->account, std::nullopt) << "the account was stored before the start";

    EXPECT_EQ(world.account(), kUpperCase);
    // The new service was told the account through ORLAVO_USER_ID, with its case unchanged.
    EXPECT_EQ(world.service.received_environment()["ORLAVO_USER_ID"], kUpperCase);
    auto new_pid = world.service.stored_pid();
    ASSERT_TRUE(new_pid.has_value());
    EXPECT_NE(*new_pid, old_pid);
    EXPECT_FALSE(world.service.runtime().switching.load());
    // The old service's end was part of the switch, not an unexpected exit: once its reader has finished
    // (only the new service's still runs), nothing was recorded.
    EXPECT_TRUE(testing::wait_until([] { return backend::running_service_readers() == 1; }, 10s));
    EXPECT_THAT(world.service.records(), Not(Contains(HasSubstr("backend_exited"))));
}

// The stand-in's main page names the account its service was started for.
std::string main_page(std::uint16_t port) {
    // Each fetch opens a fresh connection with a 5 s bound; Connection: close lets read_to_end
    // stop when the server closes, after at most 1 << 20 = 1,048,576 bytes. Any failure gives
    // empty text, which fails the HasSubstr checks.
    auto stream = platform::TcpStream::connect(port, 5s);
    if (!stream) return {};
    (void)stream->set_read_timeout(5s);
    (void)stream->send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return stream->read_to_end(1 << 20).value_or("");
}

// Binding A and then a null userId restarts the service twice: the page shows the account and then
// signed out, and the null clears the stored account.
TEST(AccountSwitch, TheStandInServiceShowsTheAccountItWasRestartedFor) {
    SwitchWorld world("");
    ASSERT_TRUE(world.service.start().has_value());
    world.open_pages(/*with_overlay=*/false);
    EXPECT_THAT(main_page(world.service.shell().control_port), HasSubstr("<span id=\"account\">signed out</span>"));

    EXPECT_EQ(world.bind(user(kAccountA)), Result<Json>(nullptr));
    EXPECT_THAT(main_page(world.service.shell().control_port),
                HasSubstr(std::string("<span id=\"account\">") + kAccountA + "</span>"));

    EXPECT_EQ(world.bind(Json{{"userId", nullptr}}), Result<Json>(nullptr));
    EXPECT_THAT(main_page(world.service.shell().control_port), HasSubstr("<span id=\"account\">signed out</span>"));
    EXPECT_EQ(world.account(), std::nullopt);
}

TEST(AccountSwitch, AMeetingInTheServiceRefusesTheSwitch) {
    SwitchWorld world("");
    ASSERT_TRUE(world.service.start().has_value());
    world.open_pages();
    // A session created through the control API answers 201 and stands for a running meeting.
    auto meeting = world.service.control("POST", "/api/sessions", Json{{"metadata", Json::object()}});
    ASSERT_TRUE(meeting.has_value());
    ASSERT_EQ(meeting->status, 201);
    const auto pid = world.service.stored_pid();
    const auto consent = world.consent();

    // The refusal leaves the same process running and stored, consent and the overlay as they
    // were, and the flag clear.
    EXPECT_EQ(world.bind(user(kAccountA)), Result<Json>(std::unexpected(kMeetingRunning)));

    EXPECT_EQ(world.service.stored_pid(), pid);
    EXPECT_TRUE(ServiceWorld::process_exists(*pid));
    EXPECT_EQ(world.consent(), consent);
    EXPECT_TRUE(world.overlay_open());
    EXPECT_EQ(world.account(), std::nullopt);
    EXPECT_FALSE(world.service.runtime().switching.load());
}

TEST(AccountSwitch, TheBoundAccountOfAHealthyServiceChangesNothing) {
    // Each case binds what is already bound: the same id, or a null or absent userId while signed
    // out.
    for (const auto& [name, bound, arguments] : {
             std::tuple{"same account", std::optional<std::string>(kAccountA), user(kAccountA)},
             std::tuple{"null when signed out", std::optional<std::string>(), Json{{"userId", nullptr}}},
             std::tuple{"absent when signed out", std::optional<std::string>(), Json::object()},
         }) {
        SCOPED_TRACE(name);
        SwitchWorld world("ready.py");
        ASSERT_TRUE(world.service.start(bound).has_value());
        world.set_account(bound);
        world.open_pages();
        const auto pid = world.service.stored_pid();
        const auto consent = world.consent();
        // The flag stays set through the bind; a bind that checked it would be told to wait, as
        // ASecondBindWaitsForTheSwitchInProgress shows.
        world.service.runtime().switching.store(true);  // a bind settled by the health check never looks at it

        EXPECT_EQ(world.bind(arguments), Result<Json>(nullptr));

        EXPECT_EQ(world.service.stored_pid(), pid);
        EXPECT_TRUE(ServiceWorld::process_exists(*pid));
        EXPECT_EQ(world.consent(), consent);
        EXPECT_TRUE(world.overlay_open());
        EXPECT_EQ(world.account(), bound);
    }
}

// No service was started, so the bound account cannot be confirmed: the bind fails with
// kStatusUnknown, and the empty received environment shows that nothing was started.
TEST(AccountSwitch, TheBoundAccountWithNoServiceAnsweringFailsAndChangesNothing) {
    SwitchWorld world("ready.py");
    world.set_account(kAccountA);
    world.open_pages();
    const auto consent = world.consent();

    EXPECT_EQ(world.bind(user(kAccountA)), Result<Json>(std::unexpected(kStatusUnknown)));

    EXPECT_EQ(world.consent(), consent);
    EXPECT_TRUE(world.overlay_open());
    EXPECT_FALSE(world.service.runtime().switching.load());
    EXPECT_TRUE(world.service.received_environment().empty()) << "a service was started";
}

// The meeting check, against a peer on the control port that answers the status request once.
struct StatusCase {
    // answer is the raw bytes the peer sends back; goes_on says whether the switch passes the
    // check, and refusal is the expected text when it does not.
    const char* name;
    std::string answer;
    bool goes_on;
    std::string refusal;
    std::string language = "en";
};

class MeetingCheck : public ::testing::TestWithParam<StatusCase> {};

TEST_P(MeetingCheck, RefusesWithoutAnAnswerOrDuringAMeetingAndGoesOnOtherwise) {
    const StatusCase& c = GetParam();
    SwitchWorld world("ready.py");
    testing::ScriptedPeer peer(c.answer);
    // The peer takes the control port before open_pages, so the pages' origin names the peer's
    // port.
    world.service.shell().control_port = peer.port();
    world.service.app.set_language(c.language);
    world.set_account(kAccountB);  // another account: no health check comes first
    world.open_pages();
    // A start that gets this far ends at once, on the cloud configuration, without a process.
    write_file(world.service.backend_dir() / "cloud-config.json", "{\"url\": ");
    const auto consent = world.consent();

    auto answer = world.bind(user(kAccountA));

    // Every case fails: either with a refusal at the check, or with the start failing on the
    // broken configuration after it.
    ASSERT_FALSE(answer.has_value());
    ASSERT_TRUE(peer.wait_done());
    // The request that reached the peer asked for the status.
    EXPECT_TRUE(peer.received().starts_with("GET /api/status HTTP/1.1\r\n"));
    if (c.goes_on) {
        EXPECT_NE(answer.error(), kStatusUnknown);
        EXPECT_NE(answer.error(), kMeetingRunning);
        // Past the check, consent is rotated to A and the overlay is closed even though the start
        // then fails; in every case the stored account stays B.
        EXPECT_EQ(world.consent().account, kAccountA);
        EXPECT_FALSE(world.overlay_open());
    } else {
        EXPECT_EQ(answer.error(), c.refusal);
        EXPECT_EQ(world.consent(), consent);
        EXPECT_TRUE(world.overlay_open());
    }
    EXPECT_EQ(world.account(), kAccountB);
    EXPECT_FALSE(world.service.runtime().switching.load());
}

// A malformed answer and a 503 refuse as unknown, and active true refuses with either 200 or 204.
// Active as text, false or an empty body lets the switch go on. Each case's name becomes its test
// name.
INSTANTIATE_TEST_SUITE_P(
    Answers, MeetingCheck,
    ::testing::Values(
        StatusCase{"NoAnswer", "garbage without a blank line", false, kStatusUnknown},
        StatusCase{"NoAnswerInSpanish", "garbage without a blank line", false, "No se pudo comprobar la captura.", "es"},
        StatusCase{"Status503", testing::http_answer(503, R"({"active":false})"), false, kStatusUnknown},
        StatusCase{"ActiveTrue", testing::http_answer(200, R"({"active":true})"), false, kMeetingRunning},
        StatusCase{"ActiveTrueInSpanish", testing::http_answer(204, R"({"active":true})"), false,
                   "Finaliza la reunión antes de cambiar de cuenta.", "es"},
        StatusCase{"ActiveAsText", testing::http_answer(200, R"({"active":"yes"})"), true, ""},
        StatusCase{"ActiveFalse", testing::http_answer(200, R"({"active":false})"), true, ""},
        StatusCase{"EmptyBody", testing::http_answer(200, ""), true, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(AccountSwitch, RefusedCallsChangeNothing) {
    struct Case {
        const char* name;
        std::string label;
        Json arguments;
        std::string refusal;
        std::string language = "en";
    };
    // Malformed ids: a number, empty text, 32 characters without hyphens and 37 characters; the
    // last case is a valid id sent from the overlay page.
    const std::vector<Case> cases = {
        {"a number", "main", Json{{"userId", 42}}, "Invalid account."},
        {"an empty text", "main", Json{{"userId", ""}}, "Invalid account."},
        {"no hyphens", "main", Json{{"userId", "6f1c3a5200004000800000000000000a"}}, "Invalid account."},
        {"37 characters", "main", Json{{"userId", std::string(kAccountA) + "0"}}, "Invalid account."},
        {"in Spanish", "main", Json{{"userId", 42}}, "Cuenta inválida.", "es"},
        {"from the overlay", "overlay", user(kAccountA), "Unauthorized origin."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchWorld world("ready.py");
        // Whatever connects to the control port waits here.
        auto listener = platform::TcpListener::listen(0);
        ASSERT_TRUE(listener.has_value());
        world.service.shell().control_port = listener->port();
        world.service.app.set_language(c.language);
        world.set_account(kAccountB);
        world.open_pages();
        const auto consent = world.consent();

        EXPECT_EQ(world.bind(c.arguments, c.label), Result<Json>(std::unexpected(c.refusal)));

        // A 0 ms accept finds no queued connection, so each refusal came before any status
        // request.
        EXPECT_FALSE(listener->accept(0ms).has_value()) << "the status was asked";
        EXPECT_EQ(world.consent(), consent);
        EXPECT_TRUE(world.overlay_open());
        EXPECT_EQ(world.account(), kAccountB);
        EXPECT_FALSE(world.service.runtime().switching.load());
    }
}

// The service does not stop when asked; the bind's stop wait runs on the injected clock, so the
// test does not sleep through it.
TEST(AccountSwitch, AServiceThatDoesNotStopKeepsRunningForTheOldAccount) {
    SwitchWorld world("ignores_input.py", /*manual_clock=*/true);
    ASSERT_TRUE(world.service.start_within(60s).has_value());
    world.open_pages();
    const auto pid = world.service.stored_pid();
    // Baseline for the time slept on the injected clock during the bind.
    const auto slept = world.service.clock.total_slept();

    EXPECT_EQ(world.bind(user(kAccountA)),
              Result<Json>(std::unexpected("The local service did not stop. The account was not changed.")));

    // The 8 s ran on the injected clock.
    EXPECT_GE(world.service.clock.total_slept() - slept, 8s);
    // The stop's failure leaves the old process running and stored, and no account stored.
    EXPECT_EQ(world.service.stored_pid(), pid);
    EXPECT_TRUE(ServiceWorld::process_exists(*pid));
    EXPECT_EQ(world.account(), std::nullopt);
    EXPECT_FALSE(world.service.runtime().switching.load());
    // What came before the stop stays done.
    EXPECT_EQ(world.consent().account, kAccountA);
    // The overlay closed earlier in the switch stays closed.
    EXPECT_FALSE(world.overlay_open());
}

// The first bind runs on another thread and is held at the gate after the stop; a second bind made
// meanwhile is told to wait and must not clear the first one's flag.
TEST(AccountSwitch, ASecondBindWaitsForTheSwitchInProgress) {
    SwitchWorld world("ready.py");
    ASSERT_TRUE(world.service.start().has_value());
    world.open_pages();
    StartGate gate;
    world.gate_starts(gate);

    auto first = world.bind_later(user(kAccountA));
    ASSERT_TRUE(gate.wait_reached());
    EXPECT_EQ(world.bind(user(kAccountB)), Result<Json>(std::unexpected(kWait)));
    EXPECT_TRUE(world.service.runtime().switching.load()) << "the second bind cleared the first one's flag";
    // Opening the gate lets the first bind start its service and finish.
    gate.opened.set_value();

    ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(first.get(), Result<Json>(nullptr));
    EXPECT_EQ(world.account(), kAccountA);
    EXPECT_EQ(world.consent().account, kAccountA);
    EXPECT_FALSE(world.service.runtime().switching.load());
}

TEST(AccountSwitch, AStartThatThrowsStillEndsTheSwitch) {
    SwitchWorld world("ready.py");
    ASSERT_TRUE(world.service.start().has_value());
    world.open_pages();
    // A provider that throws makes the start itself throw.
    world.service.runtime().environment = []() -> platform::Environment {
        throw std::runtime_error("no environment");
    };

    // The exception's message reaches the answer, the flag is cleared and no account is stored.
    auto answer = world.bind(user(kAccountA));
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error(), HasSubstr("no environment"));
    EXPECT_FALSE(world.service.runtime().switching.load());
    EXPECT_EQ(world.account(), std::nullopt);

    // The next bind is not told to wait: it goes on to ask the (stopped) service.
    world.service.runtime().environment = world.plain_environment;
    // kStatusUnknown rather than kWait shows the flag was cleared; the old service is stopped, so
    // no status answer comes.
    EXPECT_EQ(world.bind(user(kAccountB)), Result<Json>(std::unexpected(kStatusUnknown)));
}

// A shutdown runs while the first bind is held at the gate, and the start that follows fails with
// kStartError instead of spawning a service.
TEST(AccountSwitch, AShutdownBetweenTheStopAndTheStartLeavesNoServiceBehind) {
    SwitchWorld world("ready.py");
    ASSERT_TRUE(world.service.start().has_value());
    world.open_pages();
    // Compared with script_pid after the switch: an unchanged value shows that no new script was
    // spawned.
    const int old_pid = world.service.script_pid().value();
    StartGate gate;
    world.gate_starts(gate);

    auto switching = world.bind_later(user(kAccountA));
    ASSERT_TRUE(gate.wait_reached());
    // The old service is stopped and its slot empty: the shutdown finds nothing to stop.
    EXPECT_EQ(world.service.stored_pid(), std::nullopt);
    // Runs while the switch thread is blocked in the provider.
    backend::shutdown(world.service.runtime());
    gate.opened.set_value();

    ASSERT_EQ(switching.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(switching.get(), Result<Json>(std::unexpected(kStartError)));
    EXPECT_EQ(world.service.stored_pid(), std::nullopt);
    EXPECT_EQ(world.service.script_pid(), old_pid) << "a new service was spawned after the shutdown";
    EXPECT_EQ(world.account(), std::nullopt);
    EXPECT_FALSE(world.service.runtime().switching.load());
}

}  // namespace
}  // namespace orlavo::auth

// The command dispatcher: the name table, argument decoding, at-once and task paths, the routed bodies and
// bad input, through the permission check of the headless backend.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backend/support/app_world.hpp"
#include "main/check_origin.hpp"
#include "main/command_routes.hpp"
#include "main/invoke_handler.hpp"
#include "orlavo/config/commands.hpp"
#include "telemetry/telemetry.hpp"

namespace orlavo::main {
namespace {

using framework::InvokeBody;
using framework::Json;
using framework::Result;
using orlavo::testing::AppWorld;
using orlavo::testing::kOverlayPage;
using orlavo::testing::kServicePage;

// The tests search answers and captured error output for this exact text, so finding it anywhere
// outside an admitted local_credential answer counts as a leak.
const std::string kToken(64, 'a');  // AppWorld's token
// The English refusal the origin guard gives. RefusalFollowsALanguageChangeMadeAMomentEarlier
// shows this text changes with the language, so these comparisons hold only while the language is
// English.
const std::string kRefusal = "Unauthorized origin.";

// Wrapped as an error Result so that EXPECT_EQ can compare it directly with what call returns.
Result<Json> refusal() { return std::unexpected(kRefusal); }

// ---- the table ----------------------------------------------------------------------------------------

// The command table as the product defines it: arguments, how each command runs, the scope its body admits
// and what a refused caller gets.
enum class Way { at_once, task, pool };
// One expected entry per command. refused_gets_null marks the commands that answer a caller
// outside their scope with a null success instead of the refusal error.
struct Row {
    std::string_view name;
    std::vector<std::string_view> arguments;
    Way way;
    OriginScope scope;
    bool refused_gets_null;
};
// Short names keep the table's columns narrow; either admits both the main window and the overlay.
constexpr OriginScope kMainOnly = OriginScope::main_window;
constexpr OriginScope kOverlayOnly = OriginScope::overlay;
constexpr OriginScope kEither = OriginScope::either;

// Built once on first use as a function-local static and returned by reference, so every loop
// walks the same vector. Its order does not matter to the table test, which compares sets.
const std::vector<Row>& command_rows() {
    static const std::vector<Row> rows = {
        {"auth_bind", {"userId"}, Way::pool, kMainOnly, false},
        {"auth_clear", {}, Way::task, kMainOnly, false},
        {"auth_read", {}, Way::task, kMainOnly, false},
        {"auth_write", {"value"}, Way::task, kMainOnly, false},
        {"billing_open", {"url"}, Way::task, kMainOnly, false},
        {"clip_cancel", {}, Way::task, kMainOnly, false},
        {"clip_start", {}, Way::task, kMainOnly, false},
        {"clip_stop", {}, Way::task, kMainOnly, false},
        {"legal_open", {"url"}, Way::task, kMainOnly, false},
        {"local_credential", {}, Way::at_once, kEither, false},
        {"oauth_cancel", {}, Way::at_once, kMainOnly, false},
        {"oauth_consumed", {"id"}, Way::at_once, kMainOnly, true},
        {"oauth_open", {"url"}, Way::task, kMainOnly, false},
        {"oauth_pending", {}, Way::at_once, kMainOnly, false},
        {"oauth_redirect_url", {}, Way::at_once, kMainOnly, false},
        {"open_privacy_settings", {"kind"}, Way::task, kMainOnly, false},
        {"overlay_close", {}, Way::task, kEither, true},
        {"overlay_finish", {}, Way::pool, kOverlayOnly, false},
        {"overlay_menu", {"state", "x", "y", "top"}, Way::task, kOverlayOnly, false},
        {"overlay_open_app", {}, Way::at_once, kOverlayOnly, false},
        {"overlay_set_pinned", {"pinned"}, Way::at_once, kOverlayOnly, false},
        {"overlay_set_shape", {"shape"}, Way::at_once, kOverlayOnly, false},
        {"overlay_start_dragging", {}, Way::at_once, kOverlayOnly, false},
        {"permission_status", {"kind"}, Way::pool, kMainOnly, false},
        {"report_screenshot", {}, Way::task, kMainOnly, false},
        {"request_permission", {"kind"}, Way::pool, kMainOnly, false},
        {"startup_ready", {}, Way::at_once, kMainOnly, true},
        {"telemetry_get_consent", {}, Way::at_once, kMainOnly, false},
        {"telemetry_overlay_error", {}, Way::at_once, kOverlayOnly, true},
        {"telemetry_set_consent", {"value"}, Way::at_once, kMainOnly, false},
        {"toggle_overlay", {}, Way::at_once, kMainOnly, true},
        {"ui_language_changed", {"language"}, Way::at_once, kMainOnly, true},
        {"updates_check", {}, Way::task, kMainOnly, false},
        {"updates_download", {}, Way::task, kMainOnly, false},
        {"updates_get", {}, Way::at_once, kMainOnly, false},
        {"updates_restart", {}, Way::pool, kMainOnly, false},
    };
    return rows;
}

// Maps the route's Runs to the test's own enum so that rows and routes can be compared. The
// trailing return is reached only by a value outside the three enumerators.
Way way_of(Runs runs) {
    switch (runs) {
        case Runs::at_once: return Way::at_once;
        case Runs::task: return Way::task;
        case Runs::task_pool: return Way::pool;
    }
    return Way::at_once;
}

// Comparing sets catches a missing or extra name, but a set also collapses duplicates. The size
// check on command_routes follows to catch a route that is defined twice.
TEST(CommandTable, HoldsTheManifestsCommandsWithTheirArgumentsAndWaysOfRunning) {
    std::set<std::string_view> manifest(config::commands.begin(), config::commands.end());
    std::set<std::string_view> defined;
    for (const Row& row : command_rows()) defined.insert(row.name);
    ASSERT_EQ(defined, manifest);
    ASSERT_EQ(command_routes().size(), command_rows().size());
    for (const Row& row : command_rows()) {
        // Names the row in any failure below, since the loop would otherwise report only the
        // assertion's place.
        SCOPED_TRACE(row.name);
        const CommandRoute* route = find_route(row.name);
        ASSERT_NE(route, nullptr);
        std::vector<std::string_view> arguments;
        // Argument names are collected in route order, so a swapped pair fails the comparison just
        // as a wrong name does.
        for (const Argument& argument : route->arguments) arguments.push_back(argument.name);
        EXPECT_EQ(arguments, row.arguments);
        EXPECT_EQ(way_of(route->runs), row.way);
    }
}

// Near misses in case, spacing, punctuation, length and a trailing newline must all miss, which
// shows that lookup neither normalises names nor matches prefixes.
TEST(CommandTable, NameMatchIsByteExact) {
    for (const char* name : {"Local_credential", "LOCAL_CREDENTIAL", "local_credential ", " local_credential",
                             "local_credentia", "local_credentials", "local-credential", "", "auth_rea",
                             "updates_get\n"}) {
        EXPECT_EQ(find_route(name), nullptr) << '"' << name << '"';
    }
    // Seventeen bytes: the sixteen of the name plus an embedded NUL. A lookup that stopped at the
    // NUL, as it would with a C string, would wrongly find the route.
    EXPECT_EQ(find_route(std::string_view("local_credential\0", 17)), nullptr);
    // The positive control: without it, every null above could come from a lookup that never finds
    // anything.
    ASSERT_NE(find_route("local_credential"), nullptr);
}

// ---- argument decoding ------------------------------------------------------------------------------

framework::Invoke call_of(std::string command, InvokeBody body) {
    // Only the command and the body matter to decode_arguments here, so the window and the
    // responder are default-constructed.
    return framework::Invoke{std::move(command), std::move(body), framework::Window(), framework::Responder()};
}

// name becomes the instance suffix through the naming lambda at the end of the instantiation, so
// each name must be unique and a valid test name. expected holds either the decoded values or the
// exact error text.
struct DecodeCase {
    const char* name;
    std::string command;
    InvokeBody body;
    Result<Arguments> expected;
};

class ArgumentDecoding : public ::testing::TestWithParam<DecodeCase> {};

// decode_arguments yields one optional value per route argument, in the route's order, or the
// first error it meets.
TEST_P(ArgumentDecoding, AnyJsonReachesTheBodyButTheMenuPositionMustBeNumbers) {
    const auto& c = GetParam();
    const CommandRoute* route = find_route(c.command);
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(decode_arguments(call_of(c.command, c.body), *route), c.expected);
}

// A state value that is not a number. It shows that the first menu argument passes through
// unchanged whatever its type.
const Json kMenuState = {{"pinned", true}, {"shape", "tira"}};

// Each nullopt stands for an argument that was absent or JSON null.
Result<Arguments> args(std::initializer_list<std::optional<Json>> values) { return Arguments(values); }
Result<Arguments> rejected(std::string error) { return std::unexpected(std::move(error)); }

// Traced: for overlay_menu with x 12 and top -1, the numbers arrive as the doubles 12.0 and -1.0.
// With y "a" and top false, state and x are absent and y is decoded before top, so the error names
// y. Raw bytes fail at the first declared argument, while a command with no arguments gets an
// empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentDecoding,
    ::testing::Values(
        DecodeCase{"MenuWithNumbers", "overlay_menu", Json{{"state", kMenuState}, {"x", 12}, {"y", 3.5}, {"top", -1}},
                   args({kMenuState, Json(12.0), Json(3.5), Json(-1.0)})},
        DecodeCase{"MenuNullAndMissingAreNone", "overlay_menu", Json{{"state", kMenuState}, {"x", nullptr}},
                   args({kMenuState, std::nullopt, std::nullopt, std::nullopt})},
        DecodeCase{"MenuDigitsAsTextRejected", "overlay_menu", Json{{"state", kMenuState}, {"x", "12"}},
                   rejected(framework::invalid_argument_error("overlay_menu", "x", "expected a number, got string"))},
        DecodeCase{"MenuFirstFailureWins", "overlay_menu", Json{{"y", "a"}, {"top", false}},
                   rejected(framework::invalid_argument_error("overlay_menu", "y", "expected a number, got string"))},
        DecodeCase{"MenuTopBooleanRejected", "overlay_menu", Json{{"top", true}},
                   rejected(framework::invalid_argument_error("overlay_menu", "top", "expected a number, got boolean"))},
        DecodeCase{"MenuStateOfAnyType", "overlay_menu", Json{{"state", "not an object"}},
                   args({Json("not an object"), std::nullopt, std::nullopt, std::nullopt})},
        DecodeCase{"MenuRawBytesFailTheFirstArgument", "overlay_menu", InvokeBody::raw({1, 2, 3}),
                   rejected(framework::raw_body_error("overlay_menu", "state"))},
        DecodeCase{"PinnedMissingReachesTheBody", "overlay_set_pinned", Json::object(), args({std::nullopt})},
        DecodeCase{"PinnedOfWrongTypeReachesTheBody", "overlay_set_pinned", Json{{"pinned", "yes"}}, args({Json("yes")})},
        DecodeCase{"PayloadNotAnObjectMeansNoValues", "auth_bind", Json::array({"userId"}), args({std::nullopt})},
        DecodeCase{"MembersAreCaseSensitive", "auth_bind", Json{{"userid", "u"}}, args({std::nullopt})},
        DecodeCase{"RawBytesFailTheOnlyArgument", "auth_write", InvokeBody::raw({}),
                   rejected(framework::raw_body_error("auth_write", "value"))},
        DecodeCase{"RawBytesLeaveArgumentlessCommandsAlone", "local_credential", InvokeBody::raw({0xFF}), args({})}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- through the application ----------------------------------------------------------------------------

class Dispatcher : public ::testing::Test {
protected:
    // Telemetry is loaded into the scratch folder and managed as state before any window opens, so
    // the consent commands find it. The splash window shows a page outside the capability and
    // serves for framework-level refusals.
    Dispatcher() {
        telemetry::LoadOptions options;
        options.environment = platform::Environment{};
        telemetry_ = telemetry::Telemetry::load(folder_.path() / "data", folder_.path() / "backend", "0.3.3", false,
                                                options);
        world_.app().manage(telemetry_);
        world_.open_window("main", kServicePage);
        world_.open_window("overlay", kOverlayPage);
        world_.open_window("splash", "orlavo://localhost/index.html");
    }

    // The body defaults to an empty object, which leaves every argument absent.
    Result<Json> call(const std::string& label, const std::string& command, InvokeBody body = Json::object()) {
        return world_.backend().call(label, command, std::move(body));
    }

    // Declared first, so it is built before telemetry_ is loaded into it and destroyed after both
    // members that use it.
    orlavo::testing::ScratchFolder folder_;
    AppWorld world_;
    std::shared_ptr<telemetry::Telemetry> telemetry_;
};

// Admission follows the page a window shows now, not its label. After show, the overlay showing a
// loopback index page and the main window showing the overlay page are both refused. Raw body
// bytes do not matter because the command has no arguments.
TEST_F(Dispatcher, LocalCredentialAnswersTheTokenToTheMainAndOverlayPagesOnly) {
    EXPECT_EQ(call("main", "local_credential"), Result<Json>(kToken));
    EXPECT_EQ(call("overlay", "local_credential"), Result<Json>(kToken));
    EXPECT_EQ(call("main", "local_credential", InvokeBody::raw({1, 2})), Result<Json>(kToken));

    world_.show("overlay", "http://127.0.0.1:18787/index.html");
    EXPECT_EQ(call("overlay", "local_credential"), refusal());
    world_.show("main", kOverlayPage);
    EXPECT_EQ(call("main", "local_credential"), refusal());
}

TEST_F(Dispatcher, LocalCredentialIsEmptyBeforeTheServiceFirstStarts) {
    {
        // Cleared under token_mutex, the lock that guards the token, to match the state before the
        // service first starts. The answer is then an empty string, not an error.
        std::lock_guard lock(world_.runtime().token_mutex);
        world_.runtime().token.clear();
    }
    EXPECT_EQ(call("main", "local_credential"), Result<Json>(""));
}

// The refusal is localised at the time of the call, so a language set just before is already in
// use.
TEST_F(Dispatcher, RefusalFollowsALanguageChangeMadeAMomentEarlier) {
    world_.set_language("es");
    EXPECT_EQ(call("overlay", "telemetry_get_consent"), Result<Json>(std::unexpected("Origen no autorizado.")));
    world_.set_language("en");
    EXPECT_EQ(call("overlay", "telemetry_get_consent"), refusal());
}

// Flipping usage proves that the write took effect and that anonymousId survives it. The overlay's
// write is refused and, as the next read shows, leaves the stored value alone. A value that is not
// an object is rejected with its own message.
TEST_F(Dispatcher, TelemetryConsentCommandsAreMainOnly) {
    auto consent = call("main", "telemetry_get_consent");
    ASSERT_TRUE(consent.has_value()) << consent.error();
    ASSERT_TRUE(consent->at("usage").is_boolean());
    EXPECT_TRUE(consent->at("anonymousId").is_string());
    bool usage = consent->at("usage").get<bool>();

    auto changed = call("main", "telemetry_set_consent", Json{{"value", {{"usage", !usage}, {"errors", true}}}});
    ASSERT_TRUE(changed.has_value()) << changed.error();
    EXPECT_EQ(changed->at("usage"), !usage);
    EXPECT_EQ(changed->at("anonymousId"), consent->at("anonymousId"));

    EXPECT_EQ(call("overlay", "telemetry_set_consent", Json{{"value", {{"usage", usage}, {"errors", true}}}}), refusal());
    EXPECT_EQ(call("main", "telemetry_get_consent")->at("usage"), !usage);
    EXPECT_EQ(call("main", "telemetry_set_consent", Json{{"value", "usage"}}),
              Result<Json>(std::unexpected("Invalid preferences.")));
}

TEST_F(Dispatcher, ConsentRecordReachesThePageInItsOwnKeyOrder) {
    // call_ordered keeps the key order the body produced. keys returns an empty list for an error
    // or a non-object answer, so any failure shows up as a mismatch.
    auto keys = [](const Result<framework::OrderedJson>& answer) {
        std::vector<std::string> out;
        if (answer && answer->is_object()) {
            for (const auto& [key, value] : answer->items()) out.push_back(key);
        }
        return out;
    };
    const std::vector<std::string> expected{"usage", "errors", "anonymousId"};
    EXPECT_EQ(keys(world_.backend().call_ordered("main", "telemetry_get_consent")), expected);
    EXPECT_EQ(keys(world_.backend().call_ordered("main", "telemetry_set_consent",
                                                 Json{{"value", {{"usage", true}, {"errors", false}}}})),
              expected);
}

// The command is overlay-only, so the main window is refused, yet both callers get the same null
// answer.
TEST_F(Dispatcher, FireAndForgetCommandAnswersNullToARefusedCaller) {
    EXPECT_EQ(call("main", "telemetry_overlay_error"), Result<Json>(nullptr));
    EXPECT_EQ(call("overlay", "telemetry_overlay_error"), Result<Json>(nullptr));
}

// Every routed body answers a caller outside its scope as its row says: first each window calling the
// commands of the other one, then both windows showing the other's page, where nothing is admitted.
TEST_F(Dispatcher, EveryRoutedBodyAnswersARefusedCallerAsItsRowSays) {
    // Arguments that pass the checks some bodies make before the guard.
    const Json arguments = {{"pinned", true},
                            {"shape", "tira"},
                            {"language", "en"},
                            {"url", "https://orlavo.app/terminos/"},
                            {"value", {{"usage", true}, {"errors", true}}}};
    // Each row's flag picks the expected answer, and the same shared arguments go to every
    // command.
    auto expect_refused = [&](const Row& row, const std::string& label) {
        SCOPED_TRACE(std::string(row.name) + " from " + label);
        const Result<Json> expected = row.refused_gets_null ? Result<Json>(nullptr) : refusal();
        EXPECT_EQ(call(label, std::string(row.name), arguments), expected);
    };
    // Routes without a landed body are skipped here; CommandsWhoseBodiesHaveNotLandedAreNotFound
    // covers them. find_route is not null-checked because the table test already requires a route
    // for every row.
    auto routed = [](const Row& row) { return find_route(row.name)->landed(); };

    // Either-scope rows are skipped in this pass, because both windows still show pages that their
    // scope admits.
    for (const Row& row : command_rows()) {
        if (!routed(row)) continue;
        if (row.scope == kMainOnly) expect_refused(row, "overlay");
        if (row.scope == kOverlayOnly) expect_refused(row, "main");
    }
    // Swapping the pages leaves each window on the other's page, so every routed body, the
    // either-scope ones included, must refuse both callers.
    world_.show("main", kOverlayPage);
    world_.show("overlay", kServicePage);
    for (const Row& row : command_rows()) {
        if (!routed(row)) continue;
        expect_refused(row, "main");
        expect_refused(row, "overlay");
    }
}

// A manifest name whose body has not landed is answered as not found, even from the main window.
TEST_F(Dispatcher, CommandsWhoseBodiesHaveNotLandedAreNotFound) {
    for (const auto& route : command_routes()) {
        if (route.landed()) continue;
        std::string name(route.name);
        EXPECT_EQ(call("main", name), Result<Json>(std::unexpected(framework::command_not_found_error(name))));
    }
}

// The name is not in the manifest, so the framework answers permission denied before the
// dispatcher sees the call.
TEST_F(Dispatcher, NamesOutsideTheManifestNeverReachTheDispatcher) {
    auto answer = call("main", "Local_credential");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), framework::permission_denied_error("Local_credential"));
}

// The splash page is outside the capability, so the framework's own error arrives instead of the
// dispatcher's refusal, and that error carries no token.
TEST_F(Dispatcher, PagesOutsideTheCapabilityAreRefusedByTheFrameworkFirst) {
    auto answer = call("splash", "local_credential");
    ASSERT_FALSE(answer.has_value());
    EXPECT_NE(answer.error(), kRefusal);
    EXPECT_EQ(answer.error().find(kToken), std::string::npos);
}

// Bad input of every shape to every command, from every window: every call is answered, none crashes, and
// the token appears nowhere but in an admitted local_credential answer.
TEST_F(Dispatcher, BadInputIsAnsweredAndNeverLeaksTheToken) {
    // One mebibyte, sent both as JSON strings and as raw bytes.
    const std::string huge(1024 * 1024, 'x');
    std::vector<InvokeBody> payloads = {
        Json::object(),
        Json(nullptr),
        Json(42),
        Json("text"),
        Json::array({1, 2, 3}),
        Json{{"value", huge}, {"url", huge}},
        Json{{"value", 1}, {"x", "1"}, {"y", Json::object()}, {"top", Json::array()}, {"pinned", "true"}},
        Json{{"value", {{"usage", "yes"}, {"errors", nullptr}}}, {"language", 7}, {"shape", false}},
        Json{{"value", Json::array({Json::object(), nullptr})}, {"x", 1e308}, {"y", -0.0}, {"top", 12345678901234}},
        InvokeBody::raw({}),
        InvokeBody::raw({0xFF, 0x00, 0xC0}),
        InvokeBody::raw(std::vector<std::uint8_t>(huge.begin(), huge.end())),
    };
    ::testing::internal::CaptureStderr();
    // Every window, every route and every payload: three times the number of routes times twelve
    // calls.
    for (const char* label : {"main", "overlay", "splash"}) {
        for (const auto& route : command_routes()) {
            for (const auto& payload : payloads) {
                std::string name(route.name);
                // wait gives no value if the call was never answered; the inner Result is the
                // answer itself.
                auto answer = world_.backend().invoke(label, name, payload).wait();
                ASSERT_TRUE(answer.has_value()) << name << " from " << label << " was not answered";
                // Only local_credential from the main window or the overlay may carry the token;
                // the framework refuses the splash before any body runs.
                bool admitted_credential = name == "local_credential" && std::string(label) != "splash";
                // Successes are checked through their serialised JSON, failures through the error
                // text.
                std::string text = answer->has_value() ? (*answer)->dump() : answer->error();
                if (!admitted_credential) {
                    EXPECT_EQ(text.find(kToken), std::string::npos) << name;
                }
            }
        }
    }
    // Captured stderr is searched too, so a logged error that carries the token fails the test.
    std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find(kToken), std::string::npos);
}

// ---- the task paths, with a route of the test's own -------------------------------------------------

struct Seen {
    // record_thread writes these on whatever thread runs the body, and the test reads them
    // afterwards, so both sides take the mutex.
    std::mutex mutex;
    std::thread::id thread;
    std::optional<Json> argument;
};
// A global, because a route holds a plain function pointer, which cannot capture test state.
Seen seen;

// Records the thread and the first argument before the origin guard, so a refused call is recorded
// as well. An admitted main-window call answers "done".
Answer record_thread(const framework::Invoke& call, const Arguments& arguments) {
    std::lock_guard lock(seen.mutex);
    seen.thread = std::this_thread::get_id();
    seen.argument = arguments.empty() ? std::nullopt : arguments[0];
    if (auto admitted = check_origin(call.webview, OriginScope::main_window); !admitted) {
        return std::unexpected(admitted.error());
    }
    return Json("done");
}

// A single argument named value, shared by both test routes.
constexpr std::array<Argument, 1> kValueArgument{{{"value"}}};
// Borrows manifest names so that the framework passes the calls on;
// NamesOutsideTheManifestNeverReachTheDispatcher shows it refuses any other name. The runs field
// selects the task path here and the pool path in the next route.
constexpr CommandRoute kTaskRoute{"auth_write", kValueArgument, Runs::task, &record_thread};
constexpr CommandRoute kPoolRoute{"auth_bind", kValueArgument, Runs::task_pool, &record_thread};

// The custom handler notes the loop's thread on each call and claims only the two borrowed names.
// Returning false leaves every other command unhandled.
TEST(DispatchTasks, TaskBodiesRunOffTheLoopAndAnswerLater) {
    std::thread::id loop_thread;
    AppWorld world(std::nullopt, [&](framework::Builder& builder) {
        builder.invoke_handler([&](framework::Invoke& call) {
            loop_thread = std::this_thread::get_id();
            if (call.command == "auth_write") {
                dispatch(call, kTaskRoute);
            } else if (call.command == "auth_bind") {
                dispatch(call, kPoolRoute);
            } else {
                return false;
            }
            return true;
        });
    });
    world.open_window("main", kServicePage);
    world.open_window("overlay", kOverlayPage);

    for (const char* command : {"auth_write", "auth_bind"}) {
        // For both the task and the pool route, the answer must still arrive, and the body must
        // have run on a thread other than the loop's.
        EXPECT_EQ(world.backend().call("main", command, Json{{"value", 5}}), Result<Json>("done")) << command;
        std::lock_guard lock(seen.mutex);
        EXPECT_NE(seen.thread, loop_thread) << command;
        EXPECT_EQ(seen.argument, Json(5));
    }
    // From a task the guard asks the loop for the URL and waits for it.
    EXPECT_EQ(world.backend().call("overlay", "auth_write"), refusal());
    // Decoding fails inside the task, before the body runs.
    auto raw = world.backend().call("main", "auth_bind", InvokeBody::raw({1}));
    EXPECT_EQ(raw, Result<Json>(std::unexpected(framework::raw_body_error("auth_bind", "value"))));
}

}  // namespace
}  // namespace orlavo::main

// The sign-in commands through the real dispatcher: one attempt at a time, the failures of oauth_open, the
// pending outcome kept until the page confirms it by its id, and cancelling.

#include <gtest/gtest.h>

#include <fstream>

#include "oauth/callback_response.hpp"
#include "oauth/support/sign_in_world.hpp"
#include "util/ascii.hpp"
#include "util/uuid.hpp"

namespace orlavo::oauth {
namespace {

using framework::Json;
using framework::Result;
using testing::http_exchange;
using testing::get_request;
using testing::kNonce;
using testing::SignInWorld;

// Builds the failure form of a command result, whose error string is the user-facing text. This
// lets the tests compare whole Result values, message included.
Result<Json> text(const char* message) { return std::unexpected(std::string(message)); }

// Sends a callback carrying the world's fixed nonce and the given code as written, without
// encoding it, and returns the raw response. Callers pass percent-encoded text such as "c%2Fde"
// when they want decoding exercised.
std::string callback_with_code(std::uint16_t port, const std::string& code) {
    return http_exchange(port, get_request(port, "/auth/callback?nonce=" + std::string(kNonce) + "&code=" + code));
}

TEST(SignInCommands, RefusedLinksRegisterNothingInEitherLanguage) {
    SignInWorld world;
    const std::string good = testing::sign_in_link(world.port());
    // A fragment is enough to refuse an otherwise good link, and so are a missing url and a
    // non-string url.
    EXPECT_EQ(world.call("oauth_open", {{"url", good + "#x"}}), text("Invalid sign-in link."));
    EXPECT_EQ(world.call("oauth_open", Json::object()), text("Invalid sign-in link."));
    EXPECT_EQ(world.call("oauth_open", {{"url", 5}}), text("Invalid sign-in link."));
    world.world().app().set_language("es");
    // A link built for a different port is refused, and the text follows the language set on the
    // line before.
    EXPECT_EQ(world.call("oauth_open", {{"url", testing::sign_in_link(world.port() + 1)}}),
              text("Enlace de acceso inválido."));
    // An unreadable cloud configuration refuses even a good link.
    std::ofstream(world.world().shell().backend_dir / "cloud-config.json", std::ios::trunc) << "{";
    EXPECT_EQ(world.call("oauth_open", {{"url", good}}), text("Enlace de acceso inválido."));

    // No refused call used up an attempt id, opened a link or recorded a step reason.
    EXPECT_EQ(world.state().next_attempt_id.load(), 0u);
    EXPECT_TRUE(world.world().opener().links().empty());
    EXPECT_TRUE(world.step_reasons().empty());
}

TEST(SignInCommands, OpensTheParsedLinkAndAnswersASecondOpenWithInProgress) {
    SignInWorld world;
    ASSERT_EQ(world.open(), Result<Json>(nullptr));
    EXPECT_EQ(world.world().opener().links(), std::vector<std::string>{testing::sign_in_link(world.port())});
    {
        // The outcome is planted by hand under pending_mutex, the same lock the test holds when it
        // reads pending later.
        std::lock_guard lock(world.state().pending_mutex);
        world.state().pending = PendingOutcome{{ResultKind::code, "earlier"}, "id-1"};
    }
    // The refused second open still consumed an id, so two opens leave next_attempt_id at 2. It
    // opens no second link and leaves the planted outcome in place, which oauth_pending returns as
    // id plus result.
    EXPECT_EQ(world.open(), text("A sign-in is already in progress."));
    EXPECT_EQ(world.state().next_attempt_id.load(), 2u);
    EXPECT_EQ(world.call("oauth_pending"), Result<Json>(Json{{"id", "id-1"}, {"result", {{"code", "earlier"}}}}));
    EXPECT_EQ(world.world().opener().links().size(), 1u);

    // The first attempt is still the one the server serves.
    EXPECT_EQ(callback_with_code(world.port(), "c1"), callback_response(CallbackAnswer::valid, true));
    // The callback is served by the first attempt's server, and it records exactly one callback.
    ASSERT_TRUE(world.settled());
    EXPECT_EQ(world.callbacks().size(), 1u);
}

// Holding the listener makes binding fail. Each of the two opens ends its attempt with
// bind_failed, and the text changes with the language.
TEST(SignInCommands, ABoundPortEndsTheAttemptWithTheListenerText) {
    SignInWorld world;
    {
        auto holder = platform::TcpListener::listen(world.port());
        ASSERT_TRUE(holder.has_value());
        EXPECT_EQ(world.open(), text("Could not start the sign-in callback. Check the local port."));
        world.world().app().set_language("es");
        EXPECT_EQ(world.open(), text("No se pudo iniciar el retorno del acceso. Comprueba el puerto local."));
    }
    EXPECT_TRUE(world.world().opener().links().empty());
    EXPECT_TRUE(world.callbacks().empty());
    EXPECT_EQ(world.step_reasons(), (std::vector<std::string>{"bind_failed", "bind_failed"}));
    // Nothing was left current: once the port is free a sign-in starts.
    EXPECT_EQ(world.open(), Result<Json>(nullptr));
}

// fail_with makes the opener fail. The open then answers with the browser text, the server stops
// so the port can be bound again, and browser_failed is the only step reason.
TEST(SignInCommands, ABrowserThatDoesNotOpenEndsTheAttemptAndFreesThePort) {
    SignInWorld world;
    world.world().opener().fail_with("no handler");
    EXPECT_EQ(world.open(), text("Could not open sign-in in the browser."));
    ASSERT_TRUE(world.settled());
    EXPECT_TRUE(platform::TcpListener::listen(world.port()).has_value());
    EXPECT_TRUE(world.callbacks().empty());
    EXPECT_EQ(world.step_reasons(), std::vector<std::string>{"browser_failed"});

    // Clearing the failure with nullopt lets the next open succeed, so the failed attempt did not
    // stay current.
    world.world().opener().fail_with(std::nullopt);
    EXPECT_EQ(world.open(), Result<Json>(nullptr));
}

TEST(SignInCommands, TheOutcomeStaysPendingUntilConfirmedByItsId) {
    SignInWorld world;
    ASSERT_EQ(world.open(), Result<Json>(nullptr));
    EXPECT_EQ(world.call("oauth_pending"), Result<Json>(nullptr));
    // The percent-encoded "c%2Fde" is stored decoded as "c/de".
    EXPECT_EQ(callback_with_code(world.port(), "c%2Fde"), callback_response(CallbackAnswer::valid, true));
    ASSERT_TRUE(world.settled());

    auto callbacks = world.callbacks();
    ASSERT_EQ(callbacks.size(), 1u);
    // The id must be a lowercase UUID v4 of 36 characters.
    const std::string id = callbacks[0].value("id", "");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(util::is_uuid_v4(id)) << id;
    EXPECT_EQ(id, util::ascii_lowercase(id));
    // call_ordered keeps key order in the dump, which fixes id before result in the serialized
    // outcome.
    auto ordered = world.world().backend().call_ordered("main", "oauth_pending");
    ASSERT_TRUE(ordered.has_value());
    EXPECT_EQ(ordered->dump(), R"({"id":")" + id + R"(","result":{"code":"c/de"}})");
    EXPECT_EQ(callbacks[0], Json::parse(ordered->dump()));

    // A zero UUID, null, a number and an object wrapping the right id all answer null and clear
    // nothing. The right id sent from the "overlay" window clears nothing either, as the next
    // oauth_pending shows. Only the right id through the default caller clears the outcome.
    for (const Json& other : {Json("00000000-0000-4000-8000-000000000000"), Json(nullptr), Json(7), Json{{"id", id}}}) {
        EXPECT_EQ(world.call("oauth_consumed", {{"id", other}}), Result<Json>(nullptr));
    }
    EXPECT_EQ(world.call("oauth_consumed", {{"id", id}}, "overlay"), Result<Json>(nullptr));
    EXPECT_EQ(world.call("oauth_pending"), Result<Json>(callbacks[0]));
    EXPECT_EQ(world.call("oauth_consumed", {{"id", id}}), Result<Json>(nullptr));
    EXPECT_EQ(world.call("oauth_pending"), Result<Json>(nullptr));
}

TEST(SignInCommands, CancelEndsTheAttemptWithoutAnOutcomeAndIsHarmlessWithoutOne) {
    SignInWorld world;
    // Cancelling with no attempt running answers null just the same.
    EXPECT_EQ(world.call("oauth_cancel"), Result<Json>(nullptr));
    ASSERT_EQ(world.open(), Result<Json>(nullptr));
    EXPECT_EQ(world.call("oauth_cancel"), Result<Json>(nullptr));
    ASSERT_TRUE(world.settled());
    EXPECT_TRUE(platform::TcpListener::listen(world.port()).has_value());
    EXPECT_TRUE(world.callbacks().empty());
    EXPECT_TRUE(world.step_reasons().empty());
    // The redirect URL is still answered after the cancel and is built from the world's port.
    EXPECT_EQ(world.call("oauth_redirect_url"),
              Result<Json>("http://127.0.0.1:" + std::to_string(world.port()) + "/auth/callback"));
}

TEST(SignInCommands, AnOutcomeWithoutAMainWindowIsRecordedButNeitherKeptNorSent) {
    SignInWorld world;
    ASSERT_EQ(world.open(), Result<Json>(nullptr));
    // The test waits until the app no longer has the "main" window. The callback is then still
    // answered and recorded as success, but no pending outcome is kept.
    ASSERT_TRUE(world.world().backend().user_close("main").has_value());
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until(
        [&] { return !world.world().app().app().get_window("main").has_value(); }));
    EXPECT_EQ(callback_with_code(world.port(), "lost"), callback_response(CallbackAnswer::valid, true));
    ASSERT_TRUE(world.settled());
    std::lock_guard lock(world.state().pending_mutex);
    EXPECT_FALSE(world.state().pending.has_value());
    EXPECT_EQ(world.step_reasons(), std::vector<std::string>{"success"});
}

}  // namespace
}  // namespace orlavo::oauth

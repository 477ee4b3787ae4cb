/*
 * Helpers for the sign-in tests: they build links whose redirect names the world's own loopback
 * port, run raw HTTP exchanges against a port, and set up SignInWorld. SignInWorld joins a shared
 * OAuth state, driven by a manual clock, to a LanguageWorld and writes that world's cloud
 * configuration before anything runs. Its call and open methods drive commands through a window
 * label. callbacks, settled and step_reasons read back what the application emitted. The
 * destructor cancels any attempt and waits for the callback servers, so every test ends with no
 * server thread left running.
 */
#include "oauth/support/sign_in_world.hpp"

#include <fstream>

#include "framework/headless/headless_backend.hpp"
#include "util/percent_encoding.hpp"

namespace orlavo::testing {

std::string sign_in_link(std::uint16_t port, const std::string& nonce, const std::string& provider) {
    // The whole target, including its "?nonce=" part, is percent-encoded with the userinfo set, so
    // the redirect_to value decodes back to one URL instead of splitting into further query keys.
    std::string target = "http://127.0.0.1:" + std::to_string(port) + "/auth/callback?nonce=" + nonce;
    return std::string(kCloudBase) + "/auth/v1/authorize?provider=" + provider +
           "&redirect_to=" + util::percent_encode(target, util::EncodeSet::userinfo);
}

std::string http_exchange(std::uint16_t port, const std::string& request) {
    auto stream = platform::TcpStream::connect(port, std::chrono::seconds(10));
    // Failures come back as text rather than as an error, so the caller's assertion prints the
    // reason next to the unexpected answer.
    if (!stream) return "connect failed: " + stream.error().message();
    (void)stream->set_read_timeout(std::chrono::seconds(20));
    if (!request.empty()) (void)stream->send_all(request);
    // Ending the sending side gives the server end-of-input, so it can answer and close, and
    // read_to_end can return; the read is capped at 1 << 20 bytes.
    stream->shutdown_write();
    auto answer = stream->read_to_end(1 << 20);
    return answer ? *answer : "read failed: " + answer.error().message();
}

std::string get_request(std::uint16_t port, const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

SignInWorld::SignInWorld(LanguageWorldOptions options) {
    // The clock is wired in before the state is handed to the application in manage below, so
    // every timing in an attempt follows the manual clock.
    state_->clock = &clock_;
    world_ = std::make_unique<LanguageWorld>(options);
    world_->shell().oauth_port = port_;
    world_->shell().backend_dir = world_->data_dir() / "backend";
    // The directory must exist before the config file is written; otherwise the ofstream fails
    // silently and the world has no cloud base.
    std::filesystem::create_directories(world_->shell().backend_dir);
    std::ofstream(world_->shell().backend_dir / "cloud-config.json")
        << R"({"url": ")" << kCloudBase << R"(", "publishableKey": "pk"})";
    world_->app().app().manage(state_);
}

SignInWorld::~SignInWorld() {
    (void)world_->call("main", "oauth_cancel");
    EXPECT_TRUE(state_->wait_for_servers(std::chrono::seconds(10))) << "a callback server did not end";
}

framework::Result<framework::Json> SignInWorld::call(const std::string& command, framework::Json arguments,
                                                     const std::string& label) {
    return world_->call(label, command, std::move(arguments));
}

framework::Result<framework::Json> SignInWorld::open(const std::string& nonce) {
    return call("oauth_open", {{"url", sign_in_link(port_, nonce)}});
}

std::vector<framework::Json> SignInWorld::callbacks() {
    // Syncing first flushes pending events to the headless backend; without it, events emitted
    // just before the call could be missing. A missing "main" window gives an empty list.
    EXPECT_TRUE(world_->backend().sync().has_value());
    std::vector<framework::Json> out;
    auto main = world_->backend().window("main");
    if (!main) return out;
    for (const auto& event : main->events) {
        if (event.event == "oauth-callback") out.push_back(event.payload);
    }
    return out;
}

bool SignInWorld::settled() {
    // Both checks are needed: the attempt can be cleared while a server thread is still finishing,
    // so settled is true only when the attempt is gone and the servers have ended.
    bool ended = framework::headless::HeadlessBackend::wait_until([this] {
        std::lock_guard lock(state_->attempt_mutex);
        return !state_->attempt.has_value();
    });
    return ended && state_->wait_for_servers(std::chrono::seconds(10));
}

std::vector<std::string> SignInWorld::step_reasons() {
    std::vector<std::string> out;
    for (const auto& event : world_->events().usage_named("oauth_step")) {
        // An event without a "reason" property contributes an empty string, so the list keeps one
        // entry per event.
        out.push_back(event["properties"].value("reason", ""));
    }
    return out;
}

}  // namespace orlavo::testing

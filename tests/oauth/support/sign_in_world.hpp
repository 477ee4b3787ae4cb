#pragma once
// The application with the sign-in state on a manual clock, a loopback port of its own, a cloud
// configuration naming "https://auth.example.com", an opener that records links, and telemetry sent to a
// test server; plus a raw-bytes client for the callback server.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "language/support/language_world.hpp"
#include "oauth/oauth.hpp"
#include "platform/clock.hpp"
#include "platform/loopback_tcp.hpp"
#include "support/unused_port.hpp"

namespace orlavo::testing {

inline constexpr const char* kCloudBase = "https://auth.example.com";
inline constexpr const char* kNonce = "0123456789abcdef0123456789abcdef";

// A sign-in link to the cloud base for `provider`, whose redirect target carries the nonce.
std::string sign_in_link(std::uint16_t port, const std::string& nonce = kNonce, const std::string& provider = "google");

// Sends the bytes on a fresh connection, ends the sending side and reads the whole answer (bounded).
std::string http_exchange(std::uint16_t port, const std::string& request);

// A GET of `target` with the right Host line.
std::string get_request(std::uint16_t port, const std::string& target);

class SignInWorld {
public:
    explicit SignInWorld(LanguageWorldOptions options = {.telemetry = true});
    ~SignInWorld();

    LanguageWorld& world() { return *world_; }
    oauth::OAuth& state() { return *state_; }
    platform::ManualClock& clock() { return clock_; }
    std::uint16_t port() const { return port_; }

    framework::Result<framework::Json> call(const std::string& command,
                                            framework::Json arguments = framework::Json::object(),
                                            const std::string& label = "main");
    framework::Result<framework::Json> open(const std::string& nonce = kNonce);
    // The "oauth-callback" payloads that reached "main", in order.
    std::vector<framework::Json> callbacks();
    // Waits (bounded) until no attempt is current and every server thread has ended.
    bool settled();
    // The "reason" of every "oauth_step" usage event.
    std::vector<std::string> step_reasons();

private:
    platform::ManualClock clock_;
    std::uint16_t port_ = unused_loopback_port();
    std::unique_ptr<LanguageWorld> world_;
    std::shared_ptr<oauth::OAuth> state_ = std::make_shared<oauth::OAuth>();
};

}  // namespace orlavo::testing

#pragma once
// A real HTTPS server on 127.0.0.1 (tests/tools/https_server.py) with its own throw-away certificate
// authority, run as a child process for one test.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/json.hpp"

#include "platform/child_process.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::testing {

class HttpsServer {
public:
    // mode: "200", "404", "stall" or "close". Fails the calling test when the server does not come up.
    explicit HttpsServer(const std::string& mode = "200");
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::uint16_t port() const { return port_; }
    // The PEM file of the server's certificate authority.
    std::filesystem::path ca_file() const { return folder_.path() / "ca.pem"; }
    // "https://127.0.0.1:<port>" followed by path.
    std::string url(const std::string& path = "") const;

    // Every request received so far: {"method", "path", "headers", "body"}.
    std::vector<nlohmann::json> requests() const;
    // Waits until at least `count` requests have arrived or `timeout` has passed; answers what arrived.
    std::vector<nlohmann::json> wait_for_requests(std::size_t count,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    TempFolder folder_;
    std::filesystem::path record_;
    std::optional<platform::ChildProcess> process_;
    std::uint16_t port_ = 0;
};

}  // namespace orlavo::testing

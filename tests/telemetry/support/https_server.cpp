#include "telemetry/support/https_server.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace orlavo::testing {

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

HttpsServer::HttpsServer(const std::string& mode) : record_(folder_.path() / "requests.jsonl") {
    platform::SpawnOptions options;
    // Debian's own interpreter starts much faster than a version manager's shim found first in PATH.
    options.program = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    options.search_path = options.program == "python3";
    options.arguments = {std::string(ORLAVO_SOURCE_DIR) + "/tests/tools/https_server.py", "--dir",
                         folder_.path().string(), "--mode", mode, "--record", record_.string()};
    options.stdin_mode = platform::Stdio::null_device;
    auto spawned = platform::ChildProcess::spawn(options);
    if (!spawned) {
        ADD_FAILURE() << "the test HTTPS server could not start: " << spawned.error().message();
        return;
    }
    process_.emplace(std::move(*spawned));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto port_file = folder_.path() / "port";
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(port_file)) {
            port_ = static_cast<std::uint16_t>(std::stoi(read_text(port_file)));
            return;
        }
        auto exited = process_->try_wait();
        if (exited && *exited) {
            ADD_FAILURE() << "the test HTTPS server ended with code " << (*exited)->code;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the test HTTPS server did not come up within 30 s";
}

HttpsServer::~HttpsServer() {
    if (process_) (void)process_->kill();
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<nlohmann::json> HttpsServer::requests() const {
    std::vector<nlohmann::json> found;
    std::istringstream lines(read_text(record_));
    for (std::string line; std::getline(lines, line);) {
        auto request = nlohmann::json::parse(line, nullptr, false);
        if (!request.is_discarded()) found.push_back(std::move(request));
    }
    return found;
}

std::vector<nlohmann::json> HttpsServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto found = requests();
    while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = requests();
    }
    return found;
}

}  // namespace orlavo::testing

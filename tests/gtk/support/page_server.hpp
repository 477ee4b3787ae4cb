#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the pages a test loads: fixed pages by path, one request per
// connection, and a record of every request's path and Host header.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback_tcp.hpp"

namespace orlavo::gtk_testing {

struct SeenRequest {
    std::string path;
    std::string host;
};

class PageServer {
public:
    explicit PageServer(std::map<std::string, std::string> pages);  // path -> HTML
    ~PageServer();

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
    std::vector<SeenRequest> requests() const;

private:
    void serve();
    void answer(platform::TcpStream& stream);

    std::map<std::string, std::string> pages_;
    platform::TcpListener listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<SeenRequest> requests_;
    std::thread thread_;
};

}  // namespace orlavo::gtk_testing

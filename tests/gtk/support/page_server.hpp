#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the pages a test loads: fixed pages by path, one request per
// connection, and a record of every request's path and Host header. Paths may be answered "204 No Content"
// (a navigation to them never commits), and one path may be held back until the test releases it.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
    explicit PageServer(std::map<std::string, std::string> pages,  // path -> HTML
                        std::set<std::string> no_content = {});
    ~PageServer();

    // The answer to a request for `path` waits until release() (at most 10 s); the server answers nothing
    // else meanwhile.
    void hold(std::string path);
    void release();

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
    std::vector<SeenRequest> requests() const;

private:
    void serve();
    void answer(platform::TcpStream& stream);

    void wait_if_held(const std::string& path);

    std::map<std::string, std::string> pages_;
    std::set<std::string> no_content_;
    platform::TcpListener listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<SeenRequest> requests_;
    std::optional<std::string> held_;
    std::condition_variable released_;
    std::thread thread_;
};

}  // namespace orlavo::gtk_testing

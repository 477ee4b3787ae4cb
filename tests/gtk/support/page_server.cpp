/*
 * Serves fixed HTML pages to tests over loopback HTTP. The constructor binds a free port and then
 * starts one thread that accepts connections, waiting 50 ms per accept. That thread answers each
 * connection in turn: it reads the head, records the path and Host header, waits while the path is
 * held, and then replies. The requests_, held_ and stop_ state is shared with the test thread
 * under one mutex, and released_ wakes a held answer.
 */
#ifdef ORLAVO_HAVE_GTK
#include "gtk/support/page_server.hpp"

#include <array>
#include <chrono>
#include <stdexcept>

namespace orlavo::gtk_testing {

namespace {

// Port 0 lets the system pick a free port; a failure throws, so no PageServer is constructed.
platform::TcpListener bind_any() {
    auto listener = platform::TcpListener::listen(0);
    if (!listener) throw std::runtime_error("cannot listen: " + listener.error().message());
    return std::move(*listener);
}

std::string header_value(const std::string& head, std::string_view name) {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        // The size check leaves room for the ':' that must follow the name, so "Hostname:" does
        // not match "Host".
        if (head.size() - at > name.size() && head.compare(at, name.size(), name) == 0 && head[at + name.size()] == ':') {
            auto start = head.find_first_not_of(' ', at + name.size() + 1);
            auto end = head.find("\r\n", at);
            // Leading spaces are skipped; an empty value gives an empty string, just like a
            // missing header.
            if (start == std::string::npos || start > end) return {};
            return head.substr(start, end - start);
        }
    }
    return {};
}

}  // namespace

// thread_ is declared last, so serve() starts only after every other member, including the port,
// is initialised.
PageServer::PageServer(std::map<std::string, std::string> pages, std::set<std::string> no_content)
    : pages_(std::move(pages)),
      no_content_(std::move(no_content)),
      listener_(bind_any()),
      port_(listener_.port()),
      thread_([this] { serve(); }) {}

PageServer::~PageServer() {
    {
        // stop_ is set under the mutex so that a wait in wait_if_held cannot check its predicate,
        // miss the notify and sleep its full 10 s.
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    released_.notify_all();
    thread_.join();
}

// Only one path is held at a time; a new hold replaces the previous one.
void PageServer::hold(std::string path) {
    std::lock_guard lock(mutex_);
    held_ = std::move(path);
}

void PageServer::release() {
    {
        std::lock_guard lock(mutex_);
        held_.reset();
    }
    released_.notify_all();
}

void PageServer::wait_if_held(const std::string& path) {
    std::unique_lock lock(mutex_);
    // An empty held_ never equals a path, so nothing waits; after 10 s, or once the server is
    // stopping, the answer is sent anyway.
    released_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ != path || stop_.load(); });
}

std::string PageServer::url(std::string_view path, std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<SeenRequest> PageServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void PageServer::serve() {
    while (!stop_.load()) {
        // The 50 ms accept timeout bounds how long the destructor's join waits after stop_ is set.
        auto stream = listener_.accept(std::chrono::milliseconds(50));
        if (!stream) continue;
        answer(*stream);
    }
}

void PageServer::answer(platform::TcpStream& stream) {
    (void)stream.set_read_timeout(std::chrono::seconds(2));
    (void)stream.set_write_timeout(std::chrono::seconds(2));
    std::string head;
    std::array<char, 4096> buffer{};
    // Only the head is read, until a blank line or 64 KiB; a request body is never read, and a
    // closed or failed read drops the connection without an answer.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        auto got = stream.read_some(buffer);
        if (!got || *got == 0) return;
        head.append(buffer.data(), *got);
    }
    // For "GET /a?x=1 HTTP/1.1" the path is "/a?x=1"; without two spaces the connection is dropped
    // unanswered.
    auto first_space = head.find(' ');
    auto second_space = head.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) return;
    std::string path = head.substr(first_space + 1, second_space - first_space - 1);
    {
        std::lock_guard lock(mutex_);
        // Recorded before any hold, so a test can see that a held request has arrived.
        requests_.push_back(SeenRequest{path, header_value(head, "Host")});
    }
    // The query is cut off for lookups: "/a?x=1" is looked up as "/a", while requests() keeps the
    // full path.
    auto query = path.find('?');
    std::string bare = path.substr(0, query);
    wait_if_held(bare);
    // No-content paths take precedence over pages_, and their reply has no body.
    if (no_content_.contains(bare)) {
        (void)stream.send_all("HTTP/1.1 204 No Content\r\nContent-Type: text/html\r\nCache-Control: no-store\r\n"
                              "Connection: close\r\n\r\n");
        return;
    }
    auto page = pages_.find(bare);
    // Unknown paths get 404 with the body "not found"; every reply says no-store and closes the
    // connection.
    std::string status = page != pages_.end() ? "200 OK" : "404 Not Found";
    std::string body = page != pages_.end() ? page->second : "not found";
    std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
    (void)stream.send_all(response);
}

}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK

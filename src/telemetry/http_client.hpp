#pragma once
// The one HTTPS client that every usage and error send shares: https only (redirects too), no signals,
// a whole-request time-out, and a cancellation check polled while a request runs.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlavo::telemetry {

struct HttpClientOptions {
    // Covers connecting, sending and receiving the response.
    std::chrono::milliseconds total_timeout{5000};
    // Tests only: a PEM file of the certificate authorities to trust instead of the system's. Certificate and
    // host-name checks stay on whatever this holds.
    std::string ca_file;
};

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// A download: the final response's status and length are reported before its body, which arrives in
// chunks; either callback stops the transfer by answering false. A callback (or the cancellation check) that
// throws stops it too: the exception never reaches libcurl, and the request fails with callback_failed.
struct HttpGetRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // The largest body accepted: a "Content-Length" above it fails at once, and so does the byte past it.
    std::uint64_t max_bytes = 0;
    // Covers the whole exchange; zero keeps the client's own time-out.
    std::chrono::milliseconds total_timeout{0};
    std::function<bool(long status, std::optional<std::uint64_t> content_length)> on_response;
    std::function<bool(std::span<const std::uint8_t> chunk)> on_body;
};

enum class HttpFailure {
    invalid_request,  // a URL or header that cannot be sent; nothing went out
    transport,        // connection, TLS, redirect or time-out failure: no complete response
    cancelled,        // the caller's cancellation check or one of its callbacks stopped the request
    too_large,        // the body is larger than the request allows
    callback_failed,  // a callback of the caller, or its cancellation check, threw
};

// Why a download has no answer, in words for a user's log as well.
struct HttpError {
    HttpFailure failure = HttpFailure::transport;
    // libcurl's own account of a transport failure ("SSL certificate problem: ..."), or what a callback threw;
    // empty when there is nothing to add.
    std::string detail;
};

// Answers true when the request should stop.
using CancelCheck = std::function<bool()>;

class HttpClient {
public:
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The status code of the response (its body is discarded), or why there is none.
    std::expected<long, HttpFailure> post(const HttpRequest& request, const CancelCheck& cancelled = {}) const;
    // The final response's status once its body has been handed to the request's callbacks, or why not.
    std::expected<long, HttpError> get(const HttpGetRequest& request, const CancelCheck& cancelled = {}) const;

private:
    friend std::expected<std::shared_ptr<HttpClient>, std::string> make_http_client(HttpClientOptions options);
    struct Pool;
    HttpClient(HttpClientOptions options, std::unique_ptr<Pool> pool);
    // The options every request shares: https only (redirects too), time-out, trusted authorities.
    bool configure(void* easy, const std::string& url, void* headers, std::chrono::milliseconds timeout) const;

    HttpClientOptions options_;
    std::unique_ptr<Pool> pool_;
};

// Builds a client; the error names what could not be set up.
std::expected<std::shared_ptr<HttpClient>, std::string> make_http_client(HttpClientOptions options);

// True when a header value may be sent as it is: no control character other than a tab, no DEL.
bool is_valid_header_value(std::string_view value);

}  // namespace orlavo::telemetry

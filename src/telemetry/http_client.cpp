/*
 * Wraps libcurl's easy interface in a client that only speaks HTTPS. post sends a body and
 * discards the reply, and get downloads a body through the caller's callbacks. make_http_client
 * loads the library and builds a share handle whose mutexes let every request of the client reuse
 * connections, TLS sessions and resolved names. Each post or get makes its own easy handle,
 * applies configure's common options and its own callbacks, and runs the transfer on the calling
 * thread. Callbacks record what they see in a per-transfer struct on the stack, and any exception
 * they raise is kept there and becomes callback_failed once the transfer ends.
 */
#include "telemetry/http_client.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <mutex>
#include <string_view>

#include "telemetry/curl_library.hpp"

namespace orlavo::telemetry {

namespace {

// These are the token characters of HTTP field names; any other character, including a space or a
// colon, makes the whole request invalid.
bool is_token_char(char c) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
}

bool is_valid_header_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, is_token_char);
}

// Every call below runs after make_http_client has loaded the library: no client exists without it.
const CurlLibrary& loaded_curl() { return **curl_library(); }

// Lets unique_ptr free easy handles and header lists through the loaded table on every early
// return.
struct EasyDeleter {
    void operator()(CURL* easy) const { loaded_curl().easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { loaded_curl().slist_free_all(list); }
};

// What the header callback learns: whether a final response's header block has been received in full,
// so that a response whose body stalls still counts as an answer.
struct ResponseProgress {
    long status = 0;
    bool headers_complete = false;
};

// Reads the status from each status line, so after a 100 Continue or a redirect the last response
// wins. A blank line after a status of 200 or more marks the final header block complete. It
// consumes the whole line, because answering fewer bytes would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* progress = static_cast<ResponseProgress*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line starts a new header block, so the previous block's completion no
        // longer counts.
        progress->headers_complete = false;
        auto space = line.find(' ');
        progress->status = 0;
        if (space != std::string_view::npos) {
            // Takes at most three digits after the first space: "HTTP/1.1 204 No Content" gives
            // 204 and "HTTP/2 200" gives 200, while a missing or non-digit code leaves 0.
            for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
                if (line[i] < '0' || line[i] > '9') break;
                progress->status = progress->status * 10 + (line[i] - '0');
            }
        }
    } else if ((line == "\r\n" || line == "\n") && progress->status >= 200) {
        progress->headers_complete = true;
    }
    return size * count;
}

// Accepts every byte of a posted request's reply and keeps none.
std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// What every callback of one transfer shares: the caller's cancellation check and the first exception that the
// caller's code threw. No exception may unwind through libcurl's C frames: a callback keeps it here and
// answers what stops the transfer instead.
struct Transfer {
    const CancelCheck* cancelled = nullptr;
    // Only the first exception is kept; later ones are dropped.
    std::exception_ptr thrown;
};

// Runs a callback's work and turns any exception into `stop`, the answer that makes libcurl end
// the transfer. That is 0 bytes for the data callbacks and 1 for progress; before the transfer,
// get passes true.
template <typename Result, typename Body>
Result run_guarded(Transfer& transfer, Result stop, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        if (!transfer.thrown) transfer.thrown = std::current_exception();
        return stop;
    }
}

std::string exception_text(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "an unknown exception";
    }
}

// libcurl polls this while the transfer runs, because configure turns progress reporting on. A
// non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    return run_guarded(*transfer, 1, [transfer] {
        const CancelCheck& cancelled = *transfer->cancelled;
        // An empty CancelCheck never cancels.
        return (cancelled && cancelled()) ? 1 : 0;
    });
}

using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// The request's headers and then `extra` lines, or none when a name or value may not be sent.
std::optional<HeaderList> header_list(const std::vector<std::pair<std::string, std::string>>& headers,
                                      std::initializer_list<std::string_view> extra) {
    HeaderList list;
    // Appending copies the line. On failure libcurl returns null and leaves the old list intact,
    // so the unique_ptr still frees it.
    auto append = [&list](const std::string& line) {
        curl_slist* grown = loaded_curl().slist_append(list.get(), line.c_str());
        if (grown == nullptr) return false;
        (void)list.release();
        // The old head is released rather than freed, because the grown list still contains it.
        list.reset(grown);
        return true;
    };
    for (const auto& [name, value] : headers) {
        // Names must be tokens and values must be free of control bytes, so a CR or LF cannot
        // start another header line.
        if (!is_valid_header_name(name) || !is_valid_header_value(value)) return std::nullopt;
        if (!append(name + ": " + value)) return std::nullopt;
    }
    // Extra lines skip those checks. post passes "Expect:", which stops libcurl from adding its
    // own Expect header.
    for (auto line : extra) {
        if (!append(std::string(line))) return std::nullopt;
    }
    return list;
}

// What a download has seen so far: the current response's status and length, whether the final response has
// been reported to the caller, and how many body bytes arrived.
struct Download : Transfer {
    const HttpGetRequest* request = nullptr;
    long status = 0;
    std::optional<std::uint64_t> length;
    bool headers_complete = false;
    // Set by the first report, so the final response reaches on_response once. That may be at the
    // end of its headers, at its first body chunk or after a completed transfer, whichever comes
    // first.
    bool reported = false;
    bool stopped = false;
    // too_large and stopped tell get which failure to report after libcurl returns the aborted
    // transfer.
    bool too_large = false;
    // Never exceeds request->max_bytes, which keeps the subtraction in take_download_body from
    // wrapping.
    std::uint64_t received = 0;

    // Answers false when the transfer must stop; every later call answers true at once.
    bool report() {
        if (reported) return true;
        reported = true;
        // A 2xx response announcing more than max_bytes fails before any body arrives: max_bytes
        // 1000 with Content-Length 4096 sets too_large. Other statuses go to on_response whatever
        // their length.
        if (status >= 200 && status < 300 && length && *length > request->max_bytes) {
            too_large = true;
            return false;
        }
        if (request->on_response && !request->on_response(status, length)) {
            stopped = true;
            return false;
        }
        return true;
    }
};

// Parses a "Content-Length" header line, ignoring case: "content-LENGTH: 42\r\n" gives 42.
std::optional<std::uint64_t> content_length(std::string_view line) {
    constexpr std::string_view kName = "content-length:";
    if (line.size() < kName.size()) return std::nullopt;
    for (std::size_t i = 0; i < kName.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i]) return std::nullopt;
    }
    line.remove_prefix(kName.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    // A blank value, a sign, trailing text such as "42abc", or a number beyond 64 bits gives no
    // length.
    if (error != std::errc() || end != line.data() + line.size() || line.empty()) return std::nullopt;
    return value;
}

// Reads the status as on_header does, but also resets the length for each new response and reports
// the final response at the end of its headers.
std::size_t take_download_header(Download* download, char* data, std::size_t size, std::size_t count) {
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        ResponseProgress progress;
        on_header(data, size, count, &progress);
        download->status = progress.status;
        // A redirect's Content-Length must not carry over to the response it leads to.
        download->length.reset();
        download->headers_complete = false;
    } else if (line == "\r\n" || line == "\n") {
        download->headers_complete = true;
        // A redirect's own headers are followed, not reported; a final response is checked before its body.
        bool redirect = download->status >= 300 && download->status < 400;
        // Statuses below 200 are interim responses and, like redirects, are skipped; answering 0
        // aborts the transfer.
        if (download->status >= 200 && !redirect && !download->report()) return 0;
    } else if (auto length = content_length(line)) {
        download->length = length;
    }
    return size * count;
}

// Each chunk first makes sure the response was reported, then counts its bytes against the limit
// before handing them on.
std::size_t take_download_body(Download* download, char* data, std::size_t size, std::size_t count) {
    std::size_t bytes = size * count;
    if (!download->report()) return 0;
    // Written as a subtraction so the sum cannot overflow: with max_bytes 10 and 8 bytes received,
    // a 3-byte chunk exceeds the remaining 2 and sets too_large.
    if (bytes > download->request->max_bytes - download->received) {
        download->too_large = true;
        return 0;
    }
    download->received += bytes;
    if (download->request->on_body &&
        !download->request->on_body(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes))) {
        download->stopped = true;
        return 0;
    }
    return bytes;
}

// Both data callbacks answer 0 on an exception, which libcurl treats as a write error, so the
// transfer ends.
std::size_t on_download_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* download = static_cast<Download*>(user);
    return run_guarded(*download, std::size_t{0}, [&] { return take_download_header(download, data, size, count); });
}

std::size_t on_download_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* download = static_cast<Download*>(user);
    return run_guarded(*download, std::size_t{0}, [&] { return take_download_body(download, data, size, count); });
}

// libcurl's own words for a failed transfer: the error buffer's, else its text for the code.
std::string curl_error_text(const char* buffer, CURLcode result) {
    // libcurl fills the buffer only when it has something to say. Trailing line breaks and spaces
    // are cut so the text reads as one line.
    std::string_view text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    if (text.empty()) text = loaded_curl().easy_strerror(result);
    return std::string(text);
}

}  // namespace

bool is_valid_header_value(std::string_view value) {
    return std::ranges::none_of(value, [](char c) {
        auto byte = static_cast<unsigned char>(c);
        // Tab is the one control byte allowed; any other byte below 0x20, and DEL, makes the value
        // unsendable, while bytes of 0x80 and above pass.
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

// The connection cache, TLS sessions and resolved names shared by every request of one client.
struct HttpClient::Pool {
    CURLSH* share = nullptr;
    // One mutex per libcurl lock kind, indexed by the value libcurl passes to lock and unlock.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    ~Pool() {
        if (share != nullptr) loaded_curl().share_cleanup(share);
    }

    // libcurl passes only its own lock kinds, all below CURL_LOCK_DATA_LAST; a lock that fails ends the process
    // here (noexcept) rather than unwinding through libcurl.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
        static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) noexcept {
        static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

HttpClient::HttpClient(HttpClientOptions options, std::unique_ptr<Pool> pool)
    : options_(std::move(options)), pool_(std::move(pool)) {}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> make_http_client(HttpClientOptions options) {
    // A failed load is reported in the loader's own words, and the same failure comes back on
    // every later call.
    if (auto library = curl_library(); !library) return std::unexpected(library.error());
    const CurlLibrary& curl = loaded_curl();

    auto pool = std::make_unique<HttpClient::Pool>();
    pool->share = curl.share_init();
    if (pool->share == nullptr) return std::unexpected(std::string("libcurl share initialisation failed"));
    // The Pool's address is registered with the share before the Pool moves into the client.
    // Moving the unique_ptr leaves the object where it is, so the address stays valid. Every
    // option must succeed or no client is made.
    bool shared = curl.share_setopt(pool->share, CURLSHOPT_LOCKFUNC, &HttpClient::Pool::lock) == CURLSHE_OK &&
                  curl.share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, &HttpClient::Pool::unlock) == CURLSHE_OK &&
                  curl.share_setopt(pool->share, CURLSHOPT_USERDATA, pool.get()) == CURLSHE_OK &&
                  curl.share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
                  curl.share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                  curl.share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!shared) return std::unexpected(std::string("libcurl share set-up failed"));
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(pool)));
}

// Every option must be accepted or the request is refused. Redirects stay on https and stop after
// 10, and NOSIGNAL keeps time-outs from raising signals. NOPROGRESS 0 makes libcurl call the
// progress callback that polls for cancellation, and an empty ca_file keeps libcurl's default
// trust store.
bool HttpClient::configure(void* easy, const std::string& url, void* headers, std::chrono::milliseconds timeout) const {
    const CurlLibrary& curl = loaded_curl();
    auto* handle = static_cast<CURL*>(easy);
    return curl.easy_setopt(handle, CURLOPT_SHARE, pool_->share) == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(headers)) == CURLE_OK &&
           curl.easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           (options_.ca_file.empty() || curl.easy_setopt(handle, CURLOPT_CAINFO, options_.ca_file.c_str()) == CURLE_OK);
}

std::expected<long, HttpFailure> HttpClient::post(const HttpRequest& request, const CancelCheck& cancelled) const {
    const CurlLibrary& curl = loaded_curl();
    // Checked here as well as through the protocol options, so a plain http URL fails as
    // invalid_request with nothing sent.
    if (!request.url.starts_with("https://")) return std::unexpected(HttpFailure::invalid_request);
    auto headers = header_list(request.headers, {"Expect:"});
    if (!headers) return std::unexpected(HttpFailure::invalid_request);

    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    if (!easy) return std::unexpected(HttpFailure::transport);
    CURL* handle = easy.get();
    // progress and transfer live on this frame and are handed to libcurl by address, so they must
    // outlive easy_perform.
    ResponseProgress progress;
    Transfer transfer{&cancelled, nullptr};
    // POSTFIELDS makes libcurl read request.body in place, so the body must stay unchanged until
    // easy_perform returns.
    bool configured =
        configure(handle, request.url, headers->get(), options_.total_timeout) &&
        curl.easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
        curl.easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK &&
        curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) ==
            CURLE_OK &&
        curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
        curl.easy_setopt(handle, CURLOPT_HEADERDATA, &progress) == CURLE_OK &&
        curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard_body) == CURLE_OK &&
        curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK &&
        curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    if (!configured) return std::unexpected(HttpFailure::invalid_request);

    // A request that is already cancelled is refused before any connection is made.
    if (cancelled && cancelled()) return std::unexpected(HttpFailure::cancelled);
    CURLcode result = curl.easy_perform(handle);
    // A callback that threw wins over whatever result libcurl reports.
    if (transfer.thrown) return std::unexpected(HttpFailure::callback_failed);
    if (result == CURLE_OK) {
        long status = 0;
        // The code of the last response, after any redirects.
        curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(HttpFailure::cancelled);
    // A transfer that failed after a complete final header block, for example one whose body timed
    // out, still returns its status.
    if (progress.headers_complete) return progress.status;
    // What remains is a URL libcurl cannot parse or, failing that, a transport failure.
    if (result == CURLE_URL_MALFORMAT) return std::unexpected(HttpFailure::invalid_request);
    return std::unexpected(HttpFailure::transport);
}

}  // namespace orlavo::telemetry

namespace orlavo::telemetry {

std::expected<long, HttpError> HttpClient::get(const HttpGetRequest& request, const CancelCheck& cancelled) const {
    // Builds the HttpError, with an optional detail for a user's log.
    auto fail = [](HttpFailure failure, std::string detail = {}) {
        return std::unexpected(HttpError{failure, std::move(detail)});
    };
    const CurlLibrary& curl = loaded_curl();
    if (!request.url.starts_with("https://")) return fail(HttpFailure::invalid_request);
    auto headers = header_list(request.headers, {});
    if (!headers) return fail(HttpFailure::invalid_request);
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    if (!easy) return fail(HttpFailure::transport);
    CURL* handle = easy.get();
    // download lives on this frame and is handed to libcurl by address for the header, body and
    // progress callbacks. It is also the Transfer that keeps their exceptions.
    Download download;
    download.cancelled = &cancelled;
    download.request = &request;
    // Zeroed so that an untouched buffer reads as empty and curl_error_text falls back to
    // libcurl's text for the code.
    char error_buffer[CURL_ERROR_SIZE] = {};
    // A request time-out of zero or less keeps the client's own.
    auto timeout = request.total_timeout.count() > 0 ? request.total_timeout : options_.total_timeout;
    // The progress data is passed as a Transfer pointer because on_progress casts its argument to
    // Transfer.
    bool configured = configure(handle, request.url, headers->get(), timeout) &&
                      curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK &&
                      curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
                      curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_download_header) == CURLE_OK &&
                      curl.easy_setopt(handle, CURLOPT_HEADERDATA, &download) == CURLE_OK &&
                      curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_download_body) == CURLE_OK &&
                      curl.easy_setopt(handle, CURLOPT_WRITEDATA, &download) == CURLE_OK &&
                      curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK &&
                      curl.easy_setopt(handle, CURLOPT_XFERINFODATA, static_cast<Transfer*>(&download)) == CURLE_OK;
    if (!configured) return fail(HttpFailure::invalid_request);

    // The check runs once before the transfer. If it throws, run_guarded answers true and the
    // exception surfaces below as callback_failed.
    bool stop_first = cancelled && run_guarded(download, true, [&cancelled] { return cancelled(); });
    CURLcode result = stop_first ? CURLE_ABORTED_BY_CALLBACK : curl.easy_perform(handle);
    // An empty body never reaches the body callback: a complete response is reported here.
    if (result == CURLE_OK) run_guarded(download, false, [&download] { return download.report(); });
    // Failures are checked in this order: a thrown callback, an oversized body, a stop by a
    // callback or by cancellation, then libcurl's own errors with its error text.
    if (download.thrown) return fail(HttpFailure::callback_failed, exception_text(download.thrown));
    if (download.too_large) return fail(HttpFailure::too_large);
    if (download.stopped || result == CURLE_ABORTED_BY_CALLBACK) return fail(HttpFailure::cancelled);
    if (result == CURLE_URL_MALFORMAT) return fail(HttpFailure::invalid_request, curl_error_text(error_buffer, result));
    if (result != CURLE_OK) return fail(HttpFailure::transport, curl_error_text(error_buffer, result));
    // The status of the final response, already reported to on_response.
    return download.status;
}

}  // namespace orlavo::telemetry

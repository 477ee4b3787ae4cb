// The control-API exchange's round trip (connect, request, answer, close) against a loopback server that
// answers like the speech service's GET /api/status, beside libcurl's on the same server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <thread>

#include "backend/http_request.hpp"
#include "platform/loopback_tcp.hpp"

namespace {

using namespace orlavo;
using namespace std::chrono_literals;

// The same 64-character token is given to both clients, so both send requests of the same size.
const std::string kToken(64, 'c');
// The status body; the answer's Content-Length is computed from its size.
const std::string kBody = R"({"active":false,"instance":"4b0c5b2e-8a55-4d1b-9a43-0d7c6c1f2e10","started_at":null})";

// Answers every connection with the status answer and closes, one connection at a time.
class StatusServer {
public:
    // Port 0 lets the system pick a free port, which port() reads back, and value() assumes that
    // listening succeeded; the thread is started last because serve reads answer_.
    StatusServer() : listener_(platform::TcpListener::listen(0).value()) {
        answer_ = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n" + kBody;
        thread_ = std::thread([this] { serve(); });
    }
    // Setting stop_ ends serve's loop within one 50 ms accept timeout, so join returns soon after.
    ~StatusServer() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return listener_.port(); }

private:
    // Reads until the blank line that ends the headers, or until a read fails, returns zero or
    // times out after 1 s, then sends the fixed answer whatever was asked and closes, so each
    // connection carries exactly one exchange.
    void serve() {
        std::array<char, 4096> buffer{};
        while (!stop_) {
            auto stream = listener_.accept(50ms);
            // A timed-out accept yields nothing, and the loop goes back to recheck stop_.
            if (!stream) continue;
            (void)stream->set_read_timeout(1s);
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto got = stream->read_some(std::span<char>(buffer));
                // Zero bytes means the peer closed; leaving the loop then still sends the answer.
                if (!got || *got == 0) break;
                request.append(buffer.data(), *got);
            }
            (void)stream->send_all(answer_);
            // With Connection: close, closing the socket is what ends the exchange for the client.
            stream->close();
        }
    }

    platform::TcpListener listener_;
    std::string answer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

void ControlExchange(benchmark::State& state) {
    StatusServer server;
    for (auto _ : state) {
        // Each call opens a new connection and has a 1 s bound; any failure or a status other than
        // 200 marks the run as skipped.
        auto response = backend::http_request(server.port(), kToken, "GET", "/api/status", std::nullopt, 1s);
        if (!response || response->status != 200) state.SkipWithError("no answer");
        benchmark::DoNotOptimize(response);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(ControlExchange)->UseRealTime();

// libcurl write callback: appends size*count bytes to the std::string given as WRITEDATA and
// returns that count, because returning less makes libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same exchange through libcurl: one easy handle reused, the same headers, the body parsed the same way.
void CurlExchange(benchmark::State& state) {
    StatusServer server;
    // The global init has to come before curl_easy_init.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/status";
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-OV-Token: " + kToken).c_str());
    // Matches the server's Connection: close, so curl reconnects on each perform just as the other
    // client does.
    headers = curl_slist_append(headers, "Connection: close");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // NOSIGNAL stops libcurl from using signals for its timeouts, which matters because the server
    // thread shares the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 1000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    for (auto _ : state) {
        // Cleared on each iteration because collect only appends.
        body.clear();
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // With no callback and exceptions turned off, invalid JSON gives a discarded value instead
        // of a throw.
        auto parsed = nlohmann::json::parse(body, nullptr, false);
        if (status != 200 || parsed.is_discarded()) state.SkipWithError("bad answer");
        benchmark::DoNotOptimize(parsed);
    }
    // The header list and the handle stay in use until the loop ends and are freed only after it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(CurlExchange)->UseRealTime();

}  // namespace

// Makes an HTTPS client once and tells by its exit code what happened, for the tests that start it with a
// library path under which libcurl is broken or lacks its functions.
//
//     telemetry_curl_child
//
// Exit code: 0 when no client is made and the error says libcurl cannot be used, 3 when a client is made,
// 4 for any other error.

#include <cstdio>
#include <string_view>

#include "telemetry/http_client.hpp"

int main() {
    auto client = orlavo::telemetry::make_http_client({});
    if (client) return 3;
    std::fprintf(stderr, "%s\n", client.error().c_str());
    return std::string_view(client.error()).starts_with("libcurl cannot be used") ? 0 : 4;
}

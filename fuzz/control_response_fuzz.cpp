// The control API's answer as it arrives from the service's port.

#include "backend/http_request.hpp"
#include "framework/page/message_limits.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = orlavo::fuzz::bytes_text(data, size);
    const auto response = orlavo::backend::parse_control_response(bytes);
    if (response) {
        // A head ends before the body: an answer without its blank line is no answer.
        const auto split = bytes.find("\r\n\r\n");
        ORLAVO_FUZZ_REQUIRE(split != std::string_view::npos);
        // A body nested deeper than the bound is never built. Writing one out recurses once per level, so only
        // a body within the bound is written.
        if (orlavo::framework::page::nested_deeper_than(bytes.substr(split + 4), orlavo::backend::kMaxResponseDepth)) {
            ORLAVO_FUZZ_REQUIRE(response->body.is_null());
        } else {
            (void)response->body.dump();
        }
    }
    return 0;
}

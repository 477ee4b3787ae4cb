// The control API's answer as it arrives from the service's port.

#include "backend/http_request.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = orlavo::fuzz::bytes_text(data, size);
    const auto response = orlavo::backend::parse_control_response(bytes);
    if (response) {
        // A head ends before the body: an answer without its blank line is no answer.
        ORLAVO_FUZZ_REQUIRE(bytes.find("\r\n\r\n") != std::string_view::npos);
        (void)response->body.dump();
    }
    return 0;
}

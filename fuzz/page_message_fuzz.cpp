// A command message that a page posts through the bridge. A call that reads names its command and carries
// either JSON arguments or decoded bytes; a refused one carries neither.

#include "framework/page/page_call.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto call = orlavo::framework::page::read_call(orlavo::fuzz::bytes_text(data, size));
    if (!call) {
        ORLAVO_FUZZ_REQUIRE(!call.error().empty());
        return 0;
    }
    if (call->message.refusal) {
        ORLAVO_FUZZ_REQUIRE(!call->message.refusal->empty());
        return 0;
    }
    if (call->message.bytes) {
        ORLAVO_FUZZ_REQUIRE(call->body.is_raw());
    } else {
        ORLAVO_FUZZ_REQUIRE(!call->body.is_raw());
        // The arguments reach the command handlers, which copy and serialise them.
        (void)call->body.json()->dump();
    }
    return 0;
}

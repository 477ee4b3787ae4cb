// A command message that a page posts through the bridge. A call that reads names its command and carries
// either JSON arguments or decoded bytes; a refused one carries neither. A call written back as a message
// (the bytes Base64-encoded anew) reads as the same call.

#include <variant>

#include "framework/page/page_call.hpp"
#include "fuzz_check.hpp"
#include "util/base64.hpp"

namespace {

void check_page_call_round_trip(const orlavo::framework::page::PageCall& call) {
    nlohmann::json envelope{{"cmd", call.message.command}, {"ok", call.message.ok}, {"err", call.message.err}};
    if (call.body.is_raw()) {
        envelope["bytes"] = orlavo::util::base64_encode(std::get<std::vector<std::uint8_t>>(call.body.value));
    } else {
        envelope["args"] = *call.body.json();
    }
    const auto again = orlavo::framework::page::read_call(envelope.dump());
    ORLAVO_FUZZ_REQUIRE(again.has_value());
    if (again->message.refusal) return;  // the written form may be larger than the limit that the original met
    ORLAVO_FUZZ_REQUIRE(again->message.command == call.message.command);
    ORLAVO_FUZZ_REQUIRE(again->message.ok == call.message.ok && again->message.err == call.message.err);
    ORLAVO_FUZZ_REQUIRE(again->body.value == call.body.value);
}

}  // namespace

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
    ORLAVO_FUZZ_REQUIRE(call->body.is_raw() == call->message.bytes.has_value());
    check_page_call_round_trip(*call);
    return 0;
}

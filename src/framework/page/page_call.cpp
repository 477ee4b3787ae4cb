/*
 * Turns a page's command text into a PageCall: parse_message checks the envelope, then either a
 * Base64 byte payload becomes a raw body or the JSON arguments are moved into the body.
 * callback_answer sends a result to the `ok` callback id and an error text to the `err` one.
 */
#include "framework/page/page_call.hpp"

#include "util/base64.hpp"

namespace orlavo::framework::page {

Result<PageCall> read_call(std::string_view text) {
    auto message = parse_message(text);
    if (!message) return std::unexpected(message.error());
    PageCall call{std::move(*message), InvokeBody()};
    // A refusal is returned with the default-constructed body, so no payload is decoded for it.
    if (call.message.refusal) return call;
    if (call.message.bytes) {
        auto bytes = util::base64_decode(*call.message.bytes);
        if (!bytes) return std::unexpected(std::string("page message bytes are not Base64"));
        call.body = InvokeBody::raw(std::move(*bytes));
    } else {
        call.body = InvokeBody(std::move(call.message.args));
    }
    return call;
}

CallbackAnswer callback_answer(std::uint64_t ok, std::uint64_t err, Result<OrderedJson> result) {
    if (result) return CallbackAnswer{ok, std::move(*result)};
    return CallbackAnswer{err, OrderedJson(result.error())};
}

}  // namespace orlavo::framework::page

#pragma once
// A command message from a page, read into what the framework dispatches. Every backend reads what its
// pages post through this one function.

#include <cstdint>
#include <string_view>

#include "framework/backend.hpp"
#include "framework/page/ipc_script.hpp"

namespace orlavo::framework::page {

struct PageCall {
    PageMessage message;
    InvokeBody body;  // empty when message.refusal is set
};

// Reads one command message (parse_message) and decodes its byte payload. An error text when the message
// must be dropped unanswered.
Result<PageCall> read_call(std::string_view text);

// Whom a call's answer goes to: the `ok` callback with the result, else the `err` callback with the error.
struct CallbackAnswer {
    std::uint64_t callback = 0;
    OrderedJson value;
};
CallbackAnswer callback_answer(std::uint64_t ok, std::uint64_t err, Result<OrderedJson> result);

}  // namespace orlavo::framework::page

#pragma once
// The application's 36 commands: their arguments, how they run, and the body once its module provides one.
// Each body runs the origin guard itself, with the scope it admits, and answers a refused caller in its own
// way (null for the fire-and-forget commands): some must check their arguments before the guard.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/invoke.hpp"

namespace orlavo::main {

enum class Runs : std::uint8_t {
    at_once,    // within the dispatcher's call, on the event-loop thread
    task,       // a task of the async runtime's worker pool
    task_pool,  // a task on the async runtime's blocking pool (the slow bodies)
};

enum class ArgumentKind : std::uint8_t {
    any,     // any JSON value, handed to the body as it came
    number,  // a JSON number, handed over as a 64-bit float; any other value rejects the call
};

struct Argument {
    std::string_view name;
    ArgumentKind kind = ArgumentKind::any;
};

// The decoded arguments in the order of the route's list; none for a missing member or JSON null.
using Arguments = std::vector<std::optional<framework::Json>>;

// Ordered, so that an answer with a fixed member order reaches the page in that order; a plain JSON value
// converts to it with its members sorted.
using Answer = framework::Result<framework::OrderedJson>;
// A command's body: it runs the origin guard first, then acts.
using CommandBody = Answer (*)(const framework::Invoke& call, const Arguments& arguments);
// The same for a body that answers through the call's responder itself, at once or later from a thread of
// its module (the session commands, whose key may come from the key holder's own thread).
using ReplyingBody = void (*)(const framework::Invoke& call, const Arguments& arguments);

struct CommandRoute {
    std::string_view name;
    std::span<const Argument> arguments;
    Runs runs = Runs::at_once;
    // Null while the module that owns the body has not landed: the dispatcher then leaves the call to the
    // framework's not-found error.
    CommandBody body = nullptr;
    ReplyingBody replying_body = nullptr;  // in place of `body`

    bool landed() const { return body != nullptr || replying_body != nullptr; }
};

// All 36 routes, ordered by name.
std::span<const CommandRoute> command_routes();

// The route whose name equals `name` byte for byte, or null.
const CommandRoute* find_route(std::string_view name);

// Looks every argument up by its member name, in the route's order; the first failure is the framework's
// error naming the member and the command (a raw byte payload fails the first argument).
framework::Result<Arguments> decode_arguments(const framework::Invoke& call, const CommandRoute& route);


}  // namespace orlavo::main

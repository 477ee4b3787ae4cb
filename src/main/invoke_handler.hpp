#pragma once
// The command dispatcher installed in the application builder.

#include "framework/invoke.hpp"
#include "main/command_routes.hpp"

namespace orlavo::main {

// True when the name is one of the routed commands: the call is then answered now (at-once commands) or
// by a task of the async runtime. False for any other name, and for a command whose body has not landed
// yet; the framework then answers with its not-found error.
bool invoke_handler(framework::Invoke& call);

// Runs the route's body for the call as the route says: at once (decode, run, answer), or by moving the
// call into a task of the worker pool or the blocking pool, which decodes, runs and answers there. The
// task is not kept, waited for or cancelled. The route must have a body and outlive the task.
void dispatch(framework::Invoke& call, const CommandRoute& route);

}  // namespace orlavo::main

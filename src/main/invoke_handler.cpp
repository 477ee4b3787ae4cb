/*
 * Finds the command route for an invoke and runs it. invoke_handler refuses unknown or unlanded
 * names, dispatch picks the thread, and run_route decodes the arguments, runs the body and answers
 * through the call's responder. A route with a replying body answers for itself; otherwise the
 * body's value is resolved and its error rejected.
 */
#include "main/invoke_handler.hpp"

#include <memory>

#include "framework/app.hpp"
#include "main/command_routes.hpp"

namespace orlavo::main {

namespace {

void run_route(const CommandRoute& route, const framework::Invoke& call) {
    auto arguments = decode_arguments(call, route);
    if (!arguments) {
        call.responder.reject(arguments.error());
        return;
    }
    if (route.replying_body != nullptr) {
        route.replying_body(call, *arguments);
        return;
    }
    auto answer = route.body(call, *arguments);
    if (answer) {
        call.responder.resolve_ordered(std::move(*answer));
    } else {
        call.responder.reject(std::move(answer.error()));
    }
}

}  // namespace

bool invoke_handler(framework::Invoke& call) {
    const CommandRoute* route = find_route(call.command);
    if (route == nullptr || !route->landed()) return false;
    dispatch(call, *route);
    return true;
}

void dispatch(framework::Invoke& call, const CommandRoute& route) {
    if (route.runs == Runs::at_once) {
        run_route(route, call);
        return;
    }
    auto app = call.webview.app();
    // The call moves into shared ownership so the copyable std::function can carry it to the
    // runtime's thread; `call` is left moved-from afterwards.
    auto moved = std::make_shared<framework::Invoke>(std::move(call));
    std::function<void()> task = [&route, moved] { run_route(route, *moved); };
    if (route.runs == Runs::task_pool) {
        app.async_runtime().spawn_blocking(std::move(task));
    } else {
        app.async_runtime().spawn(std::move(task));
    }
}

}  // namespace orlavo::main

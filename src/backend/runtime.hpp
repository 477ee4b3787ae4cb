#pragma once
// The local speech service's runtime state, registered empty at launch and shared by the modules that start,
// watch, stop and switch the service, and by the commands.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/child_process.hpp"
#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/pipe.hpp"

namespace orlavo::backend {

// The running speech service. The child's output pipe belongs to the output reader and its error
// stream is not piped; the write end of its standard input is kept here for the service's whole life,
// because closing it is the service's signal to stop. Dropping this closes the handles and does not
// stop the process.
struct ServiceProcess {
    explicit ServiceProcess(platform::ChildProcess child_in, std::optional<platform::PipeWriter> stdin_in = {})
        : child(std::move(child_in)), stdin_pipe(std::move(stdin_in)) {}

    platform::ChildProcess child;
    // Named so rather than `stdin`, which the C library may define as a macro.
    std::optional<platform::PipeWriter> stdin_pipe;
};

// The starts of a child (the speech service or the development server) that have passed their check of
// Runtime.stopping and not yet stored or killed their child. The shutdown waits for them, so that a start it
// overtook has killed its child before the application ends.
class StartsInFlight {
public:
    // Counts one start until it goes.
    class Mark {
    public:
        explicit Mark(StartsInFlight& starts);
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;
        ~Mark();

    private:
        StartsInFlight& starts_;
    };

    // Waits (real time) until no start is under way; false when one still is after `timeout`.
    bool wait_until_none(std::chrono::nanoseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t count_ = 0;
};

// Each field sits behind its own lock; nothing holds two of these locks at once, and no lock is held
// across a network exchange.
struct Runtime {
    // 64 lower-case hexadecimal digits, replaced just before every start of the service; empty before
    // the first one.
    mutable std::mutex token_mutex;
    std::string token;

    // The account the running service was started for.
    mutable std::mutex account_mutex;
    std::optional<std::string> account;

    // Filled only after a start has proved healthy; taken by the shutdown and the account switch.
    mutable std::mutex service_mutex;
    std::optional<ServiceProcess> service;

    // The front-end development server of development builds.
    mutable std::mutex dev_server_mutex;
    std::optional<platform::ChildProcess> dev_server;

    // True while the account switch restarts the service.
    std::atomic<bool> switching{false};
    // Set once at shutdown (or before an update is installed) and never cleared. A start that finds it set
    // once its child is running kills the child instead of storing it.
    std::atomic<bool> stopping{false};
    StartsInFlight starts;

    // What starting, watching and stopping the service take from the outside world; tests replace them
    // before the runtime is registered. The clock drives every deadline and sleep of those threads; the
    // environment function gives this process's environment at the moment it is asked.
    platform::Clock* clock = &platform::system_clock();
    std::function<platform::Environment()> environment = [] { return platform::Environment::capture(); };
};

// A copy of Runtime.token, taken under its lock.
std::string local_token(const Runtime& runtime);

}  // namespace orlavo::backend

#pragma once
// Turns termination signals into a callback on an ordinary thread. The signal handler only writes the
// signal number into a pipe (async-signal-safe); a watcher thread reads it and runs the callback.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlavo::platform {

// SIGINT and SIGTERM.
std::vector<int> termination_signals();

class SignalWatcher {
public:
    // Installs handlers for the signals (one watcher per process at a time) and starts the watcher thread.
    static std::expected<std::unique_ptr<SignalWatcher>, std::string> start(std::vector<int> signals,
                                                                           std::function<void(int)> on_signal);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // Restores the previous handlers and ends the watcher thread. Idempotent.
    void stop();

    struct Impl;

private:
    explicit SignalWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orlavo::platform

#pragma once
// The framework's test application started as a real child process, with its standard output read line
// by line on a thread of its own so that every wait for a line is bounded.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"

namespace orlavo::framework::testing {

class ChildApp {
public:
    ChildApp(std::vector<std::string> arguments, std::map<std::string, std::string> extra_environment);
    ~ChildApp();  // kills the child if it still runs

    bool started() const { return child_.has_value(); }
    int pid() const { return child_ ? child_->pid() : -1; }
    // The first line (from the start) that begins with prefix, waiting at most timeout.
    std::optional<std::string> wait_line(const std::string& prefix,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every line that begins with prefix, once there are `count` of them or when timeout has passed.
    std::vector<std::string> wait_lines(const std::string& prefix, std::size_t count,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit code, or none when the child did not end in time.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::optional<platform::ChildProcess> child_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

}  // namespace orlavo::framework::testing

#include "framework/support/child_app.hpp"

#include <cstdlib>

#include "platform/pipe.hpp"

extern char** environ;

namespace orlavo::framework::testing {

ChildApp::ChildApp(std::vector<std::string> arguments, std::map<std::string, std::string> extra_environment) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        if (eq != std::string::npos) environment[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (auto& [name, value] : extra_environment) environment[name] = value;
    platform::SpawnOptions options;
    options.program = FRAMEWORK_TEST_APP;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    options.stdout_mode = platform::Stdio::pipe;
    options.stderr_mode = platform::Stdio::null_device;
    auto child = platform::ChildProcess::spawn(options);
    if (!child) return;
    child_.emplace(std::move(*child));
    auto out = child_->take_stdout();
    reader_ = std::thread([this, reader = platform::LineReader(std::move(*out))]() mutable {
        while (true) {
            auto line = reader.next_line();
            if (!line || !*line) break;
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(**line));
            cv_.notify_all();
        }
    });
}

ChildApp::~ChildApp() {
    if (child_) {
        auto status = child_->try_wait();
        if (status && !*status) (void)child_->kill();
    }
    if (reader_.joinable()) reader_.join();  // the pipe closes with the child
}

std::optional<std::string> ChildApp::wait_line(const std::string& prefix, std::chrono::milliseconds timeout) {
    auto found = wait_lines(prefix, 1, timeout);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<std::string> ChildApp::wait_lines(const std::string& prefix, std::size_t count,
                                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::vector<std::string> found;
    cv_.wait_for(lock, timeout, [&] {
        found.clear();
        for (const auto& line : lines_) {
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        }
        return found.size() >= count;
    });
    return found;
}

std::optional<int> ChildApp::wait_exit(std::chrono::milliseconds timeout) {
    if (!child_) return std::nullopt;
    auto status = child_->wait_for(timeout);
    if (!status || !*status) return std::nullopt;
    return (*status)->code;
}

}  // namespace orlavo::framework::testing

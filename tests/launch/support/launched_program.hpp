#pragma once
// The built executable as a real process on the headless backend, in a resource folder and a home of its own.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

#include "platform/child_process.hpp"

namespace orlavo::testing {

// The executable built beside the tests.
std::filesystem::path built_program();

// Lays out a resource folder as the run command does: the executable (with the GTK backend's module when it
// is built), "backend" with the stand-in speech service and, unless `with_python` is false,
// "python/bin/python3".
void lay_out_resources(const std::filesystem::path& folder, bool with_python = true);

class LaunchedProgram {
public:
    // Runs `program` with a minimal environment whose home, configuration and runtime folders lie in `home`,
    // plus `extra_environment`; standard error goes to home/stderr.txt. Without a display it runs the headless
    // backend with its trace in home/trace.jsonl; with one (":N") it runs on that X server.
    LaunchedProgram(const std::filesystem::path& program, const std::filesystem::path& home,
                    std::vector<std::string> args = {}, std::optional<std::string> display = {},
                    const std::map<std::string, std::string>& extra_environment = {});
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

    int pid() const;
    bool running();
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // SIGTERM, as a session manager ends the application.
    bool terminate();

    std::vector<nlohmann::json> trace() const;
    std::string standard_error() const;
    // Trace lines with this action (and this window, when given).
    std::vector<nlohmann::json> actions(std::string_view action, std::string_view window = {}) const;
    bool wait_for_action(std::string_view action, std::string_view window, std::chrono::milliseconds timeout) const;

private:
    std::filesystem::path home_;
    std::optional<platform::ChildProcess> child_;
};

}  // namespace orlavo::testing

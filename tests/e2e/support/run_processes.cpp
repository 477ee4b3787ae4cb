/*
 * Finds the processes tied to one test run by scanning /proc. A numeric entry matches when its
 * working folder lies under the run's folder, or when its command line or environment contains the
 * folder's path; matches come back with their pid and comm name. describe_processes formats them
 * for failure messages, and kill_processes sends SIGKILL to each.
 */
#include "e2e/support/run_processes.hpp"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

namespace orlavo::e2e {

namespace {

std::string whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The state letter of /proc/<pid>/stat, which follows the parenthesised name.
char process_state(const std::filesystem::path& folder) {
    const std::string stat = whole_file(folder / "stat");
    // The last ')' is used because the name itself may hold parentheses or spaces. In "42 (a) b) S
    // 1" the state S sits two characters after it, and '?' stands for a file too short to hold it.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

}  // namespace

std::vector<RunProcess> processes_of_run(const std::filesystem::path& folder, const std::vector<int>& ignored) {
    const std::string mark = folder.string();
    std::vector<RunProcess> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entry names are processes; others, such as self, are skipped.
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
        const int pid = std::stoi(name);
        if (pid == ::getpid() || std::ranges::find(ignored, pid) != ignored.end()) continue;
        // Zombies are skipped because they have already ended and only wait to be reaped.
        if (process_state(entry.path()) == 'Z') continue;
        std::error_code link_error;
        const std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", link_error).string();
        // These are plain substring tests on the folder's text. cmdline and environ are
        // NUL-separated, and a match anywhere in them counts.
        const bool tied = cwd.starts_with(mark) || whole_file(entry.path() / "cmdline").find(mark) != std::string::npos ||
                          whole_file(entry.path() / "environ").find(mark) != std::string::npos;
        if (!tied) continue;
        std::string comm = whole_file(entry.path() / "comm");
        while (!comm.empty() && comm.back() == '\n') comm.pop_back();
        found.push_back({pid, comm});
    }
    return found;
}

std::string describe_processes(const std::vector<RunProcess>& processes) {
    std::string text;
    for (const auto& process : processes) {
        if (!text.empty()) text += ' ';
        text += process.name + "(" + std::to_string(process.pid) + ")";
    }
    return text;
}

void kill_processes(const std::vector<RunProcess>& processes) {
    // The result of kill is ignored, so a process that has already ended is simply passed over.
    for (const auto& process : processes) ::kill(process.pid, SIGKILL);
}

}  // namespace orlavo::e2e

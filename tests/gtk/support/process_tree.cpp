/*
 * Lists a process and its descendants with their memory use, read from /proc. process_tree first
 * maps every process to its parent in one pass over /proc. It then walks down from the root
 * depth-first, reading each process's name and memory from smaps_rollup. application_processes
 * applies this to the calling process.
 */
#ifdef ORLAVO_HAVE_GTK
#include "gtk/support/process_tree.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace orlavo::gtk_testing {

namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The parent pid from /proc/<pid>/stat (the field after the parenthesised name).
int parent_of(const std::string& stat) {
    // The name in parentheses may itself contain ')' or spaces, so the search starts from the last
    // ')'; the fields after ") " are the state, then the parent pid.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    int parent = 0;
    fields >> state >> parent;
    return parent;
}

// The process's PSS and private memory in KiB.
void read_memory(ProcessInfo& process) {
    std::istringstream lines(read_file("/proc/" + std::to_string(process.pid) + "/smaps_rollup"));
    std::string line;
    // std::stoull skips the spaces after the field name and stops at " kB", so "Pss:    1234 kB"
    // gives 1234.
    auto value = [&line](std::string_view name) { return std::stoull(line.substr(name.size())); };
    while (std::getline(lines, line)) {
        for (std::string_view name : {"Private_Clean:", "Private_Dirty:"}) {
            // Private_Clean and Private_Dirty are added together into private_kib; an unreadable
            // file leaves both values at 0.
            if (line.starts_with(name)) process.private_kib += value(name);
        }
        if (line.starts_with("Pss:")) process.pss_kib = value("Pss:");
    }
}

}  // namespace

std::vector<ProcessInfo> application_processes() {
    // /proc/self is a link whose target is this process's pid.
    return process_tree(std::stoi(std::filesystem::read_symlink("/proc/self").string()));
}

std::vector<ProcessInfo> process_tree(int root) {
    // A single snapshot of parent to child links; a process that starts after it is not listed.
    std::multimap<int, int> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = read_file(entry.path() / "stat");
        if (!stat.empty()) children.emplace(parent_of(stat), std::stoi(name));
    }
    std::vector<ProcessInfo> out;
    // A stack, so the root comes first and each subtree is listed before its siblings' subtrees.
    std::vector<int> pending{root};
    while (!pending.empty()) {
        int pid = pending.back();
        pending.pop_back();
        std::string comm = read_file("/proc/" + std::to_string(pid) + "/comm");
        // Because the loop skips it before its children are pushed, the listed children of a
        // vanished process are not visited either.
        if (comm.empty()) continue;  // it has ended meanwhile
        if (comm.back() == '\n') comm.pop_back();
        ProcessInfo process{pid, comm};
        read_memory(process);
        out.push_back(std::move(process));
        auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it) pending.push_back(it->second);
    }
    return out;
}

}  // namespace orlavo::gtk_testing
#endif  // ORLAVO_HAVE_GTK

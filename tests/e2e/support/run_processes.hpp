#pragma once
// The processes one run of the application left behind, found in /proc by what ties them to the run: a command
// line, working folder or environment that names the run's own folder (the application's home, its resource
// folder with the service, and the children they start all carry it).

#include <filesystem>
#include <string>
#include <vector>

namespace orlavo::e2e {

struct RunProcess {
    int pid = 0;
    std::string name;  // /proc/<pid>/comm
};

// Live processes (zombies left out) tied to `folder`, except this process and those in `ignored`.
std::vector<RunProcess> processes_of_run(const std::filesystem::path& folder, const std::vector<int>& ignored = {});
// "name(pid) name(pid)".
std::string describe_processes(const std::vector<RunProcess>& processes);
// SIGKILL to each; for the clean-up after a failed run.
void kill_processes(const std::vector<RunProcess>& processes);

}  // namespace orlavo::e2e

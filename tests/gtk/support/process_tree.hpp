#pragma once
// The processes of this application, read from /proc: this process and its descendants (WebKit's web and
// network processes are children of the process that runs GTK).

#include <cstdint>
#include <string>
#include <vector>

namespace orlavo::gtk_testing {

struct ProcessInfo {
    int pid = 0;
    std::string name;          // /proc/<pid>/comm
    // From /proc/<pid>/smaps_rollup; 0 when unreadable. PSS shares each page among the processes that map it,
    // so it moves as other programs map the same libraries; private memory (pages mapped by this process
    // alone, clean or dirty) does not.
    std::uint64_t pss_kib = 0;
    std::uint64_t private_kib = 0;
};

// This process first, then every descendant.
std::vector<ProcessInfo> application_processes();
// The process `root` first, then every descendant; empty when it has gone.
std::vector<ProcessInfo> process_tree(int root);

}  // namespace orlavo::gtk_testing

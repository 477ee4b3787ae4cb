#pragma once
// Replacing this process with another program, which starts as cleanly as a child process does (see
// child_process.hpp): no descriptor beyond the three standard streams, default signal dispositions and an empty
// signal mask. It keeps this process's id, process group and environment.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orlavo::platform {

// Replaces this process with `program` run with `arguments` (argv[1...]; argv[0] is the program's path).
// Returns only when that fails, with the signal dispositions and mask as they were; the descriptors above the
// standard streams stay open, marked close-on-exec.
std::error_code replace_process(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace orlavo::platform

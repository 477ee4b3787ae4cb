#pragma once
// Finding a program given by name, as a shell would, in the PATH of an environment snapshot.

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/environment.hpp"

namespace orlavo::backend {

// The search path when the snapshot has no PATH (the C library's own default).
inline constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

// The first "<folder>/<name>" along the snapshot's PATH that is a regular file with an execute bit.
// Empty and relative entries are skipped: they would make the result depend on the working folder.
std::optional<std::filesystem::path> find_program(std::string_view name, const platform::Environment& environment);

}  // namespace orlavo::backend

#pragma once
// Where per-user files live on Linux, worked out from an environment snapshot. A variable whose
// value is empty or not an absolute path counts as unset, as the XDG base-directory rules say.

#include <filesystem>
#include <optional>

#include "platform/environment.hpp"

namespace orlavo::platform {

// $XDG_CONFIG_HOME, else $HOME/.config; nothing when neither gives an absolute path.
std::optional<std::filesystem::path> config_home(const Environment& environment);
// $XDG_CACHE_HOME, else $HOME/.cache; nothing when neither gives an absolute path.
std::optional<std::filesystem::path> cache_home(const Environment& environment);
// $XDG_RUNTIME_DIR; it has no fallback.
std::optional<std::filesystem::path> runtime_dir(const Environment& environment);
// $TMPDIR, else "/tmp"; returned as given (a trailing "/" stays).
std::filesystem::path temp_folder(const Environment& environment);

}  // namespace orlavo::platform

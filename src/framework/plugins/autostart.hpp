#pragma once
// Start at log-in: an XDG autostart entry $XDG_CONFIG_HOME/autostart/<identifier>.desktop (else under
// $HOME/.config) whose Exec line runs the executable with the launch arguments.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/backend_select.hpp"
#include "framework/plugin.hpp"

namespace orlavo::framework {

struct AutostartOptions {
    std::vector<std::string> args = {"--autostart"};
    // Default: $APPIMAGE when set (the AppImage file itself), else the running executable.
    std::optional<std::filesystem::path> executable;
    EnvironmentLookup env;  // default: the process environment
};

class AutostartPlugin final : public Plugin {
public:
    explicit AutostartPlugin(AutostartOptions options = {});

    std::string_view name() const override { return "autostart"; }
    Result<void> initialize(AppHandle& app) override;

    Result<bool> is_enabled() const;
    // Writes (or rewrites) the entry.
    Result<void> enable() const;
    // Removes the entry; a missing entry is fine.
    Result<void> disable() const;
    Result<std::filesystem::path> entry_path() const;

    // One argument of an Exec line, quoted where the desktop-entry rules need it.
    static std::string quote_exec_argument(std::string_view argument);
    // The whole entry file.
    static std::string desktop_entry(std::string_view app_name, const std::filesystem::path& executable,
                                     const std::vector<std::string>& args);

private:
    AutostartOptions options_;
    std::string identifier_;
    std::string app_name_;
};

}  // namespace orlavo::framework

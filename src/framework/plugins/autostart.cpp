/*
 * Keeps a desktop-entry file in the user's autostart directory that launches the application at
 * login. initialize must run first: it stores the bundle identifier that names the file and the
 * product name, and entry_path refuses until then. enable writes the entry to a temporary file and
 * renames it over the target, disable removes it, and is_enabled reports whether a regular file is
 * there.
 */
#include "framework/plugins/autostart.hpp"

#include <fstream>
#include <system_error>

namespace orlavo::framework {

namespace {

// An Exec argument that holds any of these characters, or is empty, is wrapped in double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";

// The escapes of a desktop-entry string value: backslash, newline, tab, carriage return.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

AutostartPlugin::AutostartPlugin(AutostartOptions options) : options_(std::move(options)) {
    // When no lookup is given, the process environment is read.
    if (!options_.env) options_.env = environment_lookup();
}

Result<void> AutostartPlugin::initialize(AppHandle& app) {
    identifier_ = app.config().identifier;
    app_name_ = app.config().product_name;
    if (identifier_.empty()) return std::unexpected(std::string("autostart: no bundle identifier"));
    return {};
}

std::string AutostartPlugin::quote_exec_argument(std::string_view argument) {
    // '%' is doubled whether or not the argument is quoted, since a single '%' would begin a field
    // code; "50%" becomes "50%%".
    bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quote) out.push_back('"');
    for (char c : argument) {
        if (c == '%') {
            out += "%%";
        } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            out.push_back('\\');
            out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    if (quote) out.push_back('"');
    return out;
}

std::string AutostartPlugin::desktop_entry(std::string_view app_name, const std::filesystem::path& executable,
                                           const std::vector<std::string>& args) {
    std::string exec = quote_exec_argument(executable.string());
    for (const auto& arg : args) {
        exec += ' ';
        exec += quote_exec_argument(arg);
    }
    std::string out;
    out += "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Version=1.0\n";
    out += "Name=" + escape_value(app_name) + "\n";
    // The quoted Exec line is escaped again as a string value, so the backslash that quoting put
    // before a '\' in "a b\c" is doubled once more, to four in the file.
    out += "Exec=" + escape_value(exec) + "\n";
    out += "Terminal=false\n";
    out += "X-GNOME-Autostart-enabled=true\n";
    return out;
}

Result<std::filesystem::path> AutostartPlugin::entry_path() const {
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is ignored and HOME/.config is used instead.
    if (auto xdg = options_.env("XDG_CONFIG_HOME"); xdg && std::filesystem::path(*xdg).is_absolute()) {
        config = *xdg;
    } else if (auto home = options_.env("HOME")) {
        config = std::filesystem::path(*home) / ".config";
    } else {
        return std::unexpected(std::string("autostart: neither XDG_CONFIG_HOME nor HOME is set"));
    }
    // The environment is checked first, so a missing HOME is reported even before initialize has
    // run.
    if (identifier_.empty()) return std::unexpected(std::string("autostart: the plug-in is not initialised"));
    return config / "autostart" / (identifier_ + ".desktop");
}

Result<bool> AutostartPlugin::is_enabled() const {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    std::error_code error;
    // Anything other than a regular file at the path, a directory for example, counts as not
    // enabled.
    bool exists = std::filesystem::is_regular_file(*path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return std::unexpected("autostart: " + error.message());
    }
    return exists;
}

Result<void> AutostartPlugin::enable() const {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    std::filesystem::path executable;
    // The executable is chosen in this order: the explicit option, then the APPIMAGE variable,
    // then the link /proc/self/exe.
    if (options_.executable) {
        executable = *options_.executable;
    } else if (auto appimage = options_.env("APPIMAGE")) {
        executable = *appimage;
    } else {
        std::error_code error;
        executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::unexpected("autostart: cannot find the executable: " + error.message());
    }
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return std::unexpected("autostart: " + error.message());
    // The temporary file sits next to the entry, so the rename swaps it into place in one step and
    // a reader never sees a half-written entry.
    auto temporary = *path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        out << desktop_entry(app_name_, executable, options_.args);
        out.flush();
        // When writing fails the temporary file is removed and any existing entry stays as it was.
        if (!out) {
            std::filesystem::remove(temporary, error);
            return std::unexpected("autostart: cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, *path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return std::unexpected("autostart: " + error.message());
    }
    return {};
}

Result<void> AutostartPlugin::disable() const {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    std::error_code error;
    std::filesystem::remove(*path, error);
    // An entry that is already gone is not an error, so disable can be called again without
    // failing.
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected("autostart: " + error.message());
    return {};
}

}  // namespace orlavo::framework

// One page call's way to its body: the page URL parsed, the capability looked up and the permission
// checked, then the command name matched; with the application's 72 permissions and a capability like
// "backend-origin" (default event set + 36 allow permissions).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <unordered_set>

#include "framework/permissions.hpp"

namespace {

using namespace orlavo::framework;

// The 36 command names driven through the path; the manifest gives each one an allow and a deny
// permission, which makes 72, and the capability grants only the allow ones.
constexpr std::array<const char*, 36> kCommands = {
    "toggle_overlay", "overlay_set_pinned", "overlay_set_shape", "overlay_menu", "overlay_finish",
    "overlay_open_app", "overlay_start_dragging", "overlay_close", "telemetry_overlay_error",
    "open_privacy_settings", "permission_status", "request_permission", "report_screenshot", "clip_start",
    "clip_stop", "clip_cancel", "billing_open", "legal_open", "updates_get", "updates_check", "updates_restart",
    "updates_download", "auth_read", "auth_write", "auth_clear", "auth_bind", "local_credential",
    "oauth_redirect_url", "oauth_open", "oauth_cancel", "oauth_pending", "oauth_consumed",
    "telemetry_get_consent", "telemetry_set_consent", "ui_language_changed", "startup_ready"};

// Turns a snake_case command name into the kebab-case form used in permission identifiers, working
// on its by-value copy; for example "auth_read" becomes "auth-read", so the permission is
// "allow-auth-read".
std::string kebab(std::string name) {
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

struct Fixture {
    // authority is declared before names and is built from manifest() in its initializer, so every
    // permission exists before the constructor body adds the capability that refers to them.
    RuntimeAuthority authority{manifest()};
    // Stands for the command-name match that follows the check: a hash set of the same 36 names.
    std::unordered_set<std::string> names{kCommands.begin(), kCommands.end()};

    // Static because it runs inside a member initializer, before the object exists; for each
    // command it pushes an allow permission listing the command in its first list, then a deny
    // permission listing it in its second.
    static std::vector<Permission> manifest() {
        std::vector<Permission> permissions;
        for (const char* command : kCommands) {
            permissions.push_back(Permission{"allow-" + kebab(command), {command}, {}});
            permissions.push_back(Permission{"deny-" + kebab(command), {}, {command}});
        }
        return permissions;
    }

    // The capability admits the windows "main" and "overlay" for pages under the loopback pattern,
    // with the default event set and all 36 allow permissions; aborting when add_capability
    // refuses it means no benchmark times a partly configured authority.
    Fixture() {
        Capability capability;
        capability.identifier = "backend-origin";
        capability.windows = {"main", "overlay"};
        capability.remote_urls = {"http://127.0.0.1:18787/*"};
        capability.permissions = {std::string(kDefaultEventPermissionSet)};
        for (const char* command : kCommands) capability.permissions.push_back("allow-" + kebab(command));
        if (!authority.add_capability(capability)) std::abort();
    }
};

// The URL is passed as a string view, so check has to parse it on every iteration, and that
// parsing is part of the timed path.
void BM_CommandPath(benchmark::State& state) {
    Fixture fixture;
    const std::string url = "http://127.0.0.1:18787/live?tab=1";
    std::size_t i = 0;
    for (auto _ : state) {
        // i++ modulo 36 cycles through indices 0 to 35, so every command is checked equally often.
        const char* command = kCommands[i++ % kCommands.size()];
        auto admitted = fixture.authority.check(command, "main", std::string_view(url));
        bool known = fixture.names.contains(command);
        // Keeps the compiler from dropping the check and the lookup, whose results are otherwise
        // unused.
        benchmark::DoNotOptimize(admitted);
        benchmark::DoNotOptimize(known);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CommandPath);

// The same without parsing the URL (a backend that keeps the parsed URL of the page).
void BM_CommandPathParsedUrl(benchmark::State& state) {
    Fixture fixture;
    // Parsed once, outside the timed loop; dereferencing it assumes this URL parses.
    auto url = orlavo::util::parse_url("http://127.0.0.1:18787/live?tab=1");
    std::size_t i = 0;
    for (auto _ : state) {
        const char* command = kCommands[i++ % kCommands.size()];
        auto admitted = fixture.authority.check(command, "main", *url);
        bool known = fixture.names.contains(command);
        benchmark::DoNotOptimize(admitted);
        benchmark::DoNotOptimize(known);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CommandPathParsedUrl);

// A refused call: a page of another origin.
void BM_CommandPathRefused(benchmark::State& state) {
    Fixture fixture;
    // An origin outside the capability's remote URL pattern, so the check is expected to refuse;
    // the same command is used every time, so only the refusal path is timed.
    const std::string url = "https://evil.example/";
    for (auto _ : state) {
        auto admitted = fixture.authority.check("auth_read", "main", std::string_view(url));
        benchmark::DoNotOptimize(admitted);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CommandPathRefused);

}  // namespace

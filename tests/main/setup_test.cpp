// Setup through the headless backend: folders, Shell, the states, the capability, the tray and the two
// threads, the splash window and its failure, the start at log-in, the language file, and telemetry's first
// launch and crash hook.

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "auth/store.hpp"
#include "backend/runtime.hpp"
#include "clip/clip.hpp"
#include "framework/plugins/autostart.hpp"
#include "main/setup.hpp"
#include "main/shell.hpp"
#include "main/splash_window.hpp"
#include "main/support/main_app.hpp"
#include "oauth/oauth.hpp"
#include "telemetry/support/https_server.hpp"
#include "telemetry/telemetry.hpp"
#include "tray/tray.hpp"
#include "updates/updates.hpp"
#include "util/uuid.hpp"

namespace orlavo::main {
namespace {

using main::testing::MainApp;
using main::testing::MainAppOptions;

// Creates any missing parent folders and writes in binary mode, so the file holds exactly the
// given bytes.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as bytes; a missing file yields an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls until at least count named threads have been recorded, using wait_until's default timeout.
bool wait_for_threads(MainApp& app, std::size_t count) {
    return framework::headless::HeadlessBackend::wait_until([&] { return app.threads().names().size() >= count; });
}

// Every test holds a PanicHookGuard for its whole run, since setup installs a crash hook, as
// FirstLaunchIsSentOnlyWithANewConsentRecordAndCrashesAreReported shows.
class SetupTest : public ::testing::Test {
protected:
    main::testing::PanicHookGuard hooks_;
};

TEST_F(SetupTest, NormalLaunchBuildsShellStatesCapabilitySplashAndThreads) {
    MainAppOptions options;
    options.extra_env["VITE_DEV"] = "3000";  // no effect outside a development build
    MainApp app(options);
    auto data_dir = app.config_home() / "Orlavo";
    // An old session file and a Spanish language choice are placed before start. The first must be
    // removed, and the second must be read into the shell.
    write(data_dir / "auth.enc", "old session");
    write(data_dir / "ui-language.json", "\"es\"");
    ASSERT_TRUE(app.start());

    EXPECT_FALSE(std::filesystem::exists(data_dir / "auth.enc"));
    EXPECT_TRUE(std::filesystem::exists(data_dir / "telemetry.json"));

    auto shell = app.app().try_state<Shell>();
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->data_dir, data_dir);
    EXPECT_EQ(shell->service_data_dir, data_dir);
    EXPECT_EQ(shell->backend_dir, app.resource_dir() / "backend");
    EXPECT_EQ(shell->python_exe, app.resource_dir() / "python" / "bin" / "python3");
    EXPECT_EQ(shell->control_port, 18787);
    EXPECT_EQ(shell->ws_port, 18765);
    EXPECT_EQ(shell->oauth_port, 18788);
    EXPECT_EQ(shell->packaged, !kDevelopmentBuild);
    if (!kDevelopmentBuild) {
        EXPECT_FALSE(shell->dev_server_port.has_value());
    }
    EXPECT_FALSE(shell->staging);
    EXPECT_EQ(shell->app_version, "0.3.3");
    EXPECT_EQ(shell->current_language(), "es");
    EXPECT_FALSE(shell->start_hidden);
    EXPECT_FALSE(shell->ui_ready.load());
    // Thirty-six characters is the hyphenated form of a UUID. The lambda lowercases a copy, so the
    // comparison requires lowercase hex.
    EXPECT_EQ(shell->instance.size(), 36u);
    EXPECT_TRUE(util::is_uuid_v4(shell->instance));
    EXPECT_EQ(shell->instance, [&] {
        auto lower = shell->instance;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }());

    const auto& handle = app.app();
    EXPECT_TRUE(handle.try_state<backend::Runtime>());
    EXPECT_TRUE(handle.try_state<clip::Clip>());
    EXPECT_TRUE(handle.try_state<oauth::OAuth>());
    auto updates = handle.try_state<updates::Updates>();
    ASSERT_TRUE(updates);
    EXPECT_EQ(updates->info.version, "0.3.3");
    EXPECT_EQ(updates->info.state, "idle");
    auto store = handle.try_state<auth::Store>();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->dir, data_dir);
    EXPECT_EQ(store->service, "Orlavo");
    auto telemetry = handle.try_state<telemetry::Telemetry>();
    ASSERT_TRUE(telemetry);
    EXPECT_TRUE(telemetry->first_launch);
    EXPECT_TRUE(handle.try_state<tray::Tray>());

    // The capability admits the service's pages in "main" and "overlay" and nothing else.
    auto& authority = handle.authority();
    // Admission needs both the window label and the URL. The splash label is refused even on the
    // service origin, and main is refused on the splash page and on port 3000, even with VITE_DEV
    // set above.
    EXPECT_TRUE(authority.has_capability("backend-origin"));
    EXPECT_TRUE(authority.check("startup_ready", "main", "http://127.0.0.1:18787/live").has_value());
    EXPECT_TRUE(authority.check("toggle_overlay", "overlay", "http://127.0.0.1:18787/overlay.html").has_value());
    EXPECT_TRUE(authority.check("event:listen", "main", "http://127.0.0.1:18787/").has_value());
    EXPECT_FALSE(authority.check("startup_ready", "splash", "http://127.0.0.1:18787/").has_value());
    EXPECT_FALSE(authority.check("startup_ready", "main", "orlavo://localhost/index.html").has_value());
    EXPECT_FALSE(authority.check("startup_ready", "main", "http://127.0.0.1:3000/").has_value());

    auto splash = app.backend().window("splash");
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->visible);
    EXPECT_EQ(splash->options.url, "orlavo://localhost/index.html");
    EXPECT_EQ(splash->options.title, "Orlavo");
    ASSERT_TRUE(splash->options.inner_size && splash->options.position);
    // Fixed logical size and position for the splash.
    EXPECT_EQ(*splash->options.inner_size, (framework::LogicalSize{860, 590}));
    EXPECT_EQ(*splash->options.position, (framework::LogicalPosition{530, 225}));
    EXPECT_FALSE(splash->options.resizable);
    EXPECT_FALSE(splash->options.decorations);
    EXPECT_EQ(splash->options.background_color, kSplashBackground);
    EXPECT_EQ(splash->options.webview_background_color, kSplashBackground);
    ASSERT_EQ(splash->options.init_scripts.size(), 1u);
    // The argument is false here, where the language file says "es";
    // EnglishChoiceLocalisesTheSplash expects true for "en".
    EXPECT_EQ(splash->options.init_scripts[0].source, splash_localization_script(false));
    EXPECT_TRUE(splash->options.navigation_filter);

    // Two named threads are expected: the startup thread, noted as started with the splash open,
    // and the tray status loop on its own thread.
    ASSERT_TRUE(wait_for_threads(app, 2));
    auto names = app.threads().names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"startup", "tray-status"}));
    std::lock_guard lock(app.threads().mutex);
    for (std::size_t i = 0; i < app.threads().started.size(); ++i) {
        if (app.threads().started[i] == "tray-status") {
            EXPECT_EQ(app.threads().notes[i], "own thread");
        }
        if (app.threads().started[i] == "startup") {
            EXPECT_EQ(app.threads().notes[i], "splash open");
        }
    }
}

TEST_F(SetupTest, EnglishChoiceLocalisesTheSplash) {
    MainApp app;
    write(app.config_home() / "Orlavo" / "ui-language.json", "\"en\"");
    ASSERT_TRUE(app.start());
    auto splash = app.backend().window("splash");
    ASSERT_TRUE(splash && splash->options.init_scripts.size() == 1);
    EXPECT_EQ(splash->options.init_scripts[0].source, splash_localization_script(true));
}

TEST_F(SetupTest, FirstLaunchIsSentOnlyWithANewConsentRecordAndCrashesAreReported) {
    orlavo::testing::HttpsServer server;
    MainAppOptions options;
    options.extra_env = {{"ORLAVO_POSTHOG_KEY", "phc_test"},
                         {"ORLAVO_POSTHOG_HOST", server.url()},
                         {"ORLAVO_SENTRY_DSN", "https://pub@127.0.0.1:" + std::to_string(server.port()) + "/5"}};
    options.telemetry_client.ca_file = server.ca_file().string();
    // Installed before the app starts, so the hook that setup installs must also run this one,
    // which the count of 1 checks.
    std::atomic<int> earlier_hook_runs{0};
    framework::set_panic_hook([&](const framework::PanicInfo&) { ++earlier_hook_runs; });

    MainApp first(options);
    ASSERT_TRUE(first.start());
    EXPECT_TRUE(first.app().try_state<telemetry::Telemetry>()->first_launch);
    auto requests = server.wait_for_requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/i/v0/e/");
    EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].get<std::string>())["event"], "first_launch");

    // The crash hook is installed on top of the hook that was there, and reports to this launch's target.
    framework::report_panic({"boom", "/build/src/main/setup.cpp:1"});
    EXPECT_EQ(earlier_hook_runs.load(), 1);
    // No wait is needed, because the report was already sent when report_panic returned.
    requests = server.requests();  // the hook waits for its report
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["path"], "/api/5/envelope/");
    EXPECT_NE(requests[1]["body"].get<std::string>().find(R"("message":"ov_main_exception")"), std::string::npos);

    MainApp second(options);
    // Copying the first launch's consent record into place makes this launch's record not new.
    write(second.config_home() / "Orlavo" / "telemetry.json", slurp(first.config_home() / "Orlavo" / "telemetry.json"));
    ASSERT_TRUE(second.start());
    auto service = second.app().try_state<telemetry::Telemetry>();
    EXPECT_FALSE(service->first_launch);
    EXPECT_EQ(service->lane.counts().accepted, 0u);  // setup has returned: a first launch would be queued
}

TEST_F(SetupTest, AutostartArgumentMustMatchExactly) {
    struct Case {
        std::vector<std::string> args;
        bool hidden;
    };
    // The first element is the program's name and is skipped. A later element counts only if it
    // equals --autostart byte for byte.
    const std::vector<Case> cases = {
        {{"orlavo", "--autostart"}, true},
        {{"orlavo", "--verbose", "--autostart"}, true},
        {{"orlavo"}, false},
        {{"orlavo", "--Autostart"}, false},
        {{"orlavo", "--autostart=1"}, false},
        {{"orlavo", "--autostart\xff"}, false},
        {{"orlavo", "\xff\xfe"}, false},
        {{"--autostart"}, false},  // the program's own name is no argument
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_autostart_launch(c.args), c.hidden) << ::testing::PrintToString(c.args);
    }

    // An autostart launch starts hidden and shows no splash window, yet both named threads still
    // start.
    MainAppOptions options;
    options.args = {"orlavo", "--autostart"};
    MainApp app(options);
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.app().try_state<Shell>()->start_hidden);
    EXPECT_FALSE(app.backend().window("splash"));
    ASSERT_TRUE(wait_for_threads(app, 2));  // the start-up thread still runs
}

TEST_F(SetupTest, UiLanguageFileIsReadExactly) {
    orlavo::testing::TempFolder folder;
    struct Case {
        std::optional<std::string> content;
        std::string expected;
    };
    // Traced: whitespace around the value is accepted as JSON allows, and among these cases only
    // the exact lowercase strings es, en and system read back as themselves. Another case, another
    // JSON type, trailing content, an empty file or a missing file gives system.
    const std::vector<Case> cases = {
        {"\"es\"", "es"},         {"\"en\"", "en"},        {"\"system\"", "system"}, {" \"en\"\n", "en"},
        {"\"EN\"", "system"},     {"\"en-US\"", "system"}, {"1", "system"},          {"null", "system"},
        {"[\"en\"]", "system"},   {"{\"language\": \"en\"}", "system"},              {"not json", "system"},
        {"\"en\" \"es\"", "system"}, {"", "system"},       {std::nullopt, "system"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder.path() / "ui-language.json");
        if (c.content) write(folder.path() / "ui-language.json", *c.content);
        EXPECT_EQ(read_ui_language(folder.path()), c.expected) << c.content.value_or("(missing)");
    }
    std::filesystem::remove(folder.path() / "ui-language.json");
    // A folder at the file's path cannot be read as a file, so it also gives system.
    std::filesystem::create_directory(folder.path() / "ui-language.json");  // unreadable as a file
    EXPECT_EQ(read_ui_language(folder.path()), "system");
}

TEST_F(SetupTest, DevelopmentServerPortFromViteDev) {
    struct Case {
        bool development;
        std::optional<std::string> vite_dev;
        std::optional<std::uint16_t> port;
    };
    // Each non-development case gives none. In development, an unset or empty variable gives none,
    // and a plain decimal from 1 to 65535 gives that port. Anything else, such as 0, 65536, a
    // sign, a space or letters, falls back to 5173.
    const std::vector<Case> cases = {
        {false, "3000", std::nullopt}, {false, "", std::nullopt},  {false, std::nullopt, std::nullopt},
        {true, std::nullopt, std::nullopt}, {true, "", std::nullopt},   {true, "3000", 3000},
        {true, "1", 1},                {true, "65535", 65535},     {true, "0", 5173},
        {true, "65536", 5173},         {true, "1", 1},             {true, "true", 5173},
        {true, "+80", 5173},           {true, " 80", 5173},        {true, "80abc", 5173},
        {true, "-1", 5173},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> value;
        if (c.vite_dev) value = *c.vite_dev;
        EXPECT_EQ(dev_server_port(c.development, value), c.port)
            << c.development << " " << c.vite_dev.value_or("(unset)");
    }
}

TEST_F(SetupTest, StagingBuildUsesItsOwnDataFolderButTheSameTitle) {
    // Only the exact identifier counts; a trailing space or a change of case does not.
    EXPECT_TRUE(is_staging_identifier("org.orlavo.desktop.staging"));
    EXPECT_FALSE(is_staging_identifier("org.orlavo.desktop"));
    EXPECT_FALSE(is_staging_identifier("org.orlavo.desktop.staging "));
    EXPECT_FALSE(is_staging_identifier("ORG.orlavo.desktop.staging"));

    // A staging build uses its own data folder and store service name, while the splash title is
    // unchanged.
    MainAppOptions options;
    options.identifier = "org.orlavo.desktop.staging";
    MainApp app(options);
    ASSERT_TRUE(app.start());
    auto shell = app.app().try_state<Shell>();
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->staging);
    EXPECT_EQ(shell->data_dir, app.config_home() / "Orlavo Staging");
    EXPECT_TRUE(std::filesystem::exists(app.config_home() / "Orlavo Staging" / "telemetry.json"));
    EXPECT_EQ(app.app().try_state<auth::Store>()->service, "Orlavo Staging");
    auto splash = app.backend().window("splash");
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->options.title, "Orlavo");
}

TEST_F(SetupTest, AnOlderWideDataFolderBecomesOwnerOnlyAndNothingAboveIt) {
    MainApp app;
    const auto data_dir = app.config_home() / "Orlavo";
    write(data_dir / "telemetry.json", "{}");
    namespace fs = std::filesystem;
    // Read and execute for group and others, as an older install might have left the folders.
    const auto wide = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(app.config_home(), wide);
    fs::permissions(data_dir, wide);
    ASSERT_TRUE(app.start());
    // Setup narrows the data folder to owner-only but leaves the configuration folder above it as
    // it found it.
    EXPECT_EQ(fs::status(data_dir).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(app.config_home()).permissions(), wide);
}

TEST_F(SetupTest, UnwritableDataFolderNeverStopsStartUp) {
    MainApp app;
    // A file stands where the configuration folder should be, so every folder creation under it
    // fails. Setup still manages Shell, shows the splash and starts both threads.
    write(app.config_home(), "a file where the configuration folder should be");
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.app().try_state<Shell>());
    EXPECT_TRUE(app.backend().window("splash"));
    ASSERT_TRUE(wait_for_threads(app, 2));
}

// When window creation fails, setup prints the error and shows a dialog. The startup thread never
// starts, while the tray loop does.
TEST_F(SetupTest, SplashFailureReportsAndSkipsTheStartUpThread) {
    MainAppOptions options;
    options.window_failure = "no display for windows";
    MainApp app(options);
    write(app.config_home() / "Orlavo" / "ui-language.json", "\"en\"");
    ::testing::internal::CaptureStderr();
    bool started = app.start();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    EXPECT_NE(err.find("[desktop] splash: Orlavo cannot start: no display for windows\n"), std::string::npos) << err;
    ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until([&] { return !app.backend().dialogs().empty(); }));
    auto dialogs = app.backend().dialogs();
    EXPECT_EQ(dialogs[0].dialog.title, "Orlavo cannot start");
    EXPECT_EQ(dialogs[0].dialog.message, "no display for windows");

    ASSERT_TRUE(wait_for_threads(app, 1));  // the tray status loop
    // The pause gives a startup thread time to appear before the list of names is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a start-up thread would have run by now
    EXPECT_EQ(app.threads().names(), std::vector<std::string>{"tray-status"});
    EXPECT_EQ(app.wait_exit(std::chrono::milliseconds(0)), std::nullopt);  // the process keeps running
}

TEST_F(SetupTest, TrayFailureIsPrintedAndSkipsOnlyTheStatusLoop) {
    MainAppOptions options;
    // Returns a different error when called before Shell and Tray are managed, so the printed
    // message proves the tray icon is built after both states exist.
    options.create_tray_icon = [](const framework::AppHandle& app) -> framework::Result<void> {
        if (!app.try_state<Shell>() || !app.try_state<tray::Tray>()) return std::unexpected(std::string("too early"));
        return std::unexpected(std::string("no status notifier"));
    };
    MainApp app(options);
    ::testing::internal::CaptureStderr();
    bool started = app.start();
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    EXPECT_NE(err.find("[desktop] tray: no status notifier\n"), std::string::npos) << err;
    EXPECT_TRUE(app.backend().window("splash"));
    ASSERT_TRUE(wait_for_threads(app, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only the startup thread runs, and the splash was still shown.
    EXPECT_EQ(app.threads().names(), std::vector<std::string>{"startup"});
}

TEST_F(SetupTest, AutostartEntryIsRewrittenOnlyWhenEnabled) {
    {
        // Without an existing entry, no autostart folder is created.
        MainApp app;
        ASSERT_TRUE(app.start());
        EXPECT_FALSE(std::filesystem::exists(app.config_home() / "autostart"));
    }
    MainApp app;
    auto entry = app.config_home() / "autostart" / "org.orlavo.desktop.desktop";
    // An existing entry that points elsewhere is rewritten: the old path is gone and the argument
    // is kept.
    write(entry, "[Desktop Entry]\nExec=/old/place/orlavo --autostart\n");
    ASSERT_TRUE(app.start());
    auto text = slurp(entry);
    EXPECT_EQ(text.find("/old/place"), std::string::npos) << text;
    EXPECT_NE(text.find("--autostart"), std::string::npos) << text;
}

TEST_F(SetupTest, MissingConfigurationFolderIsSetupsError) {
    MainAppOptions options;
    // The app gets no configuration folder. The builder is made directly so that setup can be run
    // by hand and its error read.
    options.config_home = false;
    MainApp app(options);
    SetupOptions setup_options;
    setup_options.environment = platform::Environment{};
    setup_options.resource_dir = app.resource_dir();
    // The plugins see only XDG_RUNTIME_DIR; every other name reads as unset.
    auto built = make_builder(LaunchOptions{.launch = {}, .backend = std::make_shared<framework::headless::HeadlessBackend>(),
                                            .plugin_env = [runtime = app.runtime_dir().string()](std::string_view name) {
                                                return name == "XDG_RUNTIME_DIR" ? std::optional<std::string>(runtime)
                                                                                 : std::nullopt;
                                            },
                                            .handle_termination_signals = false, .setup = {}})
                     .build(app.context());
    ASSERT_TRUE(built);
    auto handle = built->handle();
    auto result = setup(handle, setup_options);
    // Setup fails with a message about the configuration folder, and Shell is never managed.
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("configuration folder"), std::string::npos);
    EXPECT_FALSE(handle.try_state<Shell>());
}

}  // namespace
}  // namespace orlavo::main

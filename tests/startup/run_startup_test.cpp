// The start-up thread through the headless backend: each failing step with its dialog and what it leaves
// undone, the early session-key load, and the hidden main window with its settings and navigation filter.

#include <fstream>

#include <gtest/gtest.h>

#include "backend/main_window.hpp"
#include "backend/run_startup.hpp"
#include "framework/headless/headless_backend.hpp"
#include "main/app_menu.hpp"
#include "main/bridge/bridge_script.hpp"
#include "platform/loopback_tcp.hpp"
#include "startup/support/startup_world.hpp"

namespace orlavo::backend {
namespace {

using namespace std::chrono_literals;
using startup::testing::StartupWorld;
using startup::testing::WorldOptions;

// Default options with only the language changed; the title and message checks below pick their
// expected text from it.
WorldOptions in_language(std::string language) {
    WorldOptions options;
    options.language = std::move(language);
    return options;
}

// Whether a connection was made to the listener (the probe's, which it then closed).
bool was_probed(platform::TcpListener& listener) { return listener.accept(0ms).has_value(); }

// The ports are checked control first, then WebSocket, and the first busy one stops the start:
// with both taken the WebSocket listener sees no connection, and with only it taken it does.
// Either way no service starts and no main window exists.
TEST(StartupPorts, ABusyPortEndsTheStartBeforeTheService) {
    struct Case {
        const char* name;
        bool control_busy;
        std::string language;
        std::string message;
    };
    const std::vector<Case> cases = {
        // With the control port taken, the WebSocket port (taken as well here) is not even probed.
        {"control port", true, "en",
         "Another application is using the Orlavo ports. Close the other instance and reopen the application."},
        {"websocket port", false, "es",
         "Otra aplicación está usando los puertos de Orlavo. Cierra la otra instancia y vuelve a abrir la "
         "aplicación."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupWorld world(in_language(c.language));
        std::optional<platform::TcpListener> control;
        // The control listener is held only in the first case, while the WebSocket one below is
        // held in both, so the two cases differ only in whether the control port is free.
        if (c.control_busy) control.emplace(platform::TcpListener::listen(world.shell().control_port).value());
        auto ws = platform::TcpListener::listen(world.shell().ws_port).value();

        run_startup_with(world.app(), world.calls());

        // Waits until at least one dialog is recorded; the size check then also rules out a second
        // one.
        auto dialogs = world.dialogs(1);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].dialog.title, c.language == "en" ? "Orlavo cannot start" : "Orlavo no puede iniciar");
        EXPECT_EQ(dialogs[0].dialog.message, c.message);
        if (control) {
            EXPECT_TRUE(was_probed(*control));
        }
        // Accepting with a zero timeout reports whether the probe connected; a probe of the
        // WebSocket port is expected exactly when the control port was free.
        EXPECT_EQ(was_probed(ws), !c.control_busy);
        EXPECT_EQ(world.service_starts, 0);
        EXPECT_FALSE(world.backend().window("main"));
    }
}

TEST(StartupInterpreter, AMissingInterpreterShowsHowToCreateItAndStartsNoService) {
    struct Case {
        std::string language;
        std::string title;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"en", "Python environment missing",
         "The virtualenv at .venv was not found.\n\nCreate it from the repo root:\n\n"
         "  python3 -m venv .venv && .venv/bin/pip install -r requirements.txt"},
        {"es", "Falta el entorno de Python",
         "No se encontró el entorno virtual .venv.\n\nCréalo desde la raíz del proyecto:\n\n"
         "  python3 -m venv .venv && .venv/bin/pip install -r requirements.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        auto options = in_language(c.language);
        // With no interpreter file written and no real service requested, the shell's python path
        // points at nothing.
        options.interpreter = false;
        StartupWorld world(options);

        run_startup_with(world.app(), world.calls());

        auto dialogs = world.dialogs(1);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].dialog.title, c.title);
        EXPECT_EQ(dialogs[0].dialog.message, c.message);
        EXPECT_EQ(world.service_starts, 0);
        // The slot stays empty: a missing interpreter stops the start before anything is stored in
        // it.
        std::lock_guard lock(world.runtime().service_mutex);
        EXPECT_FALSE(world.runtime().service.has_value());
    }
}

// Uses run_startup itself rather than the counting calls, so the service start really runs the
// interpreter script that exits 1. When runtime.stopping is already set, the failure is taken as
// caused by the exit: no dialog and nothing written to stderr.
TEST(StartupService, AServiceThatDoesNotStartShowsTheStartErrorUnlessTheExitCutItShort) {
    for (bool stopping : {false, true}) {
        SCOPED_TRACE(stopping ? "the application is stopping" : "a plain failure");
        StartupWorld world;  // its interpreter ends at once without a word
        world.runtime().stopping = stopping;
        ::testing::internal::CaptureStderr();
        run_startup(world.app());
        const std::string said = ::testing::internal::GetCapturedStderr();

        // With stopping set this waits for zero dialogs, so it returns at once and the emptiness
        // check sees whatever had been recorded by then.
        auto dialogs = world.dialogs(stopping ? 0 : 1);
        if (stopping) {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(said, "");
        } else {
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].dialog.title, "Orlavo cannot start");
            EXPECT_EQ(dialogs[0].dialog.message,
                      "The local service did not start. Check the ports and Python environment.");
        }
        EXPECT_FALSE(world.backend().window("main"));
        std::lock_guard lock(world.runtime().service_mutex);
        EXPECT_FALSE(world.runtime().service.has_value());
    }
}

// Traced cases: with no saved session the key is never loaded and the earlier error decrypt stays;
// with one, a failing load replaces it with keychain_load, and a load that finds no key or a key
// leaves an absent error absent.
TEST(StartupSessionKey, LoadedOnlyWhenASessionIsSavedAndItsErrorRemembered) {
    using KeyAnswer = std::expected<std::optional<std::array<std::uint8_t, 32>>, std::string_view>;
    struct Case {
        const char* name;
        bool saved_session;
        KeyAnswer answer;
        std::optional<std::string_view> earlier_error;
        int loads;
        std::optional<std::string_view> remembered;
    };
    const std::vector<Case> cases = {
        {"no saved session", false, std::unexpected("keychain_load"), "decrypt", 0, "decrypt"},
        {"load fails", true, std::unexpected("keychain_load"), "decrypt", 1, "keychain_load"},
        {"no key stored", true, KeyAnswer(std::nullopt), std::nullopt, 1, std::nullopt},
        {"key loaded", true, KeyAnswer(std::array<std::uint8_t, 32>{1, 2, 3}), std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupWorld world;
        // Set here as in the navigation test; the main-window test below leaves it unset and gets
        // the watchdog's dialog.
        world.shell().ui_ready = true;
        // Only the presence of this file in the store folder makes the session count as saved.
        if (c.saved_session) std::ofstream(world.store().dir / "auth.v2.enc") << "sealed";
        world.key_answer = c.answer;
        // Seeds the error an earlier step would have left, so the cases can tell a kept error from
        // a replaced one.
        world.store().load_error = c.earlier_error;

        run_startup_with(world.app(), world.calls());

        EXPECT_EQ(world.key_loads, c.loads);
        if (c.loads > 0) {
            // Start-up only loads an existing key; it never asks for one to be created.
            EXPECT_FALSE(world.key_load_create);
        }
        std::lock_guard lock(world.store().load_error_mutex);
        EXPECT_EQ(world.store().load_error, c.remembered);
        EXPECT_TRUE(world.backend().window("main"));  // a failed load does not stop the start
    }
}

TEST(StartupMainWindow, BuiltHiddenWithItsSettingsThenWatchedFor60Seconds) {
    for (std::string language : {"en", "es"}) {
        SCOPED_TRACE(language);
        StartupWorld world(in_language(language));
        // The window's page and the navigation filter are both tied to this origin: the loopback
        // address plus the control port.
        const std::string origin = "http://127.0.0.1:" + std::to_string(world.shell().control_port);

        run_startup_with(world.app(), world.calls());

        EXPECT_EQ(world.service_starts, 1);
        ASSERT_TRUE(world.backend().sync());
        auto window = world.backend().window("main");
        ASSERT_TRUE(window);
        // Not visible and shown zero times, since the pages never report ready in this world.
        EXPECT_FALSE(window->visible);
        EXPECT_EQ(window->show_count, 0);
        EXPECT_EQ(window->url, origin + "/");

        // The menu is rebuilt for the same language so its JSON can be compared with the one
        // attached to the window.
        auto menu = main::build_app_menu(world.app(), language == "en");
        ASSERT_TRUE(menu);
        const framework::Json expected = {
            {"label", "main"},
            {"url", origin + "/"},
            {"title", "Orlavo"},
            {"innerSize", {1400, 880}},
            {"minInnerSize", {900, 640}},
            {"position", nullptr},
            {"center", true},
            {"visible", false},
            {"decorations", true},
            {"resizable", true},
            {"transparent", false},
            {"alwaysOnTop", false},
            {"userAgent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Orlavo/0.3.3"},
            {"backgroundColor", {18, 17, 9, 255}},
            {"webviewBackgroundColor", {18, 17, 9, 255}},
            {"initScripts", {{{"name", "bridge"}, {"length", main::bridge_script().size()}}}},
            {"menu", framework::to_json(*menu)},
            {"navigationFilter", true},
        };
        const auto built = framework::to_json(window->options);
        // Only the keys listed above are compared, so extra fields in the built options do not
        // fail the test.
        for (const auto& [key, value] : expected.items()) EXPECT_EQ(built[key], value) << key;
        // The JSON carries only the bridge script's name and length; its source is checked here
        // against the Linux variant.
        ASSERT_EQ(window->options.init_scripts.size(), 1u);
        EXPECT_EQ(window->options.init_scripts[0].source, main::bridge_script_for("linux"));

        // The pages never call startup_ready here: the watchdog reports it after 60 s of the clock.
        auto dialogs = world.dialogs(1);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].dialog.message,
                  language == "en" ? "The interface did not finish starting." : "La interfaz no terminó de iniciar.");
        // Exactly 60 s of the world clock's sleeps: the watchdog's own wait and nothing else.
        EXPECT_EQ(world.clock().total_slept(), 60s);
    }
}

TEST(StartupMainWindow, NavigationStaysOnTheInterfaceOrigin) {
    StartupWorld world;
    world.shell().ui_ready = true;
    run_startup_with(world.app(), world.calls());
    ASSERT_TRUE(world.backend().window("main"));

    const std::string port = std::to_string(world.shell().control_port);
    const std::string other_port = std::to_string(world.shell().ws_port);
    const std::vector<std::pair<std::string, bool>> targets = {
        {"http://127.0.0.1:" + port + "/settings?tab=audio#top", true},
        {"http://127.0.0.1:" + port, true},
        {"http://127.0.0.1:" + other_port + "/", false},
        {"https://127.0.0.1:" + port + "/", false},
        {"http://localhost:" + port + "/", false},
        {"http://user@127.0.0.1:" + port + "/", true},  // credentials are no part of the origin
        {"https://example.com/", false},
        {"about:blank", false},
        {"orlavo://localhost/index.html", false},
    };
    for (const auto& [url, allowed] : targets) {
        auto navigated = world.backend().navigate("main", url);
        // A result is expected for every target; its value is whether the filter let the
        // navigation through.
        ASSERT_TRUE(navigated) << url;
        EXPECT_EQ(*navigated, allowed) << url;
    }
}

TEST(StartupMainWindow, AWindowThatCannotBeBuiltIsReportedAndNothingWatchesIt) {
    WorldOptions options;
    // Makes the headless backend refuse to create windows, with this text as the reason the dialog
    // must carry.
    options.window_failure = "cannot open the display";
    StartupWorld world(options);

    run_startup_with(world.app(), world.calls());

    auto dialogs = world.dialogs(1);
    ASSERT_EQ(dialogs.size(), 1u);
    // The same title as the other start failures, with the backend's reason inside the message.
    EXPECT_EQ(dialogs[0].dialog.title, "Orlavo cannot start");
    EXPECT_NE(dialogs[0].dialog.message.find("cannot open the display"), std::string::npos)
        << dialogs[0].dialog.message;
    EXPECT_EQ(world.clock().sleep_count(), 0u);  // no watchdog
}

}  // namespace
}  // namespace orlavo::backend

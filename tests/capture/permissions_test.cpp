// The microphone permission and clip commands against a real gsettings reading a scratch settings file, a
// scratch device folder, and a stand-in settings program that notes how it was started.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "framework/headless/headless_backend.hpp"
#include "language/support/language_world.hpp"
#include "permissions/desktop.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::permissions {
namespace {

using framework::Json;
using framework::Result;
using testing::LanguageWorld;

// Wraps a message as the failed Result a command answers, so whole answers can be compared.
Result<Json> error(std::string_view text) { return std::unexpected(std::string(text)); }

enum class Switch { off, on, no_schema };  // GNOME's "disable-microphone": on means access denied

// The gsettings that answers: the real one, or a stand-in that notes its start in "started" and then either
// answers "true" once the file "release" appears or never answers at all.
enum class Reader { real, slow, hung };

// Describes the scratch desktop one PermissionWorld builds; desktop() fills the first three fields
// and leaves the reader real.
struct DesktopSetup {
    Switch privacy = Switch::no_schema;
    std::vector<std::string> devices;   // files in the device folder; absent folder when empty
    bool settings_program = true;
    Reader reader = Reader::real;
};
DesktopSetup desktop(Switch privacy, std::vector<std::string> devices = {}, bool settings_program = true) {
    return DesktopSetup{privacy, std::move(devices), settings_program};
}

// Builds the scratch desktop in a temporary folder and hands the app a Desktop whose environment
// points only there, so PATH finds only the test's own gsettings and settings program.
class PermissionWorld {
public:
    explicit PermissionWorld(DesktopSetup setup, std::string language = "en")
        : world_(testing::LanguageWorldOptions{std::move(language), true, true, false}) {
        std::filesystem::create_directories(folder_ / "bin");
        if (setup.reader == Reader::real) {
            // The real gsettings is reached through a link in the private bin folder, because PATH
            // names only that folder.
            std::filesystem::create_symlink("/usr/bin/gsettings", folder_ / "bin" / "gsettings");
        } else {
            std::ofstream program(folder_ / "bin" / "gsettings");
            program << "#!/bin/sh\n: > \"" << started().string() << "\"\n";
            if (setup.reader == Reader::slow) {
                // The slow reader checks for release every 10 ms for at most 3000 rounds, about 30
                // s, and prints true either way.
                program << "i=0\nwhile [ ! -e \"" << release().string() << "\" ] && [ $i -lt 3000 ]; do "
                        << "/bin/sleep 0.01; i=$((i + 1)); done\necho true\n";
            } else {
                // exec replaces the shell with sleep, so the hung reader prints nothing for 60 s.
                program << "exec /bin/sleep 60\n";
            }
            program.close();
            // owner_all makes the script executable; without it the script could not be started.
            std::filesystem::permissions(folder_ / "bin" / "gsettings", std::filesystem::perms::owner_all);
        }
        if (setup.settings_program) {
            std::ofstream program(folder_ / "bin" / "gnome-control-center");
            // Each start appends its arguments as one line to panel.log, which panels_started
            // counts.
            program << "#!/bin/sh\necho \"$@\" >> \"" << panel_log().string() << "\"\n";
            program.close();
            std::filesystem::permissions(folder_ / "bin" / "gnome-control-center",
                                         std::filesystem::perms::owner_all);
        }
        std::filesystem::create_directories(folder_ / "config" / "glib-2.0" / "settings");
        if (setup.privacy != Switch::no_schema) {
            std::ofstream keyfile(folder_ / "config" / "glib-2.0" / "settings" / "keyfile");
            keyfile << "[org/gnome/desktop/privacy]\ndisable-microphone="
                    << (setup.privacy == Switch::on ? "true" : "false") << "\n";
        }
        // An empty device list leaves the snd folder out entirely, which is the no-device-folder
        // case.
        if (!setup.devices.empty()) {
            std::filesystem::create_directories(folder_ / "snd");
            for (const auto& name : setup.devices) std::ofstream(folder_ / "snd" / name).put('\n');
        }
        std::filesystem::create_directories(folder_ / "no-schemas");
        Desktop places;
        // GSETTINGS_BACKEND=keyfile makes gsettings read the keyfile under XDG_CONFIG_HOME. For
        // no_schema, XDG_DATA_DIRS names an empty folder, so the privacy schema cannot be found;
        // the other setups use /usr/share.
        places.environment = platform::Environment{
            {"PATH", (folder_ / "bin").string()},
            {"HOME", folder_.path().string()},
            {"XDG_CONFIG_HOME", (folder_ / "config").string()},
            {"GSETTINGS_BACKEND", "keyfile"},
            {"XDG_DATA_DIRS", setup.privacy == Switch::no_schema ? (folder_ / "no-schemas").string() : "/usr/share"},
        };
        places.sound_devices = folder_ / "snd";
        world_.app().app().manage(std::move(places));
    }

    // Defaults to the microphone kind, the only kind the commands accept.
    Result<Json> call(const std::string& label, const std::string& command, Json arguments = {{"kind", "microphone"}}) {
        return world_.call(label, command, std::move(arguments));
    }
    std::filesystem::path panel_log() const { return folder_ / "panel.log"; }
    std::filesystem::path started() const { return folder_ / "started"; }
    std::filesystem::path release() const { return folder_ / "release"; }
    // The panels the stand-in settings program was started on, once `count` starts have been noted.
    std::string panels_started(std::size_t count) const {
        std::string text;
        framework::headless::HeadlessBackend::wait_until([&] {
            std::ifstream log(panel_log());
            std::stringstream read;
            read << log.rdbuf();
            text = read.str();
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count;
        });
        return text;
    }
    // The (stage, reason) of every "permission_result" event delivered.
    std::vector<std::pair<std::string, std::string>> results() {
        std::vector<std::pair<std::string, std::string>> out;
        // A missing stage or reason reads as an empty string.
        for (const auto& body : world_.events().usage_named("permission_result")) {
            out.emplace_back(body["properties"].value("stage", ""), body["properties"].value("reason", ""));
        }
        return out;
    }
    LanguageWorld& world() { return world_; }

private:
    testing::TempFolder folder_;
    LanguageWorld world_;
};

TEST(PermissionStatus, KnowsOnlyTheKindMicrophone) {
    PermissionWorld world(desktop(Switch::off));
    // Matching is exact: a capital letter, a leading space, a number, null and a missing kind all
    // get the not-available answer.
    const Json unknown_kinds[] = {{{"kind", "Microphone"}}, {{"kind", "camera"}}, {{"kind", 3}},
                                  {{"kind", nullptr}},      Json::object(),         {{"kind", " microphone"}}};
    for (const auto& arguments : unknown_kinds) {
        EXPECT_EQ(world.call("main", "permission_status", arguments), error("Permission not available on this system."))
            << arguments.dump();
        EXPECT_EQ(world.call("main", "request_permission", arguments), error("Permission not available on this system."))
            << arguments.dump();
    }
    // The refusal follows the app's language, and none of the refused calls records a result
    // event.
    world.world().app().set_language("es");
    EXPECT_EQ(world.call("main", "open_privacy_settings", {{"kind", "camera"}}),
              error("Permiso no disponible en este sistema."));
    EXPECT_TRUE(world.results().empty());
}

TEST(PermissionStatus, ReadsThePrivacySwitchElseTheCaptureDevices) {
    struct Case {
        const char* name;
        DesktopSetup setup;
        const char* status;
    };
    // With the schema present the switch decides. Without it, only a capture device such as
    // pcmC1D2c gives granted, while playback-only devices or no folder give unknown.
    const Case cases[] = {
        {"switch on", desktop(Switch::on, {"pcmC0D0c"}), "denied"},
        {"switch off", desktop(Switch::off), "granted"},
        {"no schema, a capture device", desktop(Switch::no_schema, {"controlC0", "pcmC0D0p", "pcmC1D2c"}), "granted"},
        {"no schema, playback only", desktop(Switch::no_schema, {"controlC0", "pcmC0D0p"}), "unknown"},
        {"no schema, no device folder", desktop(Switch::no_schema), "unknown"},
    };
    for (const auto& [name, setup, status] : cases) {
        PermissionWorld world(setup);
        EXPECT_EQ(world.call("main", "permission_status"), Result<Json>(status)) << name;
    }
}

TEST(PermissionStatus, TheEventLoopRunsOnWhileTheSwitchIsRead) {
    struct Case {
        const char* name;
        Reader reader;
        const char* status;  // the answer once the reader has answered, or has been given up
    };
    const Case cases[] = {
        {"a slow reader's answer", Reader::slow, "denied"},
        {"a hung reader is given up: the capture devices tell", Reader::hung, "granted"},
    };
    for (const auto& [name, reader, status] : cases) {
        SCOPED_TRACE(name);
        auto setup = desktop(Switch::on, {"pcmC0D0c"});
        setup.reader = reader;
        PermissionWorld world(setup);
        auto& backend = world.world().backend();
        // invoke returns a pending answer at once, so the test can act while the reader is still
        // running.
        auto pending = backend.invoke("main", "permission_status", Json{{"kind", "microphone"}});
        ASSERT_TRUE(framework::headless::HeadlessBackend::wait_until(
            [&] { return std::filesystem::exists(world.started()); }));
        // A task queued now runs while the reader has not answered (it waits for "release", or for ever).
        ASSERT_TRUE(backend.sync());
        // A zero wait shows the answer is not ready yet, so the queued task ran while the read was
        // still blocked.
        EXPECT_FALSE(pending.wait(std::chrono::milliseconds(0)).has_value());
        // Creating release lets the slow reader print true, which gives denied. The hung reader
        // ignores the file and must be given up, after which the capture device gives granted.
        std::ofstream(world.release()).put('\n');
        // The reader's own bound (2 s, then it is killed) holds on the blocking pool too.
        auto answer = pending.wait(std::chrono::seconds(15));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, Result<Json>(status));
    }
}

TEST(RequestPermission, DeniedOpensThePrivacyPanelAndRecordsIt) {
    PermissionWorld world(desktop(Switch::on));
    // Denied both opens the panel and reports opened true together with the status.
    EXPECT_EQ(world.call("main", "request_permission"), Result<Json>(Json{{"opened", true}, {"status", "denied"}}));
    EXPECT_EQ(world.panels_started(1), "microphone\n");
    EXPECT_EQ(world.results(), (std::vector<std::pair<std::string, std::string>>{{"microphone", "opened"}}));
}

TEST(RequestPermission, GrantedOpensNothing) {
    PermissionWorld world(desktop(Switch::off));
    EXPECT_EQ(world.call("main", "request_permission"), Result<Json>(Json{{"status", "granted"}}));
    EXPECT_EQ(world.results(), (std::vector<std::pair<std::string, std::string>>{{"microphone", "granted"}}));
    EXPECT_FALSE(std::filesystem::exists(world.panel_log()));
}

TEST(RequestPermission, WithoutASettingsPanelTheOpenersErrorIsTheAnswerAndNothingIsRecorded) {
    PermissionWorld world(desktop(Switch::on, {}, false));
    EXPECT_EQ(world.call("main", "request_permission"),
              error("cannot open the privacy settings: no settings panel found"));
    EXPECT_EQ(world.call("main", "open_privacy_settings"),
              error("cannot open the privacy settings: no settings panel found"));
    EXPECT_TRUE(world.results().empty());
}

TEST(OpenPrivacySettings, OpensThePanelWhateverTheStatus) {
    PermissionWorld world(desktop(Switch::off));
    EXPECT_EQ(world.call("main", "open_privacy_settings"), Result<Json>(nullptr));
    EXPECT_EQ(world.panels_started(1), "microphone\n");
    EXPECT_EQ(world.results(), (std::vector<std::pair<std::string, std::string>>{{"microphone", "opened"}}));
}

TEST(PermissionAndClipCommands, TheOverlayIsRefusedAndClipsAreUnsupported) {
    PermissionWorld world(desktop(Switch::on));
    for (const char* command : {"permission_status", "request_permission", "open_privacy_settings", "clip_start",
                                "clip_stop", "clip_cancel"}) {
        // The origin check comes first, so clip commands from the overlay get the refusal rather
        // than unsupported.
        EXPECT_EQ(world.call("overlay", command), error("Unauthorized origin.")) << command;
    }
    for (const char* command : {"clip_start", "clip_stop", "clip_cancel"}) {
        EXPECT_EQ(world.call("main", command), error("unsupported")) << command;
    }
    // Neither refusal may start the settings program or record a result.
    EXPECT_FALSE(std::filesystem::exists(world.panel_log()));
    EXPECT_TRUE(world.results().empty());
}

}  // namespace
}  // namespace orlavo::permissions

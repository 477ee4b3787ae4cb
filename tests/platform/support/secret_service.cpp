/*
 * Brings up gnome-keyring-daemon, with only its secrets component, on a private dbus-daemon
 * session bus, with HOME and the XDG folders of both inside a temporary folder. One static
 * PrivateSecretService does all the work from its constructor. start() spawns the bus, takes the
 * address from its first output line, and hands that address to the keyring along with an
 * unlocking password on stdin. It then sets DBUS_SESSION_BUS_ADDRESS for this process and waits on
 * a private GLib main loop until the secrets name is owned. The first step that fails ends
 * start(), and its text is kept in failure.
 */
#include "platform/support/secret_service.hpp"

#include <cstdlib>
#include <memory>
#include <optional>

#include <gio/gio.h>

#include "platform/child_process.hpp"
#include "platform/pipe.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::testing {

namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";
// The wait for the secrets name gives up after 20,000 ms, that is 20 s, and start() then reports
// the failure.
constexpr guint kNameWaitMs = 20'000;

// Members are destroyed in reverse order after the destructor body, so the temporary home outlives
// both killed daemons and is removed last.
struct PrivateSecretService {
    TempFolder home;
    std::optional<platform::ChildProcess> bus;
    std::optional<platform::ChildProcess> keyring;
    std::string failure;

    PrivateSecretService() { failure = start(); }

    ~PrivateSecretService() {
        // The keyring, a client of the bus, is stopped before the bus; each kill gets a two-second
        // bound and its outcome is ignored.
        if (keyring) (void)keyring->kill_within(std::chrono::seconds(2));
        if (bus) (void)bus->kill_within(std::chrono::seconds(2));
    }

    std::string start() {
        std::map<std::string, std::string> environment{
            {"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_RUNTIME_DIR", (home / "run").string()},
            {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        };
        // Only run is created here, owner-only, before the bus is told to listen on a socket
        // inside it.
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);

        platform::SpawnOptions bus_options;
        bus_options.program = "dbus-daemon";
        bus_options.search_path = true;
        // --print-address=1 writes the bus address to descriptor 1, the pipe read below; --nofork
        // keeps the daemon as this child, so killing it ends the bus.
        bus_options.arguments = {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                 "--address=unix:path=" + (home / "run" / "bus").string()};
        bus_options.environment = environment;
        bus_options.stdout_mode = platform::Stdio::pipe;
        bus_options.stderr_mode = platform::Stdio::null_device;
        bus_options.stdin_mode = platform::Stdio::null_device;
        auto started_bus = platform::ChildProcess::spawn(bus_options);
        if (!started_bus) return "dbus-daemon: " + started_bus.error().message();
        bus.emplace(std::move(*started_bus));
        platform::LineReader bus_lines(*bus->take_stdout());
        auto address = bus_lines.next_line();
        // A failed read, the end of output before any line and an empty line all count as no
        // address.
        if (!address || !*address || (*address)->empty()) return "dbus-daemon printed no address";
        environment["DBUS_SESSION_BUS_ADDRESS"] = **address;

        platform::SpawnOptions keyring_options;
        keyring_options.program = "gnome-keyring-daemon";
        keyring_options.search_path = true;
        // --unlock makes the daemon read the keyring password from its standard input, the pipe
        // written below.
        keyring_options.arguments = {"--foreground", "--unlock", "--components=secrets"};
        keyring_options.environment = environment;
        keyring_options.stdin_mode = platform::Stdio::pipe;
        keyring_options.stdout_mode = platform::Stdio::null_device;
        keyring_options.stderr_mode = platform::Stdio::null_device;
        auto started_keyring = platform::ChildProcess::spawn(keyring_options);
        if (!started_keyring) return "gnome-keyring-daemon: " + started_keyring.error().message();
        keyring.emplace(std::move(*started_keyring));
        auto password = keyring->take_stdin();
        (void)password->write_all("orlavo-test-password");
        password->close();

        ::setenv("DBUS_SESSION_BUS_ADDRESS", environment["DBUS_SESSION_BUS_ADDRESS"].c_str(), 1);
        // The process variable is set before the wait, so it stays set even when the name never
        // appears.
        return wait_for_secrets(environment["DBUS_SESSION_BUS_ADDRESS"]);
    }

    // Waits until the keyring owns its name on the bus, at most kNameWaitMs.
    static std::string wait_for_secrets(const std::string& address) {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (connection == nullptr) {
            std::string text = error->message;
            g_error_free(error);
            return "cannot reach the private bus: " + text;
        }
        // The watch delivers its callbacks in the thread-default context current at the call, so a
        // private context is pushed first; the loop and the timeout both run on it.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        bool owned = false;
        struct Wait {
            GMainLoop* loop;
            bool* owned;
        } wait{loop, &owned};
        const guint watch = g_bus_watch_name_on_connection(
            connection, kSecretsName, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                auto* waiting = static_cast<Wait*>(data);
                *waiting->owned = true;
                g_main_loop_quit(waiting->loop);
            },
            nullptr, &wait, nullptr);
        GSource* timeout = g_timeout_source_new(kNameWaitMs);
        g_source_set_callback(
            timeout, [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop, nullptr);
        g_source_attach(timeout, context);
        g_main_loop_run(loop);
        g_source_destroy(timeout);
        g_source_unref(timeout);
        g_bus_unwatch_name(watch);
        // Dispatches whatever is still pending on the private context without blocking, before the
        // context is popped and released.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_loop_unref(loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        g_object_unref(connection);
        return owned ? "" : "gnome-keyring-daemon did not take its name on the bus";
    }
};

}  // namespace

// The function-local static is built on the first call only; later calls return the same text
// without starting anything, and the daemons are killed when it is destroyed at exit.
const std::string& start_private_secret_service() {
    static PrivateSecretService service;
    return service.failure;
}

}  // namespace orlavo::testing

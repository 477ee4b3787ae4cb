#pragma once
// Single instance: the first launch listens on a Unix-domain socket named after the bundle identifier
// ($XDG_RUNTIME_DIR/<identifier>.sock, else "<identifier>.<uid>" in the abstract namespace). A later
// launch finds it, hands over its arguments and working folder, and ends with exit code 0 before the backend
// starts (so a broken display does not stop it) and before any other plug-in, the setup hook or a window
// runs. The first instance runs the callback on the event loop.
// A socket file left behind by a crashed instance (nobody listening) is removed and taken over. Looking for
// the socket, removing a stale one and binding a new one happen under a lock on "<identifier>.lock" beside
// it, as does removing it at exit, so launches at the same moment find exactly one first instance.
// Only peers of the same user are heard.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/backend_select.hpp"
#include "framework/plugin.hpp"
#include "platform/file_lock.hpp"
#include "platform/local_socket.hpp"

namespace orlavo::framework {

using SecondInstanceCallback =
    std::function<void(const AppHandle& app, const std::vector<std::string>& args, const std::string& cwd)>;

struct SingleInstanceOptions {
    SecondInstanceCallback on_second_instance;
    std::optional<std::string> identifier;  // default: the configuration's bundle identifier
    EnvironmentLookup env;                  // default: the process environment
};

class SingleInstancePlugin final : public Plugin {
public:
    explicit SingleInstancePlugin(SingleInstanceOptions options);
    ~SingleInstancePlugin() override;

    std::string_view name() const override { return "single-instance"; }
    // Hands over and ends the process, or takes the socket.
    Result<void> before_backend(AppHandle& app) override;
    // Starts listening for later launches.
    Result<void> initialize(AppHandle& app) override;
    void on_exit() override;

    static platform::LocalAddress socket_address(std::string_view identifier, const EnvironmentLookup& env);
    // The lock file beside a socket file; none for an abstract name.
    static std::optional<std::filesystem::path> lock_path(const platform::LocalAddress& address);

private:
    Result<std::optional<platform::FileLock>> lock_socket() const;
    void serve();

    SingleInstanceOptions options_;
    std::weak_ptr<detail::AppCore> core_;
    platform::LocalAddress address_;
    std::unique_ptr<platform::LocalListener> listener_;
    std::thread thread_;
};

}  // namespace orlavo::framework

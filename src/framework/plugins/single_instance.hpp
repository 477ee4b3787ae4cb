#pragma once
// Single instance: the first launch listens on a Unix-domain socket named after the bundle identifier
// ($XDG_RUNTIME_DIR/<identifier>.sock, else "<identifier>.<uid>" in the abstract namespace). A later
// launch finds it, hands over its arguments and working folder, and ends with exit code 0 before any other
// plug-in, the setup hook or a window runs. The first instance runs the callback on the event loop.
// A socket file left behind by a crashed instance (nobody listening) is removed and taken over.
// Only peers of the same user are heard.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/backend_select.hpp"
#include "framework/plugin.hpp"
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
    Result<void> initialize(AppHandle& app) override;
    void on_exit() override;

    static platform::LocalAddress socket_address(std::string_view identifier, const EnvironmentLookup& env);

private:
    void serve();

    SingleInstanceOptions options_;
    std::weak_ptr<detail::AppCore> core_;
    std::unique_ptr<platform::LocalListener> listener_;
    std::thread thread_;
};

}  // namespace orlavo::framework

#include "framework/plugins/single_instance.hpp"

#include <cstdio>

#include "framework/app_core.hpp"
#include "framework/panic.hpp"

namespace orlavo::framework {

namespace {

constexpr std::size_t kMessageLimit = 1 << 20;
constexpr std::chrono::milliseconds kExchangeTimeout{2000};

std::string hand_over_message(const AppHandle& app) {
    Json message = {{"args", app.args()}, {"cwd", app.cwd().string()}};
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

SingleInstancePlugin::SingleInstancePlugin(SingleInstanceOptions options) : options_(std::move(options)) {
    if (!options_.env) options_.env = environment_lookup();
}

SingleInstancePlugin::~SingleInstancePlugin() { on_exit(); }

platform::LocalAddress SingleInstancePlugin::socket_address(std::string_view identifier, const EnvironmentLookup& env) {
    if (auto runtime_dir = env("XDG_RUNTIME_DIR")) {
        return platform::LocalAddress{*runtime_dir + "/" + std::string(identifier) + ".sock", false};
    }
    return platform::LocalAddress{std::string(identifier) + "." + std::to_string(platform::current_user_id()), true};
}

Result<void> SingleInstancePlugin::initialize(AppHandle& app) {
    core_ = app.core();
    std::string identifier = options_.identifier.value_or(app.config().identifier);
    if (identifier.empty()) return std::unexpected(std::string("single instance: no bundle identifier"));
    auto address = socket_address(identifier, options_.env);

    for (int attempt = 0; attempt < 3; ++attempt) {
        auto peer = platform::LocalStream::connect(address);
        if (peer) {
            // Another instance runs: hand over and end.
            auto sent = peer->write_all(hand_over_message(app), kExchangeTimeout);
            peer->shutdown_write();
            if (sent) (void)peer->read_to_end(64, kExchangeTimeout);  // its acknowledgement, or nothing
            request_process_exit(0);
            return std::unexpected(std::string("handed over to the running instance"));
        }
        if (!peer.error().no_listener) return std::unexpected("single instance: " + peer.error().message);
        if (!address.abstract) {
            std::error_code ignored;
            std::filesystem::remove(address.name, ignored);  // a stale socket file from a crashed instance
        }
        auto listener = platform::LocalListener::bind(address);
        if (listener) {
            listener_ = std::make_unique<platform::LocalListener>(std::move(*listener));
            thread_ = std::thread([this] { run_guarded("single-instance listener", [this] { serve(); }); });
            return {};
        }
        if (!platform::LocalListener::address_in_use(listener.error())) {
            return std::unexpected("single instance: " + listener.error());
        }
        // Another first instance bound it a moment ago: try to hand over to it.
    }
    return std::unexpected(std::string("single instance: cannot take or reach the instance socket"));
}

void SingleInstancePlugin::serve() {
    const unsigned me = platform::current_user_id();
    while (true) {
        auto accepted = listener_->accept(std::nullopt);
        if (!accepted) {
            std::fputs(("[desktop] single instance: " + accepted.error() + "\n").c_str(), stderr);
            return;
        }
        if (!*accepted) return;  // woken: the application is ending
        platform::LocalStream peer = std::move(**accepted);
        auto uid = peer.peer_user_id();
        if (!uid || *uid != me) continue;
        auto text = peer.read_to_end(kMessageLimit, kExchangeTimeout);
        if (!text) continue;
        Json message = Json::parse(*text, nullptr, false);
        if (!message.is_object()) continue;
        std::vector<std::string> args;
        if (auto it = message.find("args"); it != message.end() && it->is_array()) {
            for (const auto& arg : *it) {
                if (arg.is_string()) args.push_back(arg.get<std::string>());
            }
        }
        std::string cwd = message.value("cwd", std::string());
        (void)peer.write_all("ok\n", kExchangeTimeout);
        auto core = core_.lock();
        if (!core || !options_.on_second_instance) continue;
        auto callback = options_.on_second_instance;
        std::weak_ptr<detail::AppCore> weak = core;
        (void)core->post([weak, callback, args = std::move(args), cwd = std::move(cwd)] {
            if (auto owner = weak.lock()) callback(AppHandle(owner), args, cwd);
        });
    }
}

void SingleInstancePlugin::on_exit() {
    if (listener_) listener_->wake();
    if (thread_.joinable()) thread_.join();
    listener_.reset();  // closes the socket and removes its file
}

}  // namespace orlavo::framework

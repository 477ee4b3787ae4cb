#include "framework/plugins/single_instance.hpp"

#include <cstdio>

#include "framework/app_core.hpp"
#include "framework/panic.hpp"

namespace orlavo::framework {

namespace {

constexpr std::size_t kMessageLimit = 1 << 20;
constexpr std::chrono::milliseconds kExchangeTimeout{2000};
// Holders keep the lock for a connect, an unlink and a bind, or while the listener stops (its thread may
// be finishing one exchange): a few seconds is ample even on a loaded machine.
constexpr std::chrono::milliseconds kLockTimeout{10'000};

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

std::optional<std::filesystem::path> SingleInstancePlugin::lock_path(const platform::LocalAddress& address) {
    if (address.abstract) return std::nullopt;
    return std::filesystem::path(address.name).replace_extension(".lock");
}

Result<std::optional<platform::FileLock>> SingleInstancePlugin::lock_socket() const {
    auto path = lock_path(address_);
    if (!path) return std::optional<platform::FileLock>{};  // an abstract name vanishes with its listener
    auto lock = platform::FileLock::acquire(*path, kLockTimeout);
    if (!lock) return std::unexpected("single instance: " + lock.error());
    return std::optional<platform::FileLock>(std::move(*lock));
}

Result<void> SingleInstancePlugin::before_backend(AppHandle& app) {
    core_ = app.core();
    std::string identifier = options_.identifier.value_or(app.config().identifier);
    if (identifier.empty()) return std::unexpected(std::string("single instance: no bundle identifier"));
    address_ = socket_address(identifier, options_.env);

    // Two launches at once must not both find nobody, both remove the socket file and both bind: the second
    // would unlink the first one's socket and run beside it. The lock makes connect-remove-bind one step.
    auto lock = lock_socket();
    if (!lock) return std::unexpected(lock.error());
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto peer = platform::LocalStream::connect(address_);
        if (peer) {
            lock->reset();  // the exchange needs no lock: the peer is listening
            // Another instance runs: hand over and end.
            auto sent = peer->write_all(hand_over_message(app), kExchangeTimeout);
            peer->shutdown_write();
            if (sent) (void)peer->read_to_end(64, kExchangeTimeout);  // its acknowledgement, or nothing
            request_process_exit(0);
            return std::unexpected(std::string("handed over to the running instance"));
        }
        if (!peer.error().no_listener) return std::unexpected("single instance: " + peer.error().message);
        if (!address_.abstract) {
            std::error_code ignored;
            std::filesystem::remove(address_.name, ignored);  // a stale socket file from a crashed instance
        }
        auto listener = platform::LocalListener::bind(address_);
        if (listener) {
            listener_ = std::make_unique<platform::LocalListener>(std::move(*listener));
            return {};
        }
        if (!platform::LocalListener::address_in_use(listener.error())) {
            return std::unexpected("single instance: " + listener.error());
        }
        // An abstract name that another first instance bound a moment ago: try to hand over to it.
    }
    return std::unexpected(std::string("single instance: cannot take or reach the instance socket"));
}

Result<void> SingleInstancePlugin::initialize(AppHandle&) {
    // Launches that came in meanwhile wait in the listener's backlog; the backend now runs their callbacks.
    if (listener_) thread_ = std::thread([this] { run_guarded("single-instance listener", [this] { serve(); }); });
    return {};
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
    if (!listener_) return;
    // Closing removes the socket file: under the lock, so that it is never a newer first instance's file
    // that goes. Without the lock (it timed out) the listener still closes.
    auto lock = lock_socket();
    listener_->wake();
    if (thread_.joinable()) thread_.join();
    listener_.reset();
}

}  // namespace orlavo::framework

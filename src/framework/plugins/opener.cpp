/*
 * Checks that the text parses as a URL, then hands it to the handler given at construction, or
 * else to the backend on the event loop. The core is locked again inside the task because the
 * application may end before the task runs.
 */
#include "framework/plugins/opener.hpp"

#include "framework/app_core.hpp"

namespace orlavo::framework {

Result<void> OpenerPlugin::initialize(AppHandle& app) {
    core_ = app.core();
    return {};
}

Result<void> OpenerPlugin::open_url(const std::string& url) const {
    auto core = core_.lock();
    if (!core) return std::unexpected(std::string("the application has ended"));
    if (!util::parse_url(url)) return std::unexpected("not a URL: " + url);
    // The handler is called directly on the calling thread and bypasses the backend.
    if (handler_) return handler_(url);
    std::weak_ptr<detail::AppCore> weak = core;
    return core->on_loop<void>([weak, url]() -> Result<void> {
        auto owner = weak.lock();
        if (!owner) return std::unexpected(std::string("the application has ended"));
        return owner->backend->open_url(url);
    });
}

}  // namespace orlavo::framework

#pragma once
// Opening links with the desktop's handler (the system browser for http and https).

#include <functional>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/plugin.hpp"

namespace orlavo::framework {

// Opens one link; the error text says why it did not open.
using OpenUrlHandler = std::function<Result<void>(const std::string& url)>;

class OpenerPlugin final : public Plugin {
public:
    OpenerPlugin() = default;
    // Links go to `handler` instead of the desktop's handler: for tests and tools that must see what would
    // open, or make it fail, without starting a browser.
    explicit OpenerPlugin(OpenUrlHandler handler) : handler_(std::move(handler)) {}

    std::string_view name() const override { return "opener"; }
    Result<void> initialize(AppHandle& app) override;

    // Hands the URL to the desktop's handler; from any thread. A text that is not a URL is refused.
    Result<void> open_url(const std::string& url) const;

private:
    std::weak_ptr<detail::AppCore> core_;
    OpenUrlHandler handler_;
};

}  // namespace orlavo::framework

#pragma once
// Opening links with the desktop's handler (the system browser for http and https).

#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/plugin.hpp"

namespace orlavo::framework {

class OpenerPlugin final : public Plugin {
public:
    std::string_view name() const override { return "opener"; }
    Result<void> initialize(AppHandle& app) override;

    // Hands the URL to the desktop's handler; from any thread. A text that is not a URL is refused.
    Result<void> open_url(const std::string& url) const;

private:
    std::weak_ptr<detail::AppCore> core_;
};

}  // namespace orlavo::framework

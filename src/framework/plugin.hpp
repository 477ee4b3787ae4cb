#pragma once
// The plug-in interface: plug-ins are prepared (before the backend starts) and then initialised, each step in
// registration order, when the application is built, and told about the end of the event loop in reverse order.

#include <memory>
#include <string_view>

#include "framework/types.hpp"

namespace orlavo::framework {

class AppHandle;
namespace detail {
class AppCore;
}

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Runs before the backend starts: no display is open and no window exists yet, only the context and the
    // launch. A launch that ends here (a second instance handing over) never touches the display.
    // An error stops the build of the application with that error.
    virtual Result<void> before_backend(AppHandle&) { return {}; }
    // An error stops the build of the application with that error.
    virtual Result<void> initialize(AppHandle& app) = 0;
    // After the exit event, before the async runtime drains; runs on the event-loop thread's caller.
    virtual void on_exit() {}
};

}  // namespace orlavo::framework

#pragma once
// The plug-in interface: plug-ins are initialised in registration order when the application is built,
// and told about the end of the event loop in reverse order.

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
    // An error stops the build of the application with that error.
    virtual Result<void> initialize(AppHandle& app) = 0;
    // After the exit event, before the async runtime drains; runs on the event-loop thread's caller.
    virtual void on_exit() {}
};

}  // namespace orlavo::framework

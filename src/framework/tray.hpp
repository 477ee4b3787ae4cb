#pragma once
// The handle of a tray icon built through the application handle.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/menu.hpp"
#include "framework/types.hpp"

namespace orlavo::framework {

class AppHandle;
namespace detail {
class AppCore;
struct TrayRecord;
}  // namespace detail

// Runs on the event-loop thread with the id of the chosen tray menu item.
using TrayMenuHandler = std::function<void(const AppHandle&, const MenuEvent&)>;

class TrayIcon {
public:
    TrayIcon() = default;
    TrayIcon(std::shared_ptr<detail::AppCore> core, std::shared_ptr<detail::TrayRecord> record);

    const std::string& id() const;
    // Each may be called from any thread (carried to the event loop like window calls).
    Result<void> set_menu(std::optional<Menu> menu) const;
    Result<void> set_icon(Image icon) const;
    Result<void> set_tooltip(std::string tooltip) const;

private:
    std::shared_ptr<detail::AppCore> core_;
    std::shared_ptr<detail::TrayRecord> record_;
};

}  // namespace orlavo::framework

/*
 * Turns each TrayIcon setter into a closure that the application core runs on its event loop
 * against the native tray kept in the shared record. A handle with no core or record fails at once
 * with "no tray icon". One whose record has lost its native tray fails on the loop with a message
 * naming the tray's id. The setters move their argument into the closure so it can travel to the
 * loop.
 */
#include "framework/tray.hpp"

#include "framework/app_core.hpp"

namespace orlavo::framework {

TrayIcon::TrayIcon(std::shared_ptr<detail::AppCore> core, std::shared_ptr<detail::TrayRecord> record)
    : core_(std::move(core)), record_(std::move(record)) {}

const std::string& TrayIcon::id() const {
    // A function-local static gives a default-constructed handle a lasting empty string to return
    // by reference.
    static const std::string none;
    return record_ ? record_->id : none;
}

namespace {

template <class Op>
Result<void> call_tray(const std::shared_ptr<detail::AppCore>& core, const std::shared_ptr<detail::TrayRecord>& record,
                       Op op) {
    if (!core || !record) return std::unexpected(std::string("no tray icon"));
    return core->on_loop<void>([record, op = std::move(op)]() -> Result<void> {
        // The native pointer is checked inside the closure, when the loop actually runs it, not
        // when the call is queued.
        if (!record->native) return std::unexpected("the tray icon \"" + record->id + "\" is gone");
        return op(*record->native);
    });
}

}  // namespace

Result<void> TrayIcon::set_menu(std::optional<Menu> menu) const {
    return call_tray(core_, record_, [menu = std::move(menu)](NativeTray& t) { return t.set_menu(menu); });
}
Result<void> TrayIcon::set_icon(Image icon) const {
    return call_tray(core_, record_, [icon = std::move(icon)](NativeTray& t) { return t.set_icon(icon); });
}
Result<void> TrayIcon::set_tooltip(std::string tooltip) const {
    return call_tray(core_, record_, [tooltip = std::move(tooltip)](NativeTray& t) { return t.set_tooltip(tooltip); });
}

}  // namespace orlavo::framework

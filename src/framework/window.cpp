/*
 * Implements Window as a thin handle whose operations run on the event loop through the
 * application core, and WindowBuilder as a collector of WindowOptions handed to the core to build.
 * A Window holds two shared pointers: the core, which runs closures on the loop and returns their
 * Result, and the window record, whose alive flag, label, native window, handler list and mutex
 * the core also sees. Most operations go through call_native, which checks on the loop that the
 * window is alive before touching the native object; close and emit take their own paths through
 * the core.
 */
#include "framework/window.hpp"

#include "framework/app.hpp"
#include "framework/app_core.hpp"

namespace orlavo::framework {

// The label is quoted in the text; handles that refer to no window pass an empty label.
std::string window_gone_error(std::string_view label) {
    return "the window \"" + std::string(label) + "\" does not exist";
}

Window::Window(std::shared_ptr<detail::AppCore> core, std::shared_ptr<detail::WindowRecord> record)
    : core_(std::move(core)), record_(std::move(record)) {}

const std::string& Window::label() const {
    // A function-local static lets a default-constructed handle return an empty label by
    // reference.
    static const std::string none;
    return record_ ? record_->label : none;
}

// Reads the atomic alive flag on the calling thread rather than on the loop; a missing record
// counts as not existing.
bool Window::exists() const { return record_ && record_->alive.load(); }

namespace {

// Runs op with the native window on the event loop; an error when the window is gone.
template <class T, class Op>
Result<T> call_native(const std::shared_ptr<detail::AppCore>& core,
                      const std::shared_ptr<detail::WindowRecord>& record, Op op) {
    // A default-constructed handle fails here, before anything is sent to the loop.
    if (!core || !record) return std::unexpected(window_gone_error(""));
    // The record is captured by shared pointer, so it stays valid while the closure waits; the
    // alive and native checks run inside the closure, so they see the window as it is when the
    // operation runs, not when it was queued.
    return core->on_loop<T>([record, op = std::move(op)]() -> Result<T> {
        if (!record->alive.load() || !record->native) return std::unexpected(window_gone_error(record->label));
        return op(*record->native);
    });
}

}  // namespace

Result<void> Window::show() const {
    return call_native<void>(core_, record_, [](NativeWindow& w) { return w.show(); });
}
Result<void> Window::hide() const {
    return call_native<void>(core_, record_, [](NativeWindow& w) { return w.hide(); });
}
Result<void> Window::set_focus() const {
    return call_native<void>(core_, record_, [](NativeWindow& w) { return w.set_focus(); });
}
Result<void> Window::minimize() const {
    return call_native<void>(core_, record_, [](NativeWindow& w) { return w.minimize(); });
}
Result<void> Window::unminimize() const {
    return call_native<void>(core_, record_, [](NativeWindow& w) { return w.unminimize(); });
}
// Skips call_native because it needs only the alive flag, not the native window, and hands the
// record to the core's close_window instead of calling the native window directly.
Result<void> Window::close() const {
    if (!core_ || !record_) return std::unexpected(window_gone_error(""));
    // Copies of both pointers are captured so the closure keeps the core and the record alive
    // while it is queued.
    auto core = core_;
    auto record = record_;
    return core_->on_loop<void>([core, record]() -> Result<void> {
        if (!record->alive.load()) return std::unexpected(window_gone_error(record->label));
        core->close_window(record);
        return {};
    });
}
Result<void> Window::destroy() const {
    // The native destroy returns nothing, so the closure supplies the success value itself.
    return call_native<void>(core_, record_, [](NativeWindow& w) -> Result<void> {
        w.destroy();
        return {};
    });
}
Result<bool> Window::is_visible() const {
    return call_native<bool>(core_, record_, [](NativeWindow& w) { return w.is_visible(); });
}
Result<void> Window::set_always_on_top(bool on) const {
    return call_native<void>(core_, record_, [on](NativeWindow& w) { return w.set_always_on_top(on); });
}
Result<bool> Window::is_always_on_top() const {
    return call_native<bool>(core_, record_, [](NativeWindow& w) { return w.is_always_on_top(); });
}
Result<void> Window::set_position(const Position& position) const {
    return call_native<void>(core_, record_, [position](NativeWindow& w) { return w.set_position(position); });
}
Result<void> Window::set_size(const Size& size) const {
    return call_native<void>(core_, record_, [size](NativeWindow& w) { return w.set_size(size); });
}
Result<PhysicalPosition> Window::outer_position() const {
    return call_native<PhysicalPosition>(core_, record_, [](NativeWindow& w) { return w.outer_position(); });
}
Result<PhysicalPosition> Window::inner_position() const {
    return call_native<PhysicalPosition>(core_, record_, [](NativeWindow& w) { return w.inner_position(); });
}
Result<PhysicalSize> Window::outer_size() const {
    return call_native<PhysicalSize>(core_, record_, [](NativeWindow& w) { return w.outer_size(); });
}
Result<PhysicalSize> Window::inner_size() const {
    return call_native<PhysicalSize>(core_, record_, [](NativeWindow& w) { return w.inner_size(); });
}
Result<double> Window::scale_factor() const {
    return call_native<double>(core_, record_, [](NativeWindow& w) { return w.scale_factor(); });
}
Result<std::optional<Monitor>> Window::current_monitor() const {
    return call_native<std::optional<Monitor>>(core_, record_, [](NativeWindow& w) { return w.current_monitor(); });
}
Result<std::string> Window::url() const {
    return call_native<std::string>(core_, record_, [](NativeWindow& w) { return w.url(); });
}
Result<void> Window::navigate(const std::string& url) const {
    // The record is captured a second time because call_native passes only the native window to
    // op, while the navigation check is on the record.
    auto record = record_;
    return call_native<void>(core_, record_, [record, url](NativeWindow& w) -> Result<void> {
        // A refused URL ends here with an error that names it, and w.navigate is never reached.
        if (!record->navigation_allowed(url)) return std::unexpected("navigation to " + url + " refused");
        return w.navigate(url);
    });
}
Result<void> Window::eval(std::string script, ScriptTrace trace) const {
    return call_native<void>(core_, record_, [script = std::move(script), trace = std::move(trace)](NativeWindow& w) {
        return w.eval(script, trace);
    });
}
Result<void> Window::snapshot(SnapshotDone done) const {
    // done is moved into the closure and goes to the loop with the request; an error from
    // call_native means the closure never ran, so done is never called.
    return call_native<void>(core_, record_, [done = std::move(done)](NativeWindow& w) { return w.snapshot(done); });
}
Result<void> Window::start_dragging() const {
    return call_native<void>(core_, record_, [](NativeWindow& w) { return w.start_dragging(); });
}
Result<void> Window::set_ignore_cursor_events(bool ignore) const {
    return call_native<void>(core_, record_, [ignore](NativeWindow& w) { return w.set_ignore_cursor_events(ignore); });
}
Result<void> Window::set_title(std::string title) const {
    return call_native<void>(core_, record_, [title = std::move(title)](NativeWindow& w) { return w.set_title(title); });
}
Result<void> Window::set_menu(std::optional<Menu> menu) const {
    return call_native<void>(core_, record_, [menu = std::move(menu)](NativeWindow& w) { return w.set_menu(menu); });
}
Result<void> Window::emit(std::string_view event, const Json& payload) const {
    // Unlike the other operations, emit does not check the alive flag here; it passes the core the
    // label, not the record.
    if (!core_ || !record_) return std::unexpected(window_gone_error(""));
    return core_->emit(record_->label, std::string(event), payload);
}
void Window::on_window_event(WindowEventHandler handler) const {
    // An empty handler, or a handle with no record, is silently ignored.
    if (!record_ || !handler) return;
    // The handler list changes only under the record's mutex, and handlers are added only while
    // the alive flag is set.
    std::lock_guard lock(record_->mutex);
    if (record_->alive.load()) record_->handlers.push_back(std::move(handler));
}

// The AppHandle shares this handle's core; a default Window gives an AppHandle with no core.
AppHandle Window::app() const { return AppHandle(core_); }

// ---- WindowBuilder ---------------------------------------------------------------------------------

WindowBuilder::WindowBuilder(AppHandle app, std::string label, std::string url) : core_(app.core()) {
    // Label and URL are only stored here; nothing checks them before build.
    options_.label = std::move(label);
    options_.url = std::move(url);
}

WindowBuilder& WindowBuilder::title(std::string title) {
    options_.title = std::move(title);
    return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    // The builder takes sizes and position in logical units only.
    options_.inner_size = LogicalSize{width, height};
    return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    options_.min_inner_size = LogicalSize{width, height};
    return *this;
}
WindowBuilder& WindowBuilder::position(double x, double y) {
    options_.position = LogicalPosition{x, y};
    return *this;
}
WindowBuilder& WindowBuilder::center(bool on) {
    options_.center = on;
    return *this;
}
WindowBuilder& WindowBuilder::decorations(bool on) {
    options_.decorations = on;
    return *this;
}
WindowBuilder& WindowBuilder::resizable(bool on) {
    options_.resizable = on;
    return *this;
}
WindowBuilder& WindowBuilder::visible(bool on) {
    options_.visible = on;
    return *this;
}
WindowBuilder& WindowBuilder::transparent(bool on) {
    options_.transparent = on;
    return *this;
}
WindowBuilder& WindowBuilder::skip_taskbar(bool on) {
    options_.skip_taskbar = on;
    return *this;
}
WindowBuilder& WindowBuilder::focused(bool on) {
    options_.focused = on;
    return *this;
}
WindowBuilder& WindowBuilder::focusable(bool on) {
    options_.focusable = on;
    return *this;
}
WindowBuilder& WindowBuilder::always_on_top(bool on) {
    options_.always_on_top = on;
    return *this;
}
WindowBuilder& WindowBuilder::visible_on_all_workspaces(bool on) {
    options_.visible_on_all_workspaces = on;
    return *this;
}
WindowBuilder& WindowBuilder::shadow(bool on) {
    options_.shadow = on;
    return *this;
}
WindowBuilder& WindowBuilder::menu(Menu menu) {
    options_.menu = std::move(menu);
    return *this;
}
WindowBuilder& WindowBuilder::user_agent(std::string agent) {
    options_.user_agent = std::move(agent);
    return *this;
}
WindowBuilder& WindowBuilder::background_color(Rgba color) {
    options_.background_color = color;
    return *this;
}
WindowBuilder& WindowBuilder::webview_background_color(Rgba color) {
    options_.webview_background_color = color;
    return *this;
}
WindowBuilder& WindowBuilder::initialization_script(std::string source, ScriptTrace trace) {
    // Each call appends, so scripts keep the order in which they were added.
    options_.init_scripts.push_back(InitScript{std::move(source), std::move(trace)});
    return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationFilter filter) {
    // Only one filter is kept: a later call replaces an earlier one.
    options_.navigation_filter = std::move(filter);
    return *this;
}
WindowBuilder& WindowBuilder::on_page_load(PageLoadHandler handler) {
    options_.on_page_load = std::move(handler);
    return *this;
}
WindowBuilder& WindowBuilder::on_window_event(WindowEventHandler handler) {
    // Unlike Window::on_window_event, which appends, this replaces any handler set before.
    options_.on_window_event = std::move(handler);
    return *this;
}

Result<Window> WindowBuilder::build() {
    // A builder made from an AppHandle without a core fails here; otherwise the whole options
    // record goes to the core's build_window.
    if (!core_) return std::unexpected(std::string("the window builder has no application"));
    return core_->build_window(options_);
}

}  // namespace orlavo::framework

/*
 * Implements a windowless backend that records what the framework asks of windows, trays, dialogs
 * and the URL opener in snapshots guarded by mutex_, and writes each action to an optional trace
 * file. run_loop is a single event loop that runs the tasks queued through post in order; window
 * events, focus changes and dialog answers reach the host through that queue. The driving methods
 * (drive, invoke, post_message, navigate, user_close, click_menu and the rest) act as a page or
 * the user by posting work onto the loop and waiting for it. PendingInvoke lets a caller wait for
 * a command's answer with a time-out, and also learn when the loop ended before answering.
 */
#include "framework/headless/headless_backend.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "framework/redaction.hpp"

namespace orlavo::framework::headless {

using ordered = nlohmann::ordered_json;

namespace {

// Logical size used when the options give no inner_size; create_window converts it to physical
// pixels with the monitor's scale factor.
constexpr double kDefaultWidth = 800;
constexpr double kDefaultHeight = 600;

// A missing menu is written to the trace as JSON null.
Json menu_or_null(const std::optional<Menu>& menu) { return menu ? to_json(*menu) : Json(); }

}  // namespace

// Geometry create_window uses when no monitors are configured; its work area is 40 pixels shorter
// than the screen. primary_monitor and current_monitor do not return it: with no monitors
// configured they answer none.
Monitor HeadlessOptions::default_monitor() {
    Monitor monitor;
    monitor.name = "headless-0";
    monitor.position = {0, 0};
    monitor.size = {1920, 1080};
    monitor.work_area_position = {0, 0};
    monitor.work_area_size = {1920, 1040};
    monitor.scale_factor = 1.0;
    return monitor;
}

// Tracing is on only when ORLAVO_HEADLESS_TRACE is set to a non-empty path; an empty value counts
// as unset.
HeadlessOptions HeadlessOptions::from_environment() {
    HeadlessOptions options;
    const char* path = std::getenv("ORLAVO_HEADLESS_TRACE");
    if (path != nullptr && *path != '\0') options.trace_path = std::filesystem::path(path);
    return options;
}

// A one-shot answer cell shared by a PendingInvoke and the reply callback of its call; mutex_
// guards answer_, and answered_ wakes any thread waiting in wait_for.
class PendingInvoke::Slot {
public:
    // The first answer stays; later ones are dropped.
    void answer(Result<OrderedJson> result) {
        {
            std::lock_guard lock(mutex_);
            if (answer_) return;
            answer_.emplace(std::move(result));
        }
        // Without a waiter this is no system call (a promise's set_value always makes one).
        answered_.notify_all();
    }
    // Returns none on time-out; otherwise the answer is copied rather than moved out, so several
    // waits on the same call each see it.
    std::optional<Result<OrderedJson>> wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!answered_.wait_for(lock, timeout, [this] { return answer_.has_value(); })) return std::nullopt;
        return *answer_;
    }

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<Result<OrderedJson>> answer_;
};

namespace {

// The answering side of one call: whoever holds the last copy of the reply drops this, and a call that was
// never answered (its task dropped when the loop ended) then learns so.
struct SlotAnswerer {
    std::shared_ptr<PendingInvoke::Slot> slot;
    // When the reply was already answered, this error is dropped by the first-answer rule, so the
    // destructor only matters for a call that got no answer.
    ~SlotAnswerer() { slot->answer(std::unexpected(std::string("the event loop ended first"))); }
};

}  // namespace

// A PendingInvoke without a slot reports no answer, just as a time-out does.
std::optional<Result<OrderedJson>> PendingInvoke::wait_ordered(std::chrono::milliseconds timeout) const {
    if (!slot_) return std::nullopt;
    return slot_->wait_for(timeout);
}

// Converts an ordered JSON answer to Json; an error is passed through unchanged.
std::optional<Result<Json>> PendingInvoke::wait(std::chrono::milliseconds timeout) const {
    auto answer = wait_ordered(timeout);
    if (!answer) return std::nullopt;
    if (!*answer) return Result<Json>(std::unexpected(answer->error()));
    return Result<Json>(Json(**answer));
}

// Shared by the backend's windows_ list, the HeadlessWindow and the tasks posted for it; its
// snapshot is read and written only under mutex_.
struct HeadlessBackend::WindowState {
    WindowSnapshot snapshot;
    std::shared_ptr<WindowHost> host;  // reset once destroyed
};

// on_menu is the callback click_tray_menu calls for an item of this tray's menu.
struct HeadlessBackend::TrayState {
    TrayRecordSnapshot snapshot;
    std::function<void(const MenuEvent&)> on_menu;
};

// ---- native window and tray ------------------------------------------------------------------------

class HeadlessWindow final : public NativeWindow {
public:
    // Each operation changes the shared snapshot under the backend's mutex_, then writes its trace
    // line after releasing the lock.
    HeadlessWindow(HeadlessBackend& backend, std::shared_ptr<HeadlessBackend::WindowState> state)
        : backend_(backend), state_(std::move(state)) {}

    // Also clears minimized; focus is not changed by showing.
    Result<void> show() override {
        update("window.show", [](WindowSnapshot& s) {
            s.visible = true;
            s.minimized = false;
            ++s.show_count;
        });
        return {};
    }
    // drop_focus clears the focus only when this window held it, and then posts a focus-lost event
    // to the host.
    Result<void> hide() override {
        update("window.hide", [](WindowSnapshot& s) {
            s.visible = false;
            ++s.hide_count;
        });
        backend_.drop_focus(state_);
        return {};
    }
    Result<void> snapshot(SnapshotDone done) override {
        return backend_.take_snapshot(state_->snapshot.label, std::move(done));
    }
    Result<void> set_focus() override {
        backend_.focus_window(state_);
        return {};
    }
    // Minimising takes the focus away in the same way as hide.
    Result<void> minimize() override {
        update("window.minimize", [](WindowSnapshot& s) { s.minimized = true; });
        backend_.drop_focus(state_);
        return {};
    }
    Result<void> unminimize() override {
        update("window.unminimize", [](WindowSnapshot& s) {
            s.minimized = false;
            ++s.unminimize_count;
        });
        return {};
    }
    Result<bool> is_visible() override {
        std::lock_guard lock(backend_.mutex_);
        return state_->snapshot.visible;
    }
    Result<void> set_always_on_top(bool on) override {
        update("window.always_on_top", [on](WindowSnapshot& s) { s.always_on_top = on; }, ordered{{"value", on}});
        return {};
    }
    Result<bool> is_always_on_top() override {
        std::lock_guard lock(backend_.mutex_);
        return state_->snapshot.always_on_top;
    }
    // The trace line is written on every call, but a moved event is posted only when the physical
    // position differs from the recorded one, so setting the same position twice posts one event.
    Result<void> set_position(const Position& position) override {
        PhysicalPosition physical;
        bool changed = false;
        {
            std::lock_guard lock(backend_.mutex_);
            physical = to_physical(position, state_->snapshot.scale_factor);
            changed = physical != state_->snapshot.position;
            state_->snapshot.position = physical;
        }
        backend_.trace("window.position", ordered{{"window", label()}, {"x", physical.x}, {"y", physical.y}});
        if (changed) post_event(WindowEvent::moved_to(physical));
        return {};
    }
    // As set_position: always traced, and a resized event only when the physical size changed.
    Result<void> set_size(const Size& size) override {
        PhysicalSize physical;
        bool changed = false;
        {
            std::lock_guard lock(backend_.mutex_);
            physical = to_physical(size, state_->snapshot.scale_factor);
            changed = physical != state_->snapshot.size;
            state_->snapshot.size = physical;
        }
        backend_.trace("window.size",
                       ordered{{"window", label()}, {"width", physical.width}, {"height", physical.height}});
        if (changed) post_event(WindowEvent::resized_to(physical));
        return {};
    }
    // Headless windows have no frame: outer and inner geometry are the same.
    Result<PhysicalPosition> outer_position() override { return inner_position(); }
    Result<PhysicalPosition> inner_position() override {
        std::lock_guard lock(backend_.mutex_);
        return state_->snapshot.position;
    }
    Result<PhysicalSize> outer_size() override { return inner_size(); }
    Result<PhysicalSize> inner_size() override {
        std::lock_guard lock(backend_.mutex_);
        return state_->snapshot.size;
    }
    Result<double> scale_factor() override {
        std::lock_guard lock(backend_.mutex_);
        return state_->snapshot.scale_factor;
    }
    // Answers the first configured monitor, or none when none are configured.
    Result<std::optional<Monitor>> current_monitor() override { return backend_.primary_monitor(); }
    Result<std::string> url() override {
        std::lock_guard lock(backend_.mutex_);
        return state_->snapshot.url;
    }
    // Loads at once on the calling thread, without asking the host's navigation_allowed as
    // HeadlessBackend::navigate does.
    Result<void> navigate(const std::string& url) override {
        backend_.load_page(state_, url);
        return {};
    }
    // No script runs; the script and its trace are only recorded in snapshot.scripts, and written
    // to the trace through script_json.
    Result<void> eval(const std::string& script, const ScriptTrace& trace) override {
        {
            std::lock_guard lock(backend_.mutex_);
            state_->snapshot.scripts.push_back(EvaluatedScript{script, trace});
        }
        backend_.trace("window.eval", ordered{{"window", label()}, {"script", script_json(script, trace)}});
        return {};
    }
    Result<void> start_dragging() override {
        update("window.drag", [](WindowSnapshot& s) { ++s.drag_count; });
        return {};
    }
    Result<void> set_ignore_cursor_events(bool ignore) override {
        update("window.ignore_cursor_events", [ignore](WindowSnapshot& s) { s.ignore_cursor_events = ignore; },
               ordered{{"value", ignore}});
        return {};
    }
    Result<void> set_title(const std::string& title) override {
        update("window.title", [&title](WindowSnapshot& s) { s.title = title; }, ordered{{"title", title}});
        return {};
    }
    Result<void> set_menu(const std::optional<Menu>& menu) override {
        update("menu.set", [&menu](WindowSnapshot& s) { s.menu = menu; }, ordered{{"menu", menu_or_null(menu)}});
        return {};
    }
    // Records the event with its own copy of the listeners; only the trace line has the payload
    // passed through redact_json.
    void deliver_event(const std::string& event, const Json& payload,
                       std::span<const PageListener> listeners) override {
        {
            std::lock_guard lock(backend_.mutex_);
            state_->snapshot.events.push_back(
                DeliveredEvent{event, payload, std::vector<PageListener>(listeners.begin(), listeners.end())});
        }
        backend_.trace("event.emit", ordered{{"window", label()}, {"event", event}, {"payload", redact_json(payload)}});
    }
    // A second call returns at the destroyed check, so host->destroyed runs at most once. The host
    // is moved out of the state, so tasks queued for this window later find no host and do
    // nothing; the host is told after the lock is released.
    void destroy() override {
        std::shared_ptr<WindowHost> host;
        {
            std::lock_guard lock(backend_.mutex_);
            if (state_->snapshot.destroyed) return;
            state_->snapshot.destroyed = true;
            state_->snapshot.visible = false;
            state_->snapshot.focused = false;
            if (backend_.focused_label_ == state_->snapshot.label) backend_.focused_label_.clear();
            host = std::move(state_->host);
        }
        backend_.trace("window.close", ordered{{"window", label()}});
        if (host) host->destroyed();
    }

private:
    std::string label() const { return state_->snapshot.label; }  // fixed at creation

    // Applies the change under the lock, then builds the trace line with "window" first and the
    // extra fields after it in their order; an extra field named "window" would replace the label.
    void update(std::string_view action, const std::function<void(WindowSnapshot&)>& change,
                ordered fields = ordered::object()) {
        {
            std::lock_guard lock(backend_.mutex_);
            change(state_->snapshot);
        }
        ordered line = ordered{{"window", label()}};
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
        backend_.trace(action, line);
    }

    // The host is read under the lock; a destroyed window has none, so nothing is posted. The task
    // keeps its own copy of the host pointer.
    void post_event(WindowEvent event) {
        std::shared_ptr<WindowHost> host;
        {
            std::lock_guard lock(backend_.mutex_);
            host = state_->host;
        }
        if (!host) return;
        backend_.post([host, event]() mutable { host->window_event(event); });
    }

    HeadlessBackend& backend_;
    std::shared_ptr<HeadlessBackend::WindowState> state_;
};

// Trays record menu, icon and tooltip changes in their snapshot and count how often the menu and
// icon were set.
class HeadlessTray final : public NativeTray {
public:
    HeadlessTray(HeadlessBackend& backend, std::shared_ptr<HeadlessBackend::TrayState> state)
        : backend_(backend), state_(std::move(state)) {}

    Result<void> set_menu(const std::optional<Menu>& menu) override {
        {
            std::lock_guard lock(backend_.mutex_);
            // While fail_tray_menus holds an error, set_menu fails with it and leaves menu and
            // menu_sets unchanged.
            if (backend_.tray_menu_failure_) return std::unexpected(*backend_.tray_menu_failure_);
            state_->snapshot.menu = menu;
            ++state_->snapshot.menu_sets;
        }
        backend_.trace("tray.menu", ordered{{"tray", state_->snapshot.id}, {"menu", menu_or_null(menu)}});
        return {};
    }
    // Only the icon's width and height go to the trace.
    Result<void> set_icon(const Image& icon) override {
        {
            std::lock_guard lock(backend_.mutex_);
            state_->snapshot.icon = icon;
            ++state_->snapshot.icon_sets;
        }
        backend_.trace("tray.icon", ordered{{"tray", state_->snapshot.id}, {"width", icon.width}, {"height", icon.height}});
        return {};
    }
    Result<void> set_tooltip(const std::string& tooltip) override {
        {
            std::lock_guard lock(backend_.mutex_);
            state_->snapshot.tooltip = tooltip;
        }
        backend_.trace("tray.tooltip", ordered{{"tray", state_->snapshot.id}, {"tooltip", tooltip}});
        return {};
    }

private:
    HeadlessBackend& backend_;
    std::shared_ptr<HeadlessBackend::TrayState> state_;
};

// ---- backend -------------------------------------------------------------------------------------

HeadlessBackend::HeadlessBackend(HeadlessOptions options) : options_(std::move(options)) {
    // When the trace file cannot be opened, the backend says so on stderr and runs without tracing
    // rather than failing.
    if (options_.trace_path) {
        trace_ = std::make_unique<TraceWriter>(*options_.trace_path);
        if (!trace_->is_open()) {
            std::fputs(("[desktop] cannot open the trace file " + options_.trace_path->string() + "\n").c_str(), stderr);
            trace_.reset();
        }
    }
}

HeadlessBackend::~HeadlessBackend() = default;

// host_ is used only by click_menu, which fails until attach has been called.
void HeadlessBackend::attach(BackendHost& host) { host_ = &host; }

void HeadlessBackend::trace(std::string_view action, const ordered& fields) {
    if (trace_) trace_->write(action, fields);
}

// The loop thread is recorded and running_ set before on_started runs, so on_loop_thread is
// already true inside that callback.
void HeadlessBackend::run_loop(const std::function<void()>& on_started) {
    {
        std::lock_guard lock(loop_mutex_);
        loop_thread_ = std::this_thread::get_id();
        running_ = true;
    }
    on_started();
    // The loop takes every task queued so far at once, so posters and the loop meet on the lock once per
    // batch rather than once per task.
    std::deque<std::function<void()>> batch;
    while (true) {
        {
            std::unique_lock lock(loop_mutex_);
            // idle_ tells post whether the loop may be asleep, so posters skip the notify while a
            // batch runs; the wait re-checks the queue under the lock, so a task pushed just
            // before sleeping is not missed.
            idle_ = true;
            loop_cv_.wait(lock, [this] { return quit_.load() || !queue_.empty(); });
            idle_ = false;
            // Quit wins over queued tasks: once it is set, nothing else in the queue runs.
            if (quit_.load()) break;
            batch.swap(queue_);
        }
        // Quit is checked between tasks, so a task that calls quit is the last one of its batch to
        // run.
        while (!batch.empty() && !quit_.load()) {
            auto task = std::move(batch.front());
            batch.pop_front();
            task();
        }
        if (!batch.empty()) {
            // Quit came in the middle: what is left is dropped below, in order, with the rest.
            std::lock_guard lock(loop_mutex_);
            // Inserted at the front, so the rest of the batch stays ahead of tasks posted while it
            // ran.
            queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            batch.clear();
        }
    }
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(loop_mutex_);
        // ended_ is set under the same lock post checks, so every task is either among the dropped
        // ones or refused by post.
        ended_ = true;
        running_ = false;
        dropped.swap(queue_);
    }
    // Destroying the dropped tasks breaks their promises, so waiters learn that no answer will come.
}

// Tasks may be posted before run_loop starts; they wait in the queue. Answers false once the loop
// has ended, and the task is then destroyed without running.
bool HeadlessBackend::post(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard lock(loop_mutex_);
        if (ended_) return false;
        queue_.push_back(std::move(task));
        wake = idle_;
    }
    if (wake) loop_cv_.notify_one();
    return true;
}

// When quit comes before run_loop, the loop still calls on_started and then ends at the first
// check without running queued tasks.
void HeadlessBackend::quit() {
    {
        std::lock_guard lock(loop_mutex_);
        quit_ = true;
    }
    loop_cv_.notify_all();
}

// False before run_loop has started and after it has returned.
bool HeadlessBackend::on_loop_thread() const {
    return running_.load() && loop_thread_.load() == std::this_thread::get_id();
}

bool HeadlessBackend::loop_running() const { return running_.load(); }

// The configured slow part is taken and run at most once, outside the lock, so it can block this
// creation without holding mutex_; the failure check comes after it.
Result<std::shared_ptr<NativeWindow>> HeadlessBackend::create_window(const WindowOptions& options,
                                                                    std::shared_ptr<WindowHost> host) {
    std::function<void()> slow_part;
    {
        std::lock_guard lock(mutex_);
        slow_part = std::exchange(creation_slow_part_, nullptr);
    }
    if (slow_part) slow_part();
    auto state = std::make_shared<WindowState>();
    state->host = host;
    {
        std::lock_guard lock(mutex_);
        // The failure stays set until fail_window_creation(nullopt), so every creation fails
        // meanwhile, and the failed window is not added to windows_.
        if (creation_failure_) return std::unexpected(*creation_failure_);
        Monitor monitor = options_.monitors.empty() ? HeadlessOptions::default_monitor() : options_.monitors.front();
        // A non-positive scale factor is treated as 1.
        double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
        auto& s = state->snapshot;
        s.label = options.label;
        s.options = options;
        s.title = options.title;
        s.scale_factor = scale;
        s.visible = options.visible;
        s.always_on_top = options.always_on_top;
        s.menu = options.menu;
        LogicalSize logical = options.inner_size.value_or(LogicalSize{kDefaultWidth, kDefaultHeight});
        s.size = to_physical(Size(logical), scale);
        LogicalRect area = logical_work_area(monitor);
        // Centring wins over an explicit position; with neither, the window sits at the work
        // area's top-left corner. With a logical work area of 1920 by 1040 at the origin and the
        // default 800 by 600 size, centring gives logical (560, 220).
        if (options.center) {
            s.position = to_physical(Position(LogicalPosition{area.x + (area.width - logical.width) / 2,
                                                              area.y + (area.height - logical.height) / 2}),
                                     scale);
        } else if (options.position) {
            s.position = to_physical(Position(*options.position), scale);
        } else {
            s.position = to_physical(Position(LogicalPosition{area.x, area.y}), scale);
        }
        // windows_ also keeps destroyed windows; lookups search from the back, so a reused label
        // finds the newest window.
        windows_.push_back(state);
    }
    trace("window.create", ordered{{"window", options.label}, {"options", to_json(options)}});
    auto native = std::make_shared<HeadlessWindow>(*this, state);
    // The first focus is posted only for a window that is visible, focused and focusable.
    if (options.visible && options.focused && options.focusable) {
        post([this, state] { focus_window(state); });
    }
    // The first page load is posted after the focus task, and is skipped when the window was
    // destroyed before the loop reached it.
    post([this, state, url = options.url] {
        std::shared_ptr<WindowHost> target;
        {
            std::lock_guard lock(mutex_);
            target = state->host;
        }
        if (target) load_page(state, url);
    });
    return std::shared_ptr<NativeWindow>(native);
}

// Runs on the calling thread: the URL and a new document number are recorded even when the window
// has no host, and then the host hears started, committed and finished in that order.
void HeadlessBackend::load_page(const std::shared_ptr<WindowState>& window, const std::string& url) {
    std::shared_ptr<WindowHost> host;
    std::string label;
    std::uint64_t document = 0;
    {
        std::lock_guard lock(mutex_);
        host = window->host;
        label = window->snapshot.label;
        window->snapshot.url = url;
        window->snapshot.loaded_urls.push_back(url);
        // Document numbers start at 1 for the first load and grow with each load of the window;
        // post_message uses them to discard answers for an older document.
        document = ++window->snapshot.document;
    }
    if (!host) return;
    trace("window.navigate", ordered{{"window", label}, {"url", redact_url(url)}});
    host->page_load(PageLoadEvent{PageLoadEvent::Stage::started, url});
    host->document_committed(document);
    host->page_load(PageLoadEvent{PageLoadEvent::Stage::finished, url});
}

// Focusing a window that already has the focus still counts in focus_count but posts no event. On
// a change, the window that loses the focus is told before the one that gains it. A destroyed
// window is ignored.
void HeadlessBackend::focus_window(const std::shared_ptr<WindowState>& window) {
    std::shared_ptr<WindowState> previous;
    std::string label;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        if (window->snapshot.destroyed) return;
        label = window->snapshot.label;
        ++window->snapshot.focus_count;
        changed = focused_label_ != label;
        if (changed) {
            // The previous window is looked up by label among live windows, so a destroyed one
            // gets no focus-lost event.
            if (!focused_label_.empty()) previous = live_window(focused_label_);
            if (previous) previous->snapshot.focused = false;
            focused_label_ = label;
        }
        window->snapshot.focused = true;
    }
    trace("window.focus", ordered{{"window", label}});
    auto notify = [this](const std::shared_ptr<WindowState>& target, bool focused) {
        std::shared_ptr<WindowHost> host;
        {
            std::lock_guard lock(mutex_);
            host = target->host;
        }
        if (host) post([host, focused] {
            auto event = WindowEvent::focus_changed(focused);
            host->window_event(event);
        });
    };
    if (previous) notify(previous, false);
    if (changed) notify(window, true);
}

// Acts only when this window holds the focus; otherwise neither the snapshot nor the host is
// touched.
void HeadlessBackend::drop_focus(const std::shared_ptr<WindowState>& window) {
    std::shared_ptr<WindowHost> host;
    {
        std::lock_guard lock(mutex_);
        if (focused_label_ != window->snapshot.label) return;
        focused_label_.clear();
        window->snapshot.focused = false;
        host = window->host;
    }
    if (host) post([host] {
        auto event = WindowEvent::focus_changed(false);
        host->window_event(event);
    });
}

// Reads windows_ without locking: callers hold mutex_. Searches from the newest window and skips
// destroyed ones.
std::shared_ptr<HeadlessBackend::WindowState> HeadlessBackend::live_window(std::string_view label) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if ((*it)->snapshot.label == label && !(*it)->snapshot.destroyed) return *it;
    }
    return nullptr;
}

std::optional<Monitor> HeadlessBackend::primary_monitor() {
    std::lock_guard lock(mutex_);
    if (options_.monitors.empty()) return std::nullopt;
    return options_.monitors.front();
}

std::vector<Monitor> HeadlessBackend::monitors() {
    std::lock_guard lock(mutex_);
    return options_.monitors;
}

Result<void> HeadlessBackend::set_app_menu(const std::optional<Menu>& menu) {
    {
        std::lock_guard lock(mutex_);
        app_menu_ = menu;
    }
    trace("menu.set", ordered{{"window", nullptr}, {"menu", menu_or_null(menu)}});
    return {};
}

// The tray's state is built before the lock, and only adding it to trays_ is done under mutex_.
Result<std::shared_ptr<NativeTray>> HeadlessBackend::create_tray(const TrayIconOptions& options,
                                                                std::function<void(const MenuEvent&)> on_menu) {
    auto state = std::make_shared<TrayState>();
    state->snapshot.id = options.id;
    state->snapshot.icon = options.icon;
    state->snapshot.tooltip = options.tooltip;
    state->snapshot.menu = options.menu;
    state->snapshot.menu_on_left_click = options.menu_on_left_click;
    state->on_menu = std::move(on_menu);
    {
        std::lock_guard lock(mutex_);
        trays_.push_back(state);
    }
    trace("tray.create", ordered{{"tray", options.id},
                                 {"tooltip", options.tooltip},
                                 {"icon", ordered{{"width", options.icon.width}, {"height", options.icon.height}}},
                                 {"menu", menu_or_null(options.menu)},
                                 {"menuOnLeftClick", options.menu_on_left_click}});
    return std::shared_ptr<NativeTray>(std::make_shared<HeadlessTray>(*this, state));
}

// The answer is true when dialog_answer is set or the dialog has no cancel label; for example, a
// dialog with a cancel label while dialog_answer is false answers false.
void HeadlessBackend::show_dialog(const MessageDialog& dialog, std::function<void(bool)> on_answer) {
    bool answer = false;
    {
        std::lock_guard lock(mutex_);
        answer = options_.dialog_answer || !dialog.cancel_label;  // a lone OK button can only say OK
        dialogs_.push_back(DialogRecord{dialog, answer});
    }
    trace("dialog.show", ordered{{"title", dialog.title},
                                 {"message", dialog.message},
                                 {"kind", to_string(dialog.kind)},
                                 {"answer", answer}});
    if (options_.dialogs_to_stderr) {
        std::string line = "[dialog] " + std::string(to_string(dialog.kind)) + ": " + dialog.title + ": " +
                           dialog.message + "\n";
        std::fputs(line.c_str(), stderr);
    }
    // The answer reaches on_answer only through the loop, never during this call.
    if (on_answer) post([on_answer = std::move(on_answer), answer] { on_answer(answer); });
}

// Nothing is opened: the URL is recorded in full, and only the trace line is redacted.
Result<void> HeadlessBackend::open_url(const std::string& url) {
    {
        std::lock_guard lock(mutex_);
        opened_urls_.push_back(url);
    }
    trace("opener.open", ordered{{"url", redact_url(url)}});
    return {};
}

// ---- configuration and inspection ------------------------------------------------------------------

void HeadlessBackend::set_monitors(std::vector<Monitor> monitors) {
    std::lock_guard lock(mutex_);
    options_.monitors = std::move(monitors);
}

void HeadlessBackend::set_dialog_answer(bool answer) {
    std::lock_guard lock(mutex_);
    options_.dialog_answer = answer;
}

void HeadlessBackend::set_pointer_state(PointerState state) {
    std::lock_guard lock(mutex_);
    pointer_ = state;
}

Result<PointerState> HeadlessBackend::pointer_state() {
    std::lock_guard lock(mutex_);
    return pointer_;
}

// Passing none clears the failure, so creation works again.
void HeadlessBackend::fail_window_creation(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    creation_failure_ = std::move(error);
}

// Used once, by the next create_window, which takes and clears it.
void HeadlessBackend::slow_down_next_window_creation(std::function<void()> slow_part) {
    std::lock_guard lock(mutex_);
    creation_slow_part_ = std::move(slow_part);
}

void HeadlessBackend::fail_tray_menus(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    tray_menu_failure_ = std::move(error);
}

// Destroyed windows are included; with a reused label the newest window's snapshot is returned.
std::optional<WindowSnapshot> HeadlessBackend::window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if ((*it)->snapshot.label == label) return (*it)->snapshot;
    }
    return std::nullopt;
}

// Live labels in creation order.
std::vector<std::string> HeadlessBackend::live_labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& w : windows_) {
        if (!w->snapshot.destroyed) out.push_back(w->snapshot.label);
    }
    return out;
}

std::vector<WindowSnapshot> HeadlessBackend::all_windows() const {
    std::lock_guard lock(mutex_);
    std::vector<WindowSnapshot> out;
    for (const auto& w : windows_) out.push_back(w->snapshot);
    return out;
}

std::vector<DialogRecord> HeadlessBackend::dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
}

std::vector<std::string> HeadlessBackend::opened_urls() const {
    std::lock_guard lock(mutex_);
    return opened_urls_;
}

std::optional<Menu> HeadlessBackend::app_menu() const {
    std::lock_guard lock(mutex_);
    return app_menu_;
}

std::optional<TrayRecordSnapshot> HeadlessBackend::tray(std::string_view id) const {
    std::lock_guard lock(mutex_);
    for (const auto& t : trays_) {
        if (t->snapshot.id == id) return t->snapshot;
    }
    return std::nullopt;
}

// ---- acting as a page or the user -------------------------------------------------------------------

Result<void> HeadlessBackend::drive(std::function<Result<void>()> action, std::chrono::milliseconds timeout) {
    // Must not be called on the loop thread: the task could only run after this wait, which would
    // then end by time-out.
    auto promise = std::make_shared<std::promise<Result<void>>>();
    auto future = promise->get_future();
    // Only the task holds the promise, so a task dropped at the loop's end breaks it at once.
    if (!post([promise = std::move(promise), action = std::move(action)] { promise->set_value(action()); })) {
        return std::unexpected(std::string("the event loop has ended"));
    }
    // After a time-out the task stays queued and may still run later; its result is then thrown
    // away.
    if (future.wait_for(timeout) != std::future_status::ready) {
        return std::unexpected(std::string("the event loop did not answer in time"));
    }
    // future.get throws when the task was destroyed without running, which happens when the loop
    // ended with it still queued.
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("the event loop ended first"));
    }
}

// Returns at once. Each copy of the reply shares one SlotAnswerer, so when the last copy is
// destroyed without an answer, the slot gets the loop-ended error.
PendingInvoke HeadlessBackend::invoke(std::string label, std::string command, InvokeBody body) {
    auto slot = std::make_shared<PendingInvoke::Slot>();
    auto reply = [answerer = std::make_shared<SlotAnswerer>(slot)](Result<OrderedJson> result) {
        answerer->slot->answer(std::move(result));
    };
    bool posted = post([this, label = std::move(label), command = std::move(command), body = std::move(body),
                        reply]() mutable {
        std::shared_ptr<WindowHost> host;
        {
            std::lock_guard lock(mutex_);
            // The window is looked up when the task runs, not when invoke is called, so a window
            // destroyed in between gets the no-window error.
            if (auto w = live_window(label)) host = w->host;
        }
        if (!host) {
            reply(std::unexpected("no window \"" + label + "\""));
            return;
        }
        host->page_invoke(std::move(command), std::move(body), reply);
    });
    // A refused post answers at once; the answerer's later error is then dropped by the
    // first-answer rule.
    if (!posted) reply(std::unexpected(std::string("the event loop has ended")));
    return PendingInvoke(std::move(slot));
}

// Acts as the page posting raw text: the result is true only when the text reads as a call.
// Answers are stored in the window's snapshot.answers rather than returned.
Result<bool> HeadlessBackend::post_message(std::string label, std::string text, std::chrono::milliseconds timeout) {
    auto taken = std::make_shared<bool>(false);
    auto done = drive([this, label, text = std::move(text), taken]() -> Result<void> {
        std::shared_ptr<WindowState> window;
        std::shared_ptr<WindowHost> host;
        std::uint64_t document = 0;
        {
            std::lock_guard lock(mutex_);
            window = live_window(label);
            if (window) {
                host = window->host;
                document = window->snapshot.document;
            }
        }
        if (!host) return std::unexpected("no window \"" + label + "\"");
        // Text that does not read as a call is not an error: the result is then false.
        auto call = page::read_call(text);
        if (!call) return {};
        *taken = true;
        // Holds the backend weakly, so an answer that arrives after the backend is gone is
        // dropped.
        auto deliver = [weak = weak_from_this(), window, document](page::CallbackAnswer answer) {
            auto self = weak.lock();
            if (!self) return;
            std::lock_guard lock(self->mutex_);
            // Callback ids repeat from one document to the next: an answer for a document that has gone
            // must not reach the one now shown.
            if (window->snapshot.destroyed || window->snapshot.document != document) return;
            window->snapshot.answers.push_back(std::move(answer));
        };
        // A call that came with a refusal is answered on its err callback without reaching the
        // host.
        if (call->message.refusal) {
            deliver(page::CallbackAnswer{call->message.err, OrderedJson(*call->message.refusal)});
            return {};
        }
        host->page_invoke(std::move(call->message.command), std::move(call->body),
                          [deliver, ok = call->message.ok, err = call->message.err](Result<OrderedJson> result) {
                              deliver(page::callback_answer(ok, err, std::move(result)));
                          });
        return {};
    }, timeout);
    if (!done) return std::unexpected(done.error());
    return *taken;
}

// A time-out here gives a different error text from drive's, since the wait is on the
// PendingInvoke and not a future.
Result<Json> HeadlessBackend::call(std::string label, std::string command, InvokeBody body,
                                   std::chrono::milliseconds timeout) {
    auto answer = invoke(std::move(label), std::move(command), std::move(body)).wait(timeout);
    if (!answer) return std::unexpected(std::string("no answer within the time-out"));
    return *answer;
}

Result<OrderedJson> HeadlessBackend::call_ordered(std::string label, std::string command, InvokeBody body,
                                                  std::chrono::milliseconds timeout) {
    auto answer = invoke(std::move(label), std::move(command), std::move(body)).wait_ordered(timeout);
    if (!answer) return std::unexpected(std::string("no answer within the time-out"));
    return *answer;
}

// Answers false when the host refuses the URL, which is traced; answers true once the page is
// loaded.
Result<bool> HeadlessBackend::navigate(std::string label, std::string url) {
    auto navigated = std::make_shared<bool>(false);
    auto done = drive([this, label, url, navigated]() -> Result<void> {
        std::shared_ptr<WindowState> window;
        std::shared_ptr<WindowHost> host;
        {
            std::lock_guard lock(mutex_);
            window = live_window(label);
            if (window) host = window->host;
        }
        if (!host) return std::unexpected("no window \"" + label + "\"");
        // The host decides here, unlike the window's own navigate, which loads without asking.
        if (!host->navigation_allowed(url)) {
            trace("window.navigation_refused", ordered{{"window", label}, {"url", redact_url(url)}});
            return {};
        }
        load_page(window, url);
        *navigated = true;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return *navigated;
}

// Changes only the recorded URL: no load events and no new document number. A later reload then
// loads this URL.
Result<void> HeadlessBackend::set_page_url(std::string label, std::string url) {
    return drive([this, label, url]() -> Result<void> {
        std::lock_guard lock(mutex_);
        auto window = live_window(label);
        if (!window) return std::unexpected("no window \"" + label + "\"");
        window->snapshot.url = url;
        return {};
    });
}

// Loads the recorded URL again, which counts as a new document.
Result<void> HeadlessBackend::reload(std::string label) {
    return drive([this, label]() -> Result<void> {
        std::shared_ptr<WindowState> window;
        std::string url;
        {
            std::lock_guard lock(mutex_);
            window = live_window(label);
            if (window) url = window->snapshot.url;
        }
        if (!window) return std::unexpected("no window \"" + label + "\"");
        load_page(window, url);
        return {};
    });
}

// Only asks the host; the window stays until the host destroys it.
Result<void> HeadlessBackend::user_close(std::string label) {
    return drive([this, label]() -> Result<void> {
        std::shared_ptr<WindowHost> host;
        {
            std::lock_guard lock(mutex_);
            if (auto window = live_window(label)) host = window->host;
        }
        if (!host) return std::unexpected("no window \"" + label + "\"");
        host->close_requested();
        return {};
    });
}

// The snapshot is updated for moved, resized and focused events before the host hears of them, so
// its handler already sees the new values.
Result<void> HeadlessBackend::fire_window_event(std::string label, WindowEvent event) {
    return drive([this, label, event]() mutable -> Result<void> {
        std::shared_ptr<WindowHost> host;
        {
            std::lock_guard lock(mutex_);
            auto window = live_window(label);
            if (window) {
                host = window->host;
                if (event.kind == WindowEvent::Kind::moved) window->snapshot.position = event.position;
                if (event.kind == WindowEvent::Kind::resized) window->snapshot.size = event.size;
                if (event.kind == WindowEvent::Kind::focused) {
                    window->snapshot.focused = event.focused;
                    if (event.focused) {
                        focused_label_ = label;
                    } else if (focused_label_ == label) {
                        focused_label_.clear();
                    }
                }
            }
        }
        if (!host) return std::unexpected("no window \"" + label + "\"");
        // A close request goes to close_requested; every other kind goes to window_event.
        if (event.kind == WindowEvent::Kind::close_requested) {
            host->close_requested();
        } else {
            host->window_event(event);
        }
        return {};
    });
}

// The menu id is not checked against the application menu; any id is passed on.
Result<void> HeadlessBackend::click_menu(std::string id) {
    return drive([this, id]() -> Result<void> {
        if (host_ == nullptr) return std::unexpected(std::string("the backend is not attached"));
        host_->menu_event(MenuEvent{id});
        return {};
    });
}

Result<void> HeadlessBackend::click_tray_menu(std::string tray_id, std::string item_id) {
    return drive([this, tray_id, item_id]() -> Result<void> {
        std::function<void(const MenuEvent&)> on_menu;
        {
            std::lock_guard lock(mutex_);
            for (const auto& t : trays_) {
                if (t->snapshot.id == tray_id) on_menu = t->on_menu;
            }
        }
        if (!on_menu) return std::unexpected("no tray icon \"" + tray_id + "\"");
        on_menu(MenuEvent{item_id});
        return {};
    });
}

// Returns once the loop has run every task posted before this one, since tasks run in order; tasks
// those tasks post afterwards are not waited for.
Result<void> HeadlessBackend::sync(std::chrono::milliseconds timeout) {
    return drive([]() -> Result<void> { return {}; }, timeout);
}

// Polls every 2 ms on the calling thread, not through the loop.
bool HeadlessBackend::wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The predicate is checked before the deadline, so even a zero time-out checks it once.
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace orlavo::framework::headless

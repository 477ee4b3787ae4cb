/*
 * Implements the shared core behind every application handle: the window registry and per-window
 * callbacks, the run and exit sequence, commands from pages, events to pages, and trays. Work that
 * needs the backend goes to the event loop through post or on_loop. Data shared across threads is
 * guarded by windows_mutex_, trays_mutex_ and each record's mutex, and callbacks are copied out
 * under the lock and called without it. The lifecycle is run, then start_on_loop (setup hook,
 * ready event), then request_exit, then finish_exit on the loop (exit events, windows destroyed,
 * backend quit), then finish_after_loop (plug-in on_exit, runtime drained, teardown). finished_
 * makes that last step happen once, whether it comes from run or from abandon.
 */
#include "framework/app_core.hpp"

#include <algorithm>
#include <cstdio>

#include "framework/panic.hpp"
#include "platform/signals.hpp"

namespace orlavo::framework::detail {

namespace {

// A label must be non-empty and use only std::isalnum characters or "-", "/", ":" and "_". For
// example "main/settings:2" passes, while "my window" fails on the space.
bool valid_label(std::string_view label) {
    if (label.empty()) return false;
    return std::all_of(label.begin(), label.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

// Event names follow the same rule as labels, so "app:ready" is valid.
bool valid_event_name(std::string_view name) { return valid_label(name); }

constexpr std::string_view kExitingError = "the application is exiting";

// A callback id must be an integer: values stored as unsigned pass as they are, and signed values
// must be above zero.
bool is_id(const Json& value) { return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() > 0); }

Result<void> check_window_url(const std::string& text) {
    auto url = util::parse_url(text);
    if (!url) return std::unexpected("invalid window URL \"" + text + "\"");
    // Only these three schemes are allowed, so a file: URL is refused.
    if (url->scheme == "http" || url->scheme == "https" || url->scheme == kAppScheme) return {};
    return std::unexpected("a window URL must be http, https or " + std::string(kAppScheme) + ": \"" + text + "\"");
}

}  // namespace

// ---- WindowRecord ------------------------------------------------------------------------------

bool WindowRecord::navigation_allowed(const std::string& url) {
    auto parsed = util::parse_url(url);
    // An unparsable URL is refused before the filter is consulted.
    if (!parsed) return false;
    NavigationFilter current;
    {
        std::lock_guard lock(mutex);
        // The filter is copied under the lock and called after it is released, so the filter never
        // runs with the record's mutex held.
        current = filter;
    }
    // With no filter, every parsable URL is allowed.
    if (!current) return true;
    bool allowed = false;
    // A filter that panics leaves allowed false, so the navigation is refused.
    run_guarded("navigation filter of window " + label, [&] { allowed = current(*parsed); });
    return allowed;
}

void WindowRecord::page_load(const PageLoadEvent& event) {
    PageLoadHandler handler;
    {
        std::lock_guard lock(mutex);
        handler = page_load_handler;
    }
    auto owner = core.lock();
    // Nothing runs once the core is gone, since a Window needs its owner.
    if (!handler || !owner) return;
    Window window(owner, shared_from_this());
    run_guarded("page-load hook of window " + label, [&] { handler(window, event); });
}

void WindowRecord::document_committed(std::uint64_t committed) {
    // Listeners belong to the document that registered them: the ones of the document that went are
    // forgotten now, not when the load started, since a load may never commit and leave that document shown.
    std::lock_guard lock(mutex);
    document = committed;
    for (auto& [event, registered] : listeners) {
        // Each listener carries the document that was current when it registered. For example,
        // committing document 7 keeps only the listeners stored with document 7.
        std::erase_if(registered, [committed](const PageListener& l) { return l.document != committed; });
    }
}

void WindowRecord::run_handlers(WindowEvent& event) {
    std::vector<WindowEventHandler> current;
    {
        std::lock_guard lock(mutex);
        // Handlers run from a snapshot, and each one is guarded, so a panicking handler does not
        // stop the ones after it.
        current = handlers;
    }
    auto owner = core.lock();
    if (!owner) return;
    Window window(owner, shared_from_this());
    for (auto& handler : current) {
        run_guarded("window-event handler of window " + label, [&] { handler(window, event); });
    }
}

void WindowRecord::window_event(WindowEvent& event) {
    // Events that arrive after the window was destroyed are ignored.
    if (!alive.load()) return;
    run_handlers(event);
}

void WindowRecord::close_requested() {
    // Goes through close_window, so window-event handlers can still prevent the close.
    if (auto owner = core.lock()) owner->close_window(shared_from_this());
}

void WindowRecord::destroyed() {
    // The exchange makes this run once per record; a record that was never marked alive returns at
    // once.
    if (!alive.exchange(false)) return;
    auto owner = core.lock();
    // The label is freed first, so a new window may reuse it while the handlers below run.
    if (owner) owner->forget_window(*this);
    {
        std::lock_guard lock(mutex);
        listeners.clear();
    }
    // During exit, handlers do not receive the destroyed event.
    if (owner && !owner->exiting()) {
        auto event = WindowEvent::destroyed_event();
        run_handlers(event);
    }
    std::lock_guard lock(mutex);
    handlers.clear();  // they may hold the application handle
    filter = {};
    page_load_handler = {};
}

void WindowRecord::page_invoke(std::string command, InvokeBody body, InvokeReply reply) {
    auto owner = core.lock();
    if (!owner) {
        // The page is still answered when the core is gone.
        reply(std::unexpected(std::string("the application has ended")));
        return;
    }
    owner->handle_invoke(shared_from_this(), std::move(command), std::move(body), std::move(reply));
}

// ---- AppCore -----------------------------------------------------------------------------------

AppCore::AppCore() = default;

AppCore::~AppCore() = default;

Result<void> AppCore::post(std::function<void()> closure) {
    if (!backend) return std::unexpected(std::string("the application has no backend"));
    // Each closure is wrapped so a panic is caught here instead of reaching the backend's loop.
    bool posted = backend->post([closure = std::move(closure)] { run_guarded("event-loop closure", closure); });
    if (!posted) return std::unexpected(std::string("the event loop has ended"));
    return {};
}

Result<void> AppCore::run_sync(std::function<void()> closure, std::chrono::milliseconds timeout) {
    return on_loop<void>(
        [closure = std::move(closure)]() -> Result<void> {
            // Unlike post, a panic is reported back to the waiting caller as an error.
            if (!run_guarded("event-loop closure", closure)) return std::unexpected(std::string("the closure panicked"));
            return {};
        },
        timeout);
}

int AppCore::run(RunEventHandler handler) {
    run_handler_ = std::move(handler);
    std::unique_ptr<platform::SignalWatcher> watcher;
    if (handle_signals) {
        std::weak_ptr<AppCore> weak = weak_from_this();
        // The watcher holds only a weak pointer to the core, and any termination signal asks for
        // exit code 0.
        auto started = platform::SignalWatcher::start(platform::termination_signals(), [weak](int) {
            if (auto core = weak.lock()) core->request_exit(0);
        });
        if (started) {
            watcher = std::move(*started);
        } else {
            // If the watcher fails to start, this is only logged, and the application runs without
            // signal handling.
            std::fputs(("[desktop] signals: " + started.error() + "\n").c_str(), stderr);
        }
    }
    // Blocks until the loop ends; start_on_loop is the first thing the loop runs.
    backend->run_loop([this] { start_on_loop(); });
    // Stopped before the finishing steps, so no signal asks for an exit during them.
    if (watcher) watcher->stop();
    finish_after_loop();
    // Holds the code of the first request_exit.
    return exit_code_.load();
}

// Builder failures, App destruction and the end of run share one finishing path, which runs only
// once.
void AppCore::abandon() { finish_after_loop(); }

void AppCore::finish_after_loop() {
    if (finished_.exchange(true)) return;
    // Set first, so windows torn down from here on fire no destroyed events and build_window
    // refuses new windows.
    exiting_.store(true);
    // Plug-ins are told in reverse registration order.
    for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) {
        run_guarded("plug-in exit", [&] { (*it)->on_exit(); });
    }
    if (runtime) {
        // Waits at most shutdown_budget; the returned count of unfinished tasks is only logged.
        std::size_t left = runtime->shutdown(shutdown_budget);
        if (left > 0) {
            std::fputs(("[desktop] " + std::to_string(left) + " task(s) still running at exit\n").c_str(), stderr);
        }
    }
    teardown();
}

void AppCore::start_on_loop() {
    if (setup_hook) {
        Result<void> result;
        AppHandle app = handle();
        bool completed = run_guarded("setup hook", [&] { result = setup_hook(app); });
        // A setup failure or panic panics in turn, so run() does not carry on with a half-set-up
        // application.
        if (!completed) panic("the setup hook panicked");
        if (!result) panic(result.error());
    }
    emit_run_event(RunEvent{RunEvent::Kind::ready, 0});
}

void AppCore::emit_run_event(const RunEvent& event) {
    if (!run_handler_) return;
    AppHandle app = handle();
    run_guarded("run-event handler", [&] { run_handler_(app, event); });
}

void AppCore::request_exit(int code) {
    // Only the first request counts. The code is stored before posting so that finish_exit reads
    // it.
    if (exit_requested_.exchange(true)) return;
    exit_code_.store(code);
    std::weak_ptr<AppCore> weak = weak_from_this();
    auto posted = post([weak] {
        if (auto core = weak.lock()) core->finish_exit();
    });
    (void)posted;  // the loop has already ended: nothing is left to run
}

void AppCore::finish_exit() {
    int code = exit_code_.load();
    emit_run_event(RunEvent{RunEvent::Kind::exit_requested, code});
    emit_run_event(RunEvent{RunEvent::Kind::exit, code});
    // Set after the exit events, so their handlers can still act, and before the windows are
    // destroyed, so no destroyed handlers run.
    exiting_.store(true);
    for (const auto& record : live_windows()) {
        if (record->native) record->native->destroy();
    }
    {
        std::lock_guard lock(trays_mutex_);
        trays_.clear();
    }
    // Ends run_loop, which returns control to run() for the finishing steps.
    backend->quit();
}

void AppCore::teardown() {
    exiting_.store(true);
    std::map<std::string, std::shared_ptr<WindowRecord>, std::less<>> windows;
    {
        std::lock_guard lock(windows_mutex_);
        // Swapping the map out leaves the core's map empty and processes the records without
        // holding windows_mutex_.
        windows.swap(windows_);
    }
    for (auto& [label, record] : windows) {
        record->native.reset();  // the loop has ended: nothing else touches it
        std::lock_guard lock(record->mutex);
        record->handlers.clear();
        record->filter = {};
        record->page_load_handler = {};
    }
    {
        std::lock_guard lock(trays_mutex_);
        trays_.clear();
    }
    // Clearing the stored handlers drops any captured application handle, which holds a shared
    // pointer back to this core.
    run_handler_ = {};
    invoke_handler = {};
    menu_handler = {};
    setup_hook = {};
    states.clear();
}

// ---- windows -------------------------------------------------------------------------------------

Result<Window> AppCore::build_window(WindowOptions options) {
    if (!valid_label(options.label)) {
        return std::unexpected("invalid window label \"" + options.label +
                               "\": use letters, digits, \"-\", \"/\", \":\" and \"_\"");
    }
    if (auto ok = check_window_url(options.url); !ok) return std::unexpected(ok.error());
    auto record = std::make_shared<WindowRecord>();
    record->label = options.label;
    record->core = weak_from_this();
    record->filter = options.navigation_filter;
    record->page_load_handler = options.on_page_load;
    if (options.on_window_event) record->handlers.push_back(options.on_window_event);
    {
        std::lock_guard lock(windows_mutex_);
        // Checked under the same lock as the reservation, so no label is reserved once exit has
        // begun.
        if (exit_requested_.load() || exiting_.load()) return std::unexpected(std::string(kExitingError));
        if (windows_.contains(options.label)) {
            return std::unexpected("a window with the label \"" + options.label + "\" already exists");
        }
        windows_.emplace(options.label, record);  // reserves the label
    }
    // The reservation is released by whoever ends the attempt: the loop's closure when it ran (and failed),
    // else this thread once it has made sure that the closure never will. So a caller that stops waiting can
    // neither leave a label reserved for good nor let a window exist that the label no longer finds.
    enum Stage : int { pending, started, abandoned };
    // Shared by the loop closure, the abandon callback and this thread; whichever moves it out of
    // pending first decides.
    auto stage = std::make_shared<std::atomic<int>>(pending);
    auto self = shared_from_this();
    auto shared_options = std::make_shared<const WindowOptions>(std::move(options));
    // Whichever leaves pending first decides: the loop's closure builds, or the caller that stopped waiting for
    // it to begin abandons it. Once begun, the build is waited for longer: giving up then would report a failure
    // for a window that appears anyway.
    auto abandon_unless_begun = [stage] {
        int expected = pending;
        // Returns true only when the closure has already left pending, which tells on_loop to keep
        // waiting up to kWindowBuildTimeout. Otherwise it marks the attempt abandoned.
        return !stage->compare_exchange_strong(expected, abandoned);
    };
    auto created = on_loop<std::shared_ptr<NativeWindow>>(
        [self, record, shared_options, stage]() -> Result<std::shared_ptr<NativeWindow>> {
            int expected = pending;
            // An abandoned attempt never builds a window.
            if (!stage->compare_exchange_strong(expected, started)) return std::unexpected(std::string("abandoned"));
            if (self->exit_requested_.load() || self->exiting_.load()) {
                // Exit began while the closure was queued, so the closure frees its own
                // reservation.
                self->forget_window(*record);
                return std::unexpected(std::string(kExitingError));
            }
            // Marked alive before creation, so callbacks through the record during create_window
            // pass the alive checks.
            record->alive.store(true);
            auto native = self->backend->create_window(*shared_options, record);
            if (native) {
                record->native = *native;
            } else {
                record->alive.store(false);
                // On failure the closure undoes both the alive flag and the reservation.
                self->forget_window(*record);
            }
            return native;
        },
        kWindowCallTimeout, abandon_unless_begun, kWindowBuildTimeout);
    if (!created) {
        int expected = pending;
        // If pending became abandoned now, or had already become abandoned, the closure never
        // built, so this thread frees the label. If it had started, the closure handles cleanup
        // itself.
        if (stage->compare_exchange_strong(expected, abandoned) || expected == abandoned) forget_window(*record);
        return std::unexpected(created.error());
    }
    return Window(self, record);
}

std::shared_ptr<WindowRecord> AppCore::find_window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    // Labels that are reserved but not yet alive stay hidden, so a window still being built is not
    // returned.
    if (it == windows_.end() || !it->second->alive.load()) return nullptr;
    return it->second;
}

std::vector<std::shared_ptr<WindowRecord>> AppCore::live_windows() const {
    std::vector<std::shared_ptr<WindowRecord>> out;
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, record] : windows_) {
        if (record->alive.load()) out.push_back(record);
    }
    return out;
}

void AppCore::forget_window(const WindowRecord& record) {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(record.label);
    // The pointer check stops a stale record from erasing a newer window that reuses its label.
    if (it != windows_.end() && it->second.get() == &record) windows_.erase(it);
}

void AppCore::close_window(const std::shared_ptr<WindowRecord>& record) {
    if (!record->alive.load()) return;
    auto event = WindowEvent::close_request();
    record->run_handlers(event);
    // A handler may prevent the close or may already have destroyed the window.
    if (event.close_prevented() || !record->alive.load()) return;
    if (record->native) record->native->destroy();
}

// ---- commands and events -----------------------------------------------------------------------

void AppCore::handle_invoke(const std::shared_ptr<WindowRecord>& record, std::string command, InvokeBody body,
                            InvokeReply reply) {
    Responder responder(command, std::move(reply));
    if (!record->alive.load() || !record->native) {
        responder.reject(window_gone_error(record->label));
        return;
    }
    auto url = record->native->url();
    // With no current URL, the authority has nothing to check against, so the call is denied.
    if (!url) {
        responder.reject(permission_denied_error(command));
        return;
    }
    // The command is checked against both the window label and the page URL.
    if (auto admitted = authority->check(command, record->label, std::string_view(*url)); !admitted) {
        responder.reject(admitted.error());
        return;
    }
    // The four event commands are handled here and never reach invoke_handler.
    if (handle_event_command(record, command, body, responder)) return;

    Invoke call{command, std::move(body), Window(shared_from_this(), record), responder};
    responder = Responder();  // the call holds the only copy, so a handler that drops it answers an error
    struct Run {
        const InvokeHandler& handler;
        Invoke& call;
        bool handled = false;
    } run{invoke_handler, call};
    // One reference captured: the guard's function object needs no allocation of its own.
    if (invoke_handler) run_guarded("invoke handler", command, [&run] { run.handled = run.handler(run.call); });
    // If there is no handler, or the handler returns false, the page is told the command was not
    // found.
    if (!run.handled) call.responder.reject(command_not_found_error(command));
}

bool AppCore::handle_event_command(const std::shared_ptr<WindowRecord>& record, const std::string& command,
                                   const InvokeBody& body, const Responder& responder) {
    bool listen = command == kEventListenCommand, unlisten = command == kEventUnlistenCommand;
    bool emit_all = command == kEventEmitCommand, emit_one = command == kEventEmitToCommand;
    if (!listen && !unlisten && !emit_all && !emit_one) return false;
    const Json* args = body.json();
    if (args == nullptr || !args->is_object()) {
        responder.reject(invalid_argument_error(command, "event", "expected a JSON object of arguments"));
        return true;
    }
    auto event_it = args->find("event");
    if (event_it == args->end() || !event_it->is_string() || !valid_event_name(event_it->get<std::string>())) {
        responder.reject(invalid_argument_error(command, "event", "expected an event name"));
        return true;
    }
    std::string event = event_it->get<std::string>();
    if (listen) {
        auto handler_it = args->find("handler");
        if (handler_it == args->end() || !is_id(*handler_it)) {
            responder.reject(invalid_argument_error(command, "handler", "expected a callback id"));
            return true;
        }
        std::uint64_t id = next_event_id_.fetch_add(1);
        {
            std::lock_guard lock(record->mutex);
            // Stores a fresh event id, the page's callback id and the current document, so the
            // listener is dropped when the next document commits.
            record->listeners[event].push_back(PageListener{id, handler_it->get<std::uint64_t>(), record->document});
        }
        // The page receives the event id, which it later passes to unlisten.
        responder.resolve(id);
        return true;
    }
    if (unlisten) {
        auto id_it = args->find("eventId");
        if (id_it == args->end() || !is_id(*id_it)) {
            responder.reject(invalid_argument_error(command, "eventId", "expected an event id"));
            return true;
        }
        auto id = id_it->get<std::uint64_t>();
        std::lock_guard lock(record->mutex);
        if (auto it = record->listeners.find(event); it != record->listeners.end()) {
            // Unknown ids are ignored, and the call resolves anyway.
            std::erase_if(it->second, [id](const PageListener& l) { return l.event_id == id; });
        }
        responder.resolve(nullptr);
        return true;
    }
    // A missing payload is sent as null.
    Json payload = args->contains("payload") ? (*args)["payload"] : Json(nullptr);
    std::optional<std::string> target;
    if (emit_one) {
        auto target_it = args->find("target");
        // The target may be a bare label or an object holding one, for example {"label":"main"}.
        if (target_it != args->end() && target_it->is_object()) target_it = target_it->find("label");
        if (target_it == args->end() || !target_it->is_string()) {
            responder.reject(invalid_argument_error(command, "target", "expected a window label"));
            return true;
        }
        target = target_it->get<std::string>();
    }
    // The result only reflects name validation and posting, not whether any window received the
    // event.
    auto sent = emit(std::move(target), std::move(event), std::move(payload));
    if (sent) {
        responder.resolve(nullptr);
    } else {
        responder.reject(sent.error());
    }
    return true;
}

void AppCore::deliver(const std::shared_ptr<WindowRecord>& record, const std::string& event, const Json& payload) {
    if (!record->alive.load() || !record->native) return;
    std::vector<PageListener> listeners;
    {
        std::lock_guard lock(record->mutex);
        // The listeners are copied out, so native delivery runs without the record's mutex.
        if (auto it = record->listeners.find(event); it != record->listeners.end()) listeners = it->second;
    }
    record->native->deliver_event(event, payload, listeners);
}

Result<void> AppCore::emit(std::optional<std::string> target, std::string event, Json payload) {
    if (!valid_event_name(event)) return std::unexpected("invalid event name \"" + event + "\"");
    std::weak_ptr<AppCore> weak = weak_from_this();
    auto send = [weak, target = std::move(target), event = std::move(event), payload = std::move(payload)] {
        auto core = weak.lock();
        if (!core) return;
        if (target) {
            // A target that is missing or not alive is skipped without an error.
            if (auto record = core->find_window(*target)) core->deliver(record, event, payload);
            return;
        }
        for (const auto& record : core->live_windows()) core->deliver(record, event, payload);
    };
    // On the loop thread the event is delivered at once; from any other thread it is queued.
    if (on_loop_thread()) {
        send();
        return {};
    }
    return post(std::move(send));
}

// ---- menus and tray ------------------------------------------------------------------------------

void AppCore::menu_event(const MenuEvent& event) {
    if (!menu_handler) return;
    AppHandle app = handle();
    run_guarded("menu-event handler", [&] { menu_handler(app, event); });
}

Result<TrayIcon> AppCore::build_tray(TrayIconOptions options, TrayMenuHandler handler) {
    auto record = std::make_shared<TrayRecord>();
    record->id = options.id;
    record->on_menu = std::move(handler);
    {
        std::lock_guard lock(trays_mutex_);
        for (const auto& tray : trays_) {
            // Tray ids must be unique among the registered trays.
            if (tray->id == options.id) return std::unexpected("a tray icon with the id \"" + options.id + "\" exists");
        }
    }
    std::weak_ptr<AppCore> weak = weak_from_this();
    std::weak_ptr<TrayRecord> weak_record = record;
    // The native tray's callback holds only weak pointers, so menu events are ignored after the
    // core or the record is gone.
    auto on_menu = [weak, weak_record](const MenuEvent& event) {
        auto core = weak.lock();
        auto tray = weak_record.lock();
        if (!core || !tray || !tray->on_menu) return;
        AppHandle app = core->handle();
        run_guarded("tray menu handler", [&] { tray->on_menu(app, event); });
    };
    auto self = shared_from_this();
    auto shared_options = std::make_shared<const TrayIconOptions>(std::move(options));
    auto created = on_loop<std::shared_ptr<NativeTray>>(
        [self, shared_options, on_menu] { return self->backend->create_tray(*shared_options, on_menu); });
    if (!created) return std::unexpected(created.error());
    // The record is registered only after native creation has succeeded.
    record->native = *created;
    std::lock_guard lock(trays_mutex_);
    trays_.push_back(record);
    return TrayIcon(self, record);
}

std::optional<TrayIcon> AppCore::tray_by_id(std::string_view id) {
    std::lock_guard lock(trays_mutex_);
    for (const auto& tray : trays_) {
        // Each lookup makes a fresh TrayIcon that shares the registered record.
        if (tray->id == id) return TrayIcon(shared_from_this(), tray);
    }
    return std::nullopt;
}

}  // namespace orlavo::framework::detail

#pragma once
// The headless backend: an in-process, deterministic stand-in for a windowing toolkit. Its event loop is a
// task queue run by the thread that calls App::run(); windows are records; a test can act as the user or a
// page (call a command from a window, navigate, reload, close, fire window events, choose menu items) and
// read back everything the application did. With a trace file it also appends one JSON line per action.
//
// Test-side calls may come from any thread. The acting calls are carried to the loop and wait there
// (bounded by their time-out); sync() waits until everything queued before it has run, so a test can read
// the records deterministically.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/backend.hpp"
#include "framework/headless/trace.hpp"
#include "framework/page/page_call.hpp"

namespace orlavo::framework::headless {

inline constexpr std::chrono::milliseconds kDriveTimeout{5000};

struct HeadlessOptions {
    // The default: one 1920 x 1080 monitor at scale 1 whose work area is 1920 x 1040 at (0, 0).
    std::vector<Monitor> monitors = {default_monitor()};
    std::optional<std::filesystem::path> trace_path;
    bool dialog_answer = true;           // what every dialog answers (true: OK)
    bool dialogs_to_stderr = true;       // each dialog also writes one line to standard error

    static Monitor default_monitor();
    // ORLAVO_HEADLESS_TRACE names the trace file when it is set and not empty.
    static HeadlessOptions from_environment();
};

struct EvaluatedScript {
    std::string source;
    ScriptTrace trace;
};

struct DeliveredEvent {
    std::string event;
    Json payload;
    std::vector<PageListener> listeners;  // the page's listeners that received it
};

struct WindowSnapshot {
    std::string label;
    WindowOptions options;  // as built (hooks included)
    std::string url;        // the page's current URL
    std::vector<std::string> loaded_urls;  // every page loaded, in order
    std::string title;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool always_on_top = false;
    bool ignore_cursor_events = false;
    bool destroyed = false;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
    int show_count = 0;
    int hide_count = 0;
    int focus_count = 0;
    int unminimize_count = 0;
    int drag_count = 0;
    std::vector<EvaluatedScript> scripts;  // evaluated after creation (initialisation scripts: options)
    std::vector<DeliveredEvent> events;    // every event sent to this window
    std::uint64_t document = 0;            // documents committed so far (every load commits one)
    // What the page's callbacks received for calls made through post_message, in order: only answers
    // that arrived while the document that made the call was still shown.
    std::vector<page::CallbackAnswer> answers;
    std::optional<Menu> menu;
};

struct DialogRecord {
    MessageDialog dialog;
    bool answer = true;
};

struct TrayRecordSnapshot {
    std::string id;
    Image icon;
    std::string tooltip;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    int menu_sets = 0;
    int icon_sets = 0;
};

// A command call made by a test acting as a page; the answer arrives from any thread.
class PendingInvoke {
public:
    // Where the answer lands: set once, read by every copy of the PendingInvoke. Unlike a std::promise,
    // answering takes no system call while nobody waits.
    class Slot;
    explicit PendingInvoke(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    // The answer, or none when it did not come within the time-out.
    std::optional<Result<Json>> wait(std::chrono::milliseconds timeout = kDriveTimeout) const;
    // The same with object members in the order the page receives them.
    std::optional<Result<OrderedJson>> wait_ordered(std::chrono::milliseconds timeout = kDriveTimeout) const;

private:
    std::shared_ptr<Slot> slot_;
};

class HeadlessBackend final : public Backend, public std::enable_shared_from_this<HeadlessBackend> {
public:
    explicit HeadlessBackend(HeadlessOptions options = {});
    ~HeadlessBackend() override;

    // ---- Backend
    std::string_view name() const override { return "headless"; }
    void attach(BackendHost& host) override;
    void run_loop(const std::function<void()>& on_started) override;
    bool post(std::function<void()> task) override;
    void quit() override;
    bool on_loop_thread() const override;
    Result<std::shared_ptr<NativeWindow>> create_window(const WindowOptions& options,
                                                        std::shared_ptr<WindowHost> host) override;
    std::optional<Monitor> primary_monitor() override;
    std::vector<Monitor> monitors() override;
    Result<void> set_app_menu(const std::optional<Menu>& menu) override;
    Result<std::shared_ptr<NativeTray>> create_tray(const TrayIconOptions& options,
                                                    std::function<void(const MenuEvent&)> on_menu) override;
    void show_dialog(const MessageDialog& dialog, std::function<void(bool)> on_answer) override;
    Result<void> open_url(const std::string& url) override;
    Result<PointerState> pointer_state() override;

    // ---- configuration by tests
    void set_monitors(std::vector<Monitor> monitors);
    void set_dialog_answer(bool answer);
    // What pointer_state() reports from now on (at start: no button, no Alt).
    void set_pointer_state(PointerState state);
    // Makes the next window creations fail with this error (none: succeed again).
    void fail_window_creation(std::optional<std::string> error);
    // Runs `slow_part` on the loop at the start of the next window creation, as a slow toolkit would take it.
    void slow_down_next_window_creation(std::function<void()> slow_part);
    // Makes the next tray menus fail to be set with this error (none: succeed again).
    void fail_tray_menus(std::optional<std::string> error);

    // ---- pictures of webviews (headless_snapshot.cpp)
    // What every later snapshot request gets, on the loop after the request: PNG bytes or an error (by
    // default the error kNoScriptedPicture). None: requests are held unanswered, as an engine that has not
    // called back yet, until answer_held_snapshots().
    void script_snapshot(std::optional<Result<std::vector<std::uint8_t>>> answer);
    // Answers every held request with `answer`, on the loop; how many there were.
    Result<std::size_t> answer_held_snapshots(Result<std::vector<std::uint8_t>> answer);
    std::size_t held_snapshots() const;
    static constexpr std::string_view kNoScriptedPicture = "no picture scripted for the headless backend";

    // ---- what the application did
    // The latest window with the label (a destroyed one included), or none.
    std::optional<WindowSnapshot> window(std::string_view label) const;
    std::vector<std::string> live_labels() const;
    std::vector<WindowSnapshot> all_windows() const;  // in creation order
    std::vector<DialogRecord> dialogs() const;
    std::vector<std::string> opened_urls() const;
    std::optional<Menu> app_menu() const;
    std::optional<TrayRecordSnapshot> tray(std::string_view id) const;
    bool loop_running() const;

    // ---- acting as a page or the user
    // A command call from the page in the window, through the framework's permission check and dispatcher.
    PendingInvoke invoke(std::string label, std::string command, InvokeBody body = Json::object());
    // invoke() and wait: the answer, or an error text on time-out.
    Result<Json> call(std::string label, std::string command, InvokeBody body = Json::object(),
                      std::chrono::milliseconds timeout = kDriveTimeout);
    // call() with the answer's object members in the order the page receives them.
    Result<OrderedJson> call_ordered(std::string label, std::string command, InvokeBody body = Json::object(),
                                     std::chrono::milliseconds timeout = kDriveTimeout);
    // A message as the page-side object hands it to its transport (the JSON text {"cmd", "ok", "err",
    // "args" or "bytes"}), read as every backend reads what its pages post. True when the call was taken:
    // its answer then reaches the window's answers; false when the message was dropped unanswered.
    Result<bool> post_message(std::string label, std::string text, std::chrono::milliseconds timeout = kDriveTimeout);
    // A top-frame navigation (a link or a script): the navigation filter decides; true when it happened.
    Result<bool> navigate(std::string label, std::string url);
    // The page changed its own URL without loading (history API): no filter, no load.
    Result<void> set_page_url(std::string label, std::string url);
    Result<void> reload(std::string label);
    // The user pressed the window's close button.
    Result<void> user_close(std::string label);
    // A window event as the toolkit would report it (moves, resizes, focus changes).
    Result<void> fire_window_event(std::string label, WindowEvent event);
    // The user chose an item of the application menu or a window's menu.
    Result<void> click_menu(std::string id);
    Result<void> click_tray_menu(std::string tray_id, std::string item_id);
    // Waits until every task queued before this call has run.
    Result<void> sync(std::chrono::milliseconds timeout = kDriveTimeout);
    // Polls the predicate (every 2 ms) until it holds or the time-out passes.
    static bool wait_until(const std::function<bool()>& predicate,
                           std::chrono::milliseconds timeout = kDriveTimeout);

    struct WindowState;
    struct TrayState;

private:
    friend class HeadlessWindow;
    friend class HeadlessTray;

    Result<void> drive(std::function<Result<void>()> action, std::chrono::milliseconds timeout = kDriveTimeout);
    std::shared_ptr<WindowState> live_window(std::string_view label) const;  // caller holds mutex_
    void trace(std::string_view action, const nlohmann::ordered_json& fields);
    void focus_window(const std::shared_ptr<WindowState>& window);  // loop thread, mutex_ not held
    void drop_focus(const std::shared_ptr<WindowState>& window);    // loop thread, mutex_ not held
    void load_page(const std::shared_ptr<WindowState>& window, const std::string& url);  // loop thread
    Result<void> take_snapshot(const std::string& label, SnapshotDone done);              // loop thread

    HeadlessOptions options_;
    std::unique_ptr<TraceWriter> trace_;
    BackendHost* host_ = nullptr;

    // the loop
    mutable std::mutex loop_mutex_;
    std::condition_variable loop_cv_;
    std::deque<std::function<void()>> queue_;
    // Written under loop_mutex_; read without it, so the loop's own checks never wait for a poster.
    std::atomic<std::thread::id> loop_thread_{};
    std::atomic<bool> running_{false};
    std::atomic<bool> quit_{false};
    bool ended_ = false;
    bool idle_ = false;  // the loop waits for a task: a post has to wake it

    // the records
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<WindowState>> windows_;
    std::vector<std::shared_ptr<TrayState>> trays_;
    std::vector<DialogRecord> dialogs_;
    std::vector<std::string> opened_urls_;
    std::optional<Menu> app_menu_;
    std::optional<std::string> creation_failure_;
    std::function<void()> creation_slow_part_;
    std::optional<std::string> tray_menu_failure_;
    std::string focused_label_;
    PointerState pointer_;
    std::optional<Result<std::vector<std::uint8_t>>> snapshot_answer_{
        std::unexpected(std::string(kNoScriptedPicture))};
    std::vector<SnapshotDone> held_snapshots_;
};

}  // namespace orlavo::framework::headless

#pragma once
// A private D-Bus session bus for one run of the application, with a StatusNotifier watcher of the test's own
// on it, so that the application's tray indicator registers as it does on a desktop, and a client of the menu
// the indicator exports (com.canonical.dbusmenu), which reads the menu and clicks its items as a tray host does.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/private_bus.hpp"

struct _GDBusConnection;
struct _GMainContext;
struct _GMainLoop;

namespace orlavo::e2e {

// One entry of an exported menu.
struct TrayMenuEntry {
    int id = 0;
    std::string label;  // empty for a separator
    bool enabled = true;
    bool visible = true;
    bool separator = false;
};

// An item that registered with the watcher: its bus name and object path.
struct TrayItem {
    std::string bus_name;
    std::string path;
};

class PrivateSessionBus {
public:
    // Starts the bus with its configuration and socket in `folder`, connects and takes the watcher's name.
    explicit PrivateSessionBus(const std::filesystem::path& folder);
    ~PrivateSessionBus();  // stops the watcher's loop, disconnects and ends the daemon
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& failure() const { return failure_; }
    const std::string& address() const { return bus_.address(); }
    int daemon_pid() const { return bus_.daemon_pid(); }

    // The first item that registers (at most `timeout`).
    std::optional<TrayItem> wait_for_item(std::chrono::milliseconds timeout);
    // The item's menu as a host reads it (its object path from the item's "Menu" property): the top level.
    std::optional<std::vector<TrayMenuEntry>> menu(const TrayItem& item, std::string* error = nullptr);
    // Sends the "clicked" event for the entry, as a host does when the user chooses it.
    bool click(const TrayItem& item, int entry_id, std::string* error = nullptr);

private:
    void serve();
    std::optional<std::string> menu_path(const TrayItem& item, std::string* error);

    testing::PrivateBus bus_;  // first: it ends last
    std::string failure_;

    _GMainContext* context_ = nullptr;
    _GMainLoop* loop_ = nullptr;
    _GDBusConnection* connection_ = nullptr;
    std::thread loop_thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool loop_ready_ = false;
    std::string loop_failure_;
    std::vector<TrayItem> items_;

    friend struct WatcherCalls;
};

}  // namespace orlavo::e2e

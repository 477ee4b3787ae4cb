/*
 * Serves a StatusNotifierWatcher on a private bus and acts as a tray host towards the items that
 * register with it. The constructor starts serve() on its own thread with its own GLib main
 * context, then waits up to 20 s on changed_ until serve() reports whether it connected, exported
 * the watcher and took the watcher's name. WatcherCalls runs on that loop thread, recording items
 * under mutex_ and waking wait_for_item. menu() and click() make synchronous calls from the
 * caller's thread on the same connection, each first reading the item's Menu property through
 * menu_path().
 */
#ifdef ORLAVO_HAVE_GTK
#include "e2e/support/session_bus.hpp"

#include <gio/gio.h>

namespace orlavo::e2e {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kCallTimeoutMs = 10'000;

constexpr const char* kWatcherInterface = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Takes ownership of the GError: it returns the message and frees the error, so callers must not
// touch it afterwards. A null error gives "unknown error".
std::string take_message(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

// The out-parameter is optional; with nullptr the text is dropped.
void set_error(std::string* out, std::string text) {
    if (out != nullptr) *out = std::move(text);
}

}  // namespace

// The watcher's method and property handlers, which reach the bus object's private record.
struct WatcherCalls {
    static void method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                       const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* bus = static_cast<PrivateSessionBus*>(data);
        if (g_strcmp0(name, "RegisterStatusNotifierItem") == 0) {
            const gchar* service = nullptr;
            // &s borrows the string from parameters without copying it, so service is valid only
            // while parameters lives.
            g_variant_get(parameters, "(&s)", &service);
            TrayItem item;
            // An item names either its object path (on the caller's connection) or a bus name.
            if (service != nullptr && service[0] == '/') {
                // For example, a caller on :1.7 that registers /org/x/Item gives {":1.7",
                // "/org/x/Item"}, while a bare name such as org.x.Item gets the default path
                // /StatusNotifierItem.
                item = {sender != nullptr ? sender : "", service};
            } else {
                item = {service != nullptr ? service : "", "/StatusNotifierItem"};
            }
            // announced is built before item is moved into items_. It is the same
            // bus-name-plus-path text that the RegisteredStatusNotifierItems property reports.
            const std::string announced = item.bus_name + item.path;
            {
                std::lock_guard lock(bus->mutex_);
                bus->items_.push_back(std::move(item));
            }
            // The lock is released before the waiters are woken, and the call is answered before
            // the signal is emitted.
            bus->changed_.notify_all();
            g_dbus_method_invocation_return_value(invocation, nullptr);
            g_dbus_connection_emit_signal(connection, nullptr, kWatcherPath, kWatcherName,
                                          "StatusNotifierItemRegistered", g_variant_new("(s)", announced.c_str()),
                                          nullptr);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);  // a host registering: nothing to keep
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                              GError**, gpointer data) {
        auto* bus = static_cast<PrivateSessionBus*>(data);
        // The watcher always reports a host as present and protocol version 0. Any other property
        // name falls through to the list of registered items.
        if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        GVariantBuilder names;
        g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
        // items_ is read under the lock because wait_for_item reads it from another thread.
        std::lock_guard lock(bus->mutex_);
        for (const auto& item : bus->items_) g_variant_builder_add(&names, "s", (item.bus_name + item.path).c_str());
        return g_variant_builder_end(&names);
    }
};

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& folder) : bus_(folder) {
    // When the bus daemon failed, no thread is started, so the destructor finds nothing to join
    // and the GLib pointers stay null.
    if (!bus_.failure().empty()) {
        failure_ = bus_.failure();
        return;
    }
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    loop_thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // The wait ends once serve() sets loop_ready_, whether or not it succeeded. After 20 s without
    // it the constructor reports a failure, but the thread keeps running until the destructor
    // stops it.
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return loop_ready_; })) {
        failure_ = "the watcher did not come up on the private bus";
    } else if (!loop_failure_.empty()) {
        failure_ = loop_failure_;
    }
}

void PrivateSessionBus::serve() {
    // Making context_ the thread default before connecting ties the connection's dispatch, and
    // with it the WatcherCalls handlers, to this thread's loop.
    g_main_context_push_thread_default(context_);
    std::string problem;
    GError* error = nullptr;
    // MESSAGE_BUS_CONNECTION makes the connection greet the daemon with Hello, which gives it a
    // unique name to send and receive under.
    connection_ = g_dbus_connection_new_for_address_sync(
        bus_.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    guint registration = 0;
    GDBusNodeInfo* node = nullptr;
    if (connection_ == nullptr) {
        problem = "cannot reach the private bus: " + take_message(error);
    } else {
        node = g_dbus_node_info_new_for_xml(kWatcherInterface, nullptr);
        // The table is static so that it outlives the registration. this is passed as user data
        // and reaches the handlers as the PrivateSessionBus.
        static const GDBusInterfaceVTable vtable{WatcherCalls::method, WatcherCalls::property, nullptr, {}};
        registration = g_dbus_connection_register_object(connection_, kWatcherPath, node->interfaces[0], &vtable,
                                                         this, nullptr, &error);
        if (registration == 0) {
            problem = "cannot export the watcher: " + take_message(error);
        } else {
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", kWatcherName, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
            if (reply == nullptr) {
                problem = "cannot take the watcher's name: " + take_message(error);
            } else {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                g_variant_unref(reply);
                // Only reply 1, becoming the primary owner, counts; any other reply is reported as
                // the name being taken.
                if (result != 1) problem = "the watcher's name is taken";
            }
        }
    }
    {
        // Readiness and the problem are published together under the lock, so the constructor
        // never sees loop_ready_ without the matching failure text.
        std::lock_guard lock(mutex_);
        loop_ready_ = true;
        loop_failure_ = problem;
    }
    changed_.notify_all();
    // When there is a problem, the loop never runs and the thread goes straight to the cleanup
    // below.
    if (problem.empty()) g_main_loop_run(loop_);

    if (registration != 0) g_dbus_connection_unregister_object(connection_, registration);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection_ != nullptr) (void)g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    // Without blocking, this dispatches whatever the close left pending on the context, before the
    // context stops being this thread's default.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
}

PrivateSessionBus::~PrivateSessionBus() {
    if (loop_thread_.joinable()) {
        // An idle source attached to context_ runs the quit on the loop thread itself. Attaching
        // it wakes the context, so the quit is not delayed.
        GSource* stop = g_idle_source_new();
        g_source_set_callback(
            stop, [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(stop, context_);
        g_source_unref(stop);
        loop_thread_.join();
    }
    // The connection is released only after the join, because serve() still uses it while closing.
    if (connection_ != nullptr) g_object_unref(connection_);
    if (loop_ != nullptr) g_main_loop_unref(loop_);
    if (context_ != nullptr) g_main_context_unref(context_);
}

std::optional<TrayItem> PrivateSessionBus::wait_for_item(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns at once if an item registered before the call, and the predicate absorbs spurious
    // wakeups. Only the first item is ever returned; later ones stay in items_.
    if (!changed_.wait_for(lock, timeout, [this] { return !items_.empty(); })) return std::nullopt;
    return items_.front();
}

std::optional<std::string> PrivateSessionBus::menu_path(const TrayItem& item, std::string* error) {
    GError* failure = nullptr;
    // Properties.Get answers with the value boxed in a variant, hence the (v) reply type.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, item.bus_name.c_str(), item.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &failure);
    if (reply == nullptr) {
        set_error(error, "the item's Menu property: " + take_message(failure));
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<std::string> path;
    // Only a value of type object path is accepted; anything else, even a string holding a path,
    // is reported as an error.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) path = g_variant_get_string(value, nullptr);
    else set_error(error, "the item's Menu property is not an object path");
    g_variant_unref(value);
    g_variant_unref(reply);
    return path;
}

std::optional<std::vector<TrayMenuEntry>> PrivateSessionBus::menu(const TrayItem& item, std::string* error) {
    auto path = menu_path(item, error);
    if (!path) return std::nullopt;
    GError* failure = nullptr;
    // Parent 0 with recursion depth 1 and an empty property list asks for the root and its direct
    // children, with all their properties.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, item.bus_name.c_str(), path->c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, 1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
    if (reply == nullptr) {
        set_error(error, "GetLayout: " + take_message(failure));
        return std::nullopt;
    }
    // The reply is (revision, layout). Child 1 is the root layout (id, properties, children), and
    // its child 2 is the array of children, each boxed in a variant.
    GVariant* root = g_variant_get_child_value(reply, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    std::vector<TrayMenuEntry> entries;
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        TrayMenuEntry entry;
        GVariant* properties = nullptr;
        // nullptr skips the child's own children, so submenus are not read.
        g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
        const gchar* text = nullptr;
        if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
        // Properties absent from an entry keep the defaults of TrayMenuEntry: enabled, visible and
        // not a separator. flag is only read after a lookup that succeeded.
        gboolean flag = TRUE;
        if (g_variant_lookup(properties, "enabled", "b", &flag)) entry.enabled = flag != FALSE;
        if (g_variant_lookup(properties, "visible", "b", &flag)) entry.visible = flag != FALSE;
        if (g_variant_lookup(properties, "type", "&s", &text)) entry.separator = g_strcmp0(text, "separator") == 0;
        entries.push_back(std::move(entry));
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return entries;
}

bool PrivateSessionBus::click(const TrayItem& item, int entry_id, std::string* error) {
    auto path = menu_path(item, error);
    if (!path) return false;
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, item.bus_name.c_str(), path->c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", entry_id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &failure);
    if (reply == nullptr) {
        set_error(error, "Event: " + take_message(failure));
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace orlavo::e2e
#endif  // ORLAVO_HAVE_GTK

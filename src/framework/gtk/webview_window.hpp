#pragma once
// One GTK window holding one WebKitGTK webview. Everything here runs on the event-loop thread, except the
// command replies, which may come from any thread and are carried to the loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/backend.hpp"
#include "framework/gtk/menu_widgets.hpp"
#include "framework/gtk/page_replies.hpp"

namespace orlavo::framework::gtk {

class GtkBackend;

class WebviewWindow final : public NativeWindow, public std::enable_shared_from_this<WebviewWindow> {
public:
    WebviewWindow(GtkBackend& backend, std::shared_ptr<WindowHost> host, std::string label);
    ~WebviewWindow() override;

    // Builds the widgets from the options and starts loading the page.
    Result<void> build(const WindowOptions& options);

    const std::string& label() const { return label_; }
    bool alive() const { return window_ != nullptr; }
    WebKitWebView* web_view() const { return view_; }
    GtkWidget* toplevel() const { return window_; }
    GtkWidget* menu_bar() const { return menu_bar_; }  // null while the window has no menu

    // ---- NativeWindow
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> minimize() override;
    Result<void> unminimize() override;
    Result<bool> is_visible() override;
    Result<void> set_always_on_top(bool on) override;
    Result<bool> is_always_on_top() override;
    Result<void> set_position(const Position& position) override;
    Result<void> set_size(const Size& size) override;
    Result<PhysicalPosition> outer_position() override;
    Result<PhysicalPosition> inner_position() override;
    Result<PhysicalSize> outer_size() override;
    Result<PhysicalSize> inner_size() override;
    Result<double> scale_factor() override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<std::string> url() override;
    Result<void> navigate(const std::string& url) override;
    Result<void> eval(const std::string& script, const ScriptTrace& trace) override;
    Result<void> start_dragging() override;
    Result<void> set_ignore_cursor_events(bool ignore) override;
    Result<void> set_title(const std::string& title) override;
    Result<void> set_menu(const std::optional<Menu>& menu) override;
    void deliver_event(const std::string& event, const Json& payload,
                       std::span<const PageListener> listeners) override;
    void destroy() override;
    Result<void> snapshot(SnapshotDone done) override;  // webview_snapshot.cpp

private:
    // signal handlers (static trampolines with the window as user data)
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);

    void page_message(const std::string& text, WebKitScriptMessageReply* reply, JSCContext* context);
    // Answers a call of the document `generation` through its held reply and its callback; dropped once that
    // document is gone.
    void answer(std::uint64_t generation, std::uint64_t reply_id, std::uint64_t callback, const OrderedJson& value);
    void run_script(const std::string& script);
    void paint_page_area(const std::optional<Rgba>& background);
    double scale() const;
    void fix_size(double width, double height);
    void release();  // lets go of the widgets once GTK has destroyed them
    void menu_item_chosen(const std::string& id);
    void run_standard(PredefinedRole role);

    GtkBackend& backend_;
    std::shared_ptr<WindowHost> host_;
    std::string label_;
    std::string page_key_;

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    GtkWidget* box_ = nullptr;        // the menu bar (when any) above the page's area
    GtkWidget* page_area_ = nullptr;  // holds the webview; painted in the window's background colour
    GtkWidget* menu_bar_ = nullptr;
    GtkAccelGroup* accel_group_ = nullptr;
    MenuActions menu_actions_;       // the menu bar's items call back through this

    bool resizable_ = true;
    bool always_on_top_ = false;
    bool minimized_ = false;
    bool provisional_ = false;        // a navigation of the top frame has started and not yet committed
    std::string committed_url_;       // the URL of the document the webview shows
    std::uint64_t generation_ = 0;    // counts committed documents
    PendingReplies replies_;          // calls of the document shown that wait for their answer
    std::optional<PhysicalPosition> last_position_;
    std::optional<PhysicalSize> last_size_;
    std::optional<bool> last_focus_;

    // The last mouse button pressed in the webview: a move started from the page continues that press.
    struct ButtonPress {
        guint button = 0;
        int root_x = 0;
        int root_y = 0;
        guint32 time = 0;
    };
    std::optional<ButtonPress> last_press_;
};

}  // namespace orlavo::framework::gtk

/*
 * Shows the tray icon through AppIndicator. Each TrayIndicator registers itself in a process-wide
 * list, so read_tray_indicator and activate_tray_indicator_item can find it by id.
 * make_tray_indicator constructs one and calls start. start makes an owner-only temporary folder,
 * writes the icon PNG, creates the indicator, sets its title and builds its menu. Menus are
 * rebuilt whole on each change, and each new icon goes into a newly numbered file so the host
 * reloads it.
 */
#include "framework/gtk/tray_indicator.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "framework/gtk/menu_widgets.hpp"

namespace orlavo::framework::gtk {

namespace {

class TrayIndicator;
// The live indicators, for reading back; loop thread only.
std::vector<TrayIndicator*>& live_indicators() {
    // Raw pointers: the constructor adds each object and the destructor removes it, so only live
    // indicators are listed. With duplicate ids, the first one registered is the one found.
    static std::vector<TrayIndicator*> indicators;
    return indicators;
}

class TrayIndicator final : public NativeTray {
public:
    TrayIndicator(std::string id, std::function<void(const MenuEvent&)> on_menu)
        : id_(std::move(id)), on_menu_(std::move(on_menu)) {
        // Menu choices become MenuEvents carrying the item's id. on_standard stays empty, so
        // standard items appear insensitive in this menu.
        actions_.on_item = [this](const std::string& item) {
            if (on_menu_) on_menu_(MenuEvent{item});
        };
        live_indicators().push_back(this);
    }

    ~TrayIndicator() override {
        // Unregistered before any teardown, so lookups never reach an object being destroyed.
        std::erase(live_indicators(), this);
        if (indicator_ != nullptr) {
            app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(indicator_);
        }
        release_menu();
        // Only the current icon file is removed here, because set_icon removes each previous file
        // after a successful switch.
        if (!folder_.empty()) {
            g_remove(icon_path(icon_serial_).c_str());
            g_rmdir(folder_.c_str());
        }
    }

    Result<void> start(const TrayIconOptions& options) {
        // AppIndicator takes its icon only as a file: each picture is written into a folder of this process's
        // own under the user's runtime folder (owner-only), and the host is handed the file's path.
        gchar* folder = g_build_filename(g_get_user_runtime_dir(), "orlavo-tray-XXXXXX", nullptr);
        // g_mkdtemp_full fills in the XXXXXX within the given buffer and returns it, so folder_
        // copies the result before the buffer is freed.
        gchar* made = g_mkdtemp_full(folder, 0700);
        if (made == nullptr) {
            g_free(folder);
            return std::unexpected(std::string("cannot make a folder for the tray icon"));
        }
        folder_ = made;
        g_free(folder);
        // On an early failure the caller drops the object, and the destructor cleans up whatever
        // start had made so far.
        if (auto written = write_icon(options.icon); !written) return written;
        indicator_ = app_indicator_new(id_.c_str(), icon_path(icon_serial_).c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        if (auto titled = set_tooltip(options.tooltip); !titled) return titled;
        return set_menu(options.menu);
    }

    Result<void> set_menu(const std::optional<Menu>& menu) override {
        // Our own reference: the indicator drops its reference to a menu it is given another one for.
        GtkWidget* built = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
        if (menu) append_menu_entries(GTK_MENU_SHELL(built), menu->entries, &actions_);
        gtk_widget_show_all(built);
        app_indicator_set_menu(indicator_, GTK_MENU(built));
        // The old menu is destroyed only after the indicator holds the new one.
        release_menu();
        menu_ = built;
        return {};
    }

    Result<void> set_icon(const Image& icon) override {
        // For the same picture no file is written and the serial stays the same.
        if (icon == icon_) return {};  // the file already shows it
        int previous = icon_serial_;
        ++icon_serial_;  // a new file name, so the tray host reloads it
        // On a failed write the serial is restored, so icon_path again names the file the
        // indicator shows.
        if (auto written = write_icon(icon); !written) {
            icon_serial_ = previous;
            return written;
        }
        app_indicator_set_icon_full(indicator_, icon_path(icon_serial_).c_str(), id_.c_str());
        // The old file is removed only after the indicator points at the new one.
        g_remove(icon_path(previous).c_str());
        return {};
    }

    const std::string& id() const { return id_; }

    // Activates through the menu the indicator currently holds, which is the one set last.
    bool activate(std::string_view item_id) const {
        GtkMenu* menu = app_indicator_get_menu(indicator_);
        return menu != nullptr && activate_menu_entry(GTK_MENU_SHELL(menu), item_id);
    }

    TrayIndicatorState read_back() const {
        TrayIndicatorState state;
        if (GtkMenu* menu = app_indicator_get_menu(indicator_)) state.menu.entries = read_menu_entries(GTK_MENU_SHELL(menu));
        const gchar* icon = app_indicator_get_icon(indicator_);
        state.icon_path = icon != nullptr ? icon : "";
        const gchar* title = app_indicator_get_title(indicator_);
        state.title = title != nullptr ? title : "";
        return state;
    }

    Result<void> set_tooltip(const std::string& tooltip) override {
        app_indicator_set_title(indicator_, tooltip.c_str());
        return {};
    }

private:
    // Destroys the widgets, then drops the reference taken in set_menu.
    void release_menu() {
        if (menu_ == nullptr) return;
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        menu_ = nullptr;
    }

    // Serial 2, for example, gives "<folder>/icon-2.png".
    std::string icon_path(int serial) const { return folder_ + "/icon-" + std::to_string(serial) + ".png"; }

    Result<void> write_icon(const Image& icon) {
        // Refuses an empty size or a buffer whose length is not width*height*4; a 16x16 icon needs
        // exactly 1024 bytes.
        if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
            return std::unexpected(std::string("the tray icon has no pixels"));
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(icon.width),
                                                              static_cast<int>(icon.height));
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (std::uint32_t y = 0; y < icon.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (std::uint32_t x = 0; x < icon.width; ++x) {
                const std::uint8_t* p = &icon.rgba[(std::size_t{y} * icon.width + x) * 4];
                unsigned a = p[3];
                // Cairo's ARGB32 stores premultiplied alpha in native 32-bit words, so each colour
                // is scaled by alpha/255. Red 200 at alpha 128 becomes 200*128/255 = 100.39,
                // truncated to 100.
                row[x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
            }
        }
        // Tells cairo its pixel data was written directly, before it encodes the PNG.
        cairo_surface_mark_dirty(surface);
        cairo_status_t status = cairo_surface_write_to_png(surface, icon_path(icon_serial_).c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(std::string("cannot write the tray icon"));
        // The picture is remembered only once its file exists, so set_icon compares against what
        // is actually shown.
        icon_ = icon;
        return {};
    }

    std::string id_;
    std::function<void(const MenuEvent&)> on_menu_;
    MenuActions actions_;  // outlives the menu's widgets: they go first, in the destructor
    std::string folder_;
    int icon_serial_ = 0;
    Image icon_;  // the picture in the current file
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
};

}  // namespace

Result<TrayIndicatorState> read_tray_indicator(std::string_view id) {
    for (const TrayIndicator* indicator : live_indicators()) {
        // Returns the state of the first live indicator with this id; the error text names the id.
        if (indicator->id() == id) return indicator->read_back();
    }
    return std::unexpected("no tray indicator \"" + std::string(id) + "\"");
}

Result<void> activate_tray_indicator_item(std::string_view id, std::string_view item_id) {
    for (const TrayIndicator* indicator : live_indicators()) {
        // Only the first indicator with the id is tried. A missing item there is an error, and
        // later indicators with the same id are not searched.
        if (indicator->id() != id) continue;
        if (indicator->activate(item_id)) return {};
        return std::unexpected("the tray menu has no item \"" + std::string(item_id) + "\"");
    }
    return std::unexpected("no tray indicator \"" + std::string(id) + "\"");
}

Result<std::shared_ptr<NativeTray>> make_tray_indicator(const TrayIconOptions& options,
                                                        std::function<void(const MenuEvent&)> on_menu) {
    auto tray = std::make_shared<TrayIndicator>(options.id, std::move(on_menu));
    // The tray is started before it is handed out as a NativeTray. On failure the shared pointer
    // is dropped here, and the destructor removes whatever start had made.
    if (auto started = tray->start(options); !started) return std::unexpected(started.error());
    return std::shared_ptr<NativeTray>(std::move(tray));
}

}  // namespace orlavo::framework::gtk

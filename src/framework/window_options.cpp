/*
 * Provides the named constructors for WindowEvent and the JSON trace record of WindowOptions. Each
 * named constructor sets the kind and only the field that kind uses, leaving the rest at their
 * defaults. to_json writes every option under a camelCase key, with unset optionals as null, hooks
 * as booleans, scripts through script_json and the URL through redact_url.
 */
#include "framework/window_options.hpp"

#include "framework/redaction.hpp"

namespace orlavo::framework {

WindowEvent WindowEvent::resized_to(PhysicalSize size) {
    // A default event has close_prevented_ false, so no event made here starts out prevented.
    WindowEvent event;
    event.kind = Kind::resized;
    event.size = size;
    return event;
}

WindowEvent WindowEvent::moved_to(PhysicalPosition position) {
    WindowEvent event;
    event.kind = Kind::moved;
    event.position = position;
    return event;
}

WindowEvent WindowEvent::close_request() {
    WindowEvent event;
    event.kind = Kind::close_requested;
    return event;
}

WindowEvent WindowEvent::destroyed_event() {
    WindowEvent event;
    event.kind = Kind::destroyed;
    return event;
}

WindowEvent WindowEvent::focus_changed(bool focused) {
    WindowEvent event;
    event.kind = Kind::focused;
    event.focused = focused;
    return event;
}

namespace {

Json color_json(const std::optional<Rgba>& color) {
    // An unset color becomes JSON null and a set one becomes a four-number array: opaque red is
    // [255,0,0,255].
    if (!color) return nullptr;
    return Json::array({color->r, color->g, color->b, color->a});
}

}  // namespace

Json script_json(const std::string& source, const ScriptTrace& trace) {
    Json out = Json::object();
    out["name"] = trace.name;
    // The length is the source's byte count, and it is written even when the text is hidden.
    out["length"] = source.size();
    // Without show_text the record holds only name and length, for example
    // {"name":"boot","length":42}.
    if (trace.show_text) out["text"] = source;
    return out;
}

Json to_json(const WindowOptions& options) {
    Json out = Json::object();
    out["label"] = options.label;
    out["url"] = redact_url(options.url);
    out["title"] = options.title;
    // Json() is null, so unset sizes and position still appear as keys, with null values.
    out["innerSize"] = options.inner_size ? Json::array({options.inner_size->width, options.inner_size->height}) : Json();
    out["minInnerSize"] =
        options.min_inner_size ? Json::array({options.min_inner_size->width, options.min_inner_size->height}) : Json();
    out["position"] = options.position ? Json::array({options.position->x, options.position->y}) : Json();
    out["center"] = options.center;
    out["decorations"] = options.decorations;
    out["resizable"] = options.resizable;
    out["visible"] = options.visible;
    out["transparent"] = options.transparent;
    out["skipTaskbar"] = options.skip_taskbar;
    out["focused"] = options.focused;
    out["focusable"] = options.focusable;
    out["alwaysOnTop"] = options.always_on_top;
    out["visibleOnAllWorkspaces"] = options.visible_on_all_workspaces;
    out["shadow"] = options.shadow;
    out["userAgent"] = options.user_agent ? Json(*options.user_agent) : Json();
    out["backgroundColor"] = color_json(options.background_color);
    out["webviewBackgroundColor"] = color_json(options.webview_background_color);
    Json scripts = Json::array();
    for (const auto& script : options.init_scripts) scripts.push_back(script_json(script.source, script.trace));
    out["initScripts"] = std::move(scripts);
    out["menu"] = options.menu ? to_json(*options.menu) : Json();
    // Functions cannot be written as JSON, so only whether each hook is set is recorded.
    out["navigationFilter"] = static_cast<bool>(options.navigation_filter);
    out["pageLoadHook"] = static_cast<bool>(options.on_page_load);
    out["windowEventHook"] = static_cast<bool>(options.on_window_event);
    return out;
}

}  // namespace orlavo::framework

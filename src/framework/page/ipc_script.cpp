#include "framework/page/ipc_script.hpp"

#include "framework/invoke.hpp"
#include "framework/page/message_limits.hpp"
#include "framework/page/script_text.hpp"

namespace orlavo::framework::page {

namespace {

constexpr std::string_view kTransportPlaceholder = "__ORLAVO_IPC_TRANSPORT__";
// JavaScript numbers hold integers exactly up to here; callback ids never go beyond it.
constexpr std::uint64_t kMaxSafeInteger = (std::uint64_t{1} << 53) - 1;

// The callback id held in member `name`, or 0 (never an id) when it holds none.
std::uint64_t callback_id(const nlohmann::json& message, const char* name) {
    const auto member = message.find(name);
    if (member == message.end() || !member->is_number_unsigned()) {
        return 0;
    }
    const auto id = member->get<std::uint64_t>();
    return id > kMaxSafeInteger ? 0 : id;
}

// JSON as a script literal: ASCII only (so U+2028 and U+2029 are escaped too), invalid UTF-8 replaced.
std::string script_literal(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

// The envelope of a message refused unread: its name and callback ids, nothing nested. nlohmann's parser
// keeps its stack of open arrays and objects on the heap, and the callback builds no container below the
// envelope, so neither the parse nor the result recurses however deep the text nests.
nlohmann::json envelope_only(std::string_view text, bool& carries_bytes) {
    using Event = nlohmann::json::parse_event_t;
    auto keep = [&carries_bytes](int depth, Event event, nlohmann::json& parsed) {
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                return depth == 0 && event == Event::object_start;
            case Event::key:
                if (depth != 1) return false;
                if (parsed == "bytes") carries_bytes = true;
                return parsed == "cmd" || parsed == "ok" || parsed == "err";
            default:
                return true;
        }
    };
    return nlohmann::json::parse(text, keep, false);
}

}  // namespace

std::string ipc_script(std::string_view transport) {
    return substitute(ipc_js(), kTransportPlaceholder, transport);
}

std::expected<PageMessage, std::string> parse_message(std::string_view text) {
    const auto exceeded = message_limit_exceeded(text);
    bool carries_bytes = false;
    auto message = exceeded ? envelope_only(text, carries_bytes) : nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return std::unexpected("command message is not a JSON object");
    }
    PageMessage out;
    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) {
        return std::unexpected("command message has no command name");
    }
    out.command = cmd->get<std::string>();
    out.ok = callback_id(message, "ok");
    out.err = callback_id(message, "err");
    if (out.ok == 0 || out.err == 0 || out.ok == out.err) {
        return std::unexpected("command message has no valid callback ids");
    }
    if (exceeded) {
        out.refusal = invalid_argument_error(out.command, carries_bytes ? "bytes" : "args", *exceeded);
        return out;
    }
    const auto args = message.find("args");
    const auto bytes = message.find("bytes");
    if ((args == message.end()) == (bytes == message.end())) {
        return std::unexpected("command message needs exactly one of args and bytes");
    }
    if (bytes != message.end()) {
        if (!bytes->is_string()) {
            return std::unexpected("command message bytes are not text");
        }
        out.bytes = bytes->get<std::string>();
    } else {
        out.args = std::move(*args);
    }
    return out;
}

std::string callback_script(std::uint64_t callback, const nlohmann::ordered_json& value) {
    std::string script = "window.";
    script += kInternalsGlobal;
    script += ".runCallback(";
    script += std::to_string(callback);
    script += ", ";
    script += script_literal(value);
    script += ");";
    return script;
}

std::string event_script(std::uint64_t handler, std::string_view event, std::uint64_t event_id,
                         const nlohmann::json& payload) {
    const nlohmann::json message = {{"event", std::string(event)}, {"id", event_id}, {"payload", payload}};
    return callback_script(handler, message);
}

std::string answer_text(std::uint64_t callback, const nlohmann::ordered_json& value) {
    const nlohmann::ordered_json pair = nlohmann::ordered_json::array({callback, value});
    return pair.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Each handler gets its own copy of the payload, as a separately evaluated delivery would.
const std::string_view kEventFunctionBody =
    "var internals = window.__ORLAVO_INTERNALS__, targets = JSON.parse(listeners);\n"
    "for (var i = 0; i < targets.length; i++) {\n"
    "  internals.runCallback(targets[i][0], {event: event, id: targets[i][1], payload: JSON.parse(payload)});\n"
    "}\n";

std::string event_listeners_text(std::span<const std::pair<std::uint64_t, std::uint64_t>> handler_and_event_ids) {
    auto list = nlohmann::json::array();
    for (const auto& [handler, event_id] : handler_and_event_ids) list.push_back({handler, event_id});
    return list.dump();
}

}  // namespace orlavo::framework::page

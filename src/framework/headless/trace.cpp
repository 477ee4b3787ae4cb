#include "framework/headless/trace.hpp"

namespace orlavo::framework::headless {

TraceWriter::TraceWriter(const std::filesystem::path& path) : out_(path, std::ios::out | std::ios::app) {}

void TraceWriter::write(std::string_view action, const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    std::lock_guard lock(mutex_);
    line["seq"] = ++seq_;
    line["action"] = action;
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    // Invalid UTF-8 in a title or message must not throw here: it is replaced.
    out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    out_.flush();
}

}  // namespace orlavo::framework::headless

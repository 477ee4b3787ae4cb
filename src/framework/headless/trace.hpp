#pragma once
// The headless backend's trace: one JSON object per line, appended and flushed per line, so that a test
// outside the process can follow what the application did. Callers pass only redacted values.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "util/json.hpp"

namespace orlavo::framework::headless {

class TraceWriter {
public:
    explicit TraceWriter(const std::filesystem::path& path);
    bool is_open() const { return out_.is_open(); }
    // Writes {"seq": n, "action": action, ...fields} as one line.
    void write(std::string_view action, const nlohmann::ordered_json& fields);

private:
    std::mutex mutex_;
    std::ofstream out_;
    std::uint64_t seq_ = 0;
};

}  // namespace orlavo::framework::headless

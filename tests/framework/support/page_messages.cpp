#include "framework/support/page_messages.hpp"

#include "util/json.hpp"

namespace orlavo::framework::testing {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string command_message(std::string_view command, std::uint64_t ok, std::uint64_t err, std::string_view args) {
    return R"({"cmd":)" + nlohmann::json(command).dump() + R"(,"ok":)" + std::to_string(ok) + R"(,"err":)" +
           std::to_string(err) + R"(,"args":)" + std::string(args) + "}";
}

}  // namespace orlavo::framework::testing

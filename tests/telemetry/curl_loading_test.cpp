// libcurl is loaded when the first HTTPS client is made: a library that cannot be loaded, or one without
// curl's functions, gives an error instead of a client, and the process goes on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/child_process.hpp"
#include "platform/support/temp_folder.hpp"

namespace orlavo::telemetry {
namespace {

using namespace std::chrono_literals;

// The file of a shared library this process has loaded, found in its memory map.
std::filesystem::path loaded_library_file(std::string_view name_part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        auto slash = line.find('/');
        if (slash != std::string::npos && line.find(name_part, slash) != std::string::npos) return line.substr(slash);
    }
    return {};
}

enum class CurlStand { system_library, not_a_library, without_curl_functions };

struct CurlLoadCase {
    const char* name;
    CurlStand stand;
    int exit_code;  // the child's: 3 a client was made, 0 the error names libcurl
};

TEST(CurlLoading, AClientIsMadeOnlyWhenLibcurlLoadsWithAllItsFunctions) {
    const CurlLoadCase cases[] = {
        {"the system's libcurl", CurlStand::system_library, 3},
        {"a file that is not a library", CurlStand::not_a_library, 0},
        {"a library without curl's functions", CurlStand::without_curl_functions, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orlavo::testing::TempFolder folder;
        std::map<std::string, std::string> environment;
        if (c.stand == CurlStand::not_a_library) {
            orlavo::testing::put_file(folder / "libcurl.so.4", "not a shared library\n");
        } else if (c.stand == CurlStand::without_curl_functions) {
            // The C++ runtime the child has loaded anyway: the loader hands back the loaded copy.
            auto runtime = loaded_library_file("libstdc++");
            ASSERT_FALSE(runtime.empty());
            std::filesystem::create_symlink(runtime, folder / "libcurl.so.4");
        }
        if (c.stand != CurlStand::system_library) environment["LD_LIBRARY_PATH"] = folder.path().string();

        platform::SpawnOptions options;
        options.program = ORLAVO_TELEMETRY_CURL_CHILD;
        options.environment = environment;
        auto child = platform::ChildProcess::spawn(options);
        ASSERT_TRUE(child) << child.error().message();
        auto status = child->wait_for(20s);
        ASSERT_TRUE(status && *status) << "the child did not end";
        EXPECT_FALSE((*status)->signal.has_value());
        EXPECT_EQ((*status)->code, c.exit_code);
    }
}

}  // namespace
}  // namespace orlavo::telemetry

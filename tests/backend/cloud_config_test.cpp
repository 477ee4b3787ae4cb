// The cloud configuration: environment first, then "cloud-config.json" in the backend folder.
#include <gtest/gtest.h>

#include <fstream>

#include "backend/cloud_config.hpp"
#include "backend/support/app_world.hpp"

namespace orlavo::backend {
namespace {

using platform::Environment;

// Each row gives the name that becomes the test's suffix, the file's text (or none, so that no
// file is written), the environment handed to the reader, and the URL and key expected back.
struct CloudCase {
    const char* name;
    std::optional<std::string> file;  // none: no file
    Environment environment;
    CloudConfig expected;
};

class CloudConfigTable : public ::testing::TestWithParam<CloudCase> {};

// The file is written into a fresh folder only when the case has text, so the cases without text
// show that a missing file is not an error. A missing value fails the test and prints the reader's
// error.
TEST_P(CloudConfigTable, ReadsTheEnvironmentThenTheFile) {
    testing::ScratchFolder folder;
    if (GetParam().file) std::ofstream(folder.path() / "cloud-config.json") << *GetParam().file;
    auto config = read_cloud_config(folder.path(), GetParam().environment);
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(*config, GetParam().expected);
}

// Besides the two members the reader uses, this file has an unknown member "other", which FileOnly
// shows is ignored rather than refused.
const char* kFile = R"({"url":"https://file.example","publishableKey":"pk_file","other":1})";

INSTANTIATE_TEST_SUITE_P(
    Cases, CloudConfigTable,
    ::testing::Values(
        CloudCase{"NothingAnywhere", std::nullopt, {}, {"", ""}},
        CloudCase{"FileOnly", kFile, {}, {"https://file.example", "pk_file"}},
        CloudCase{"FirstNameWins", kFile,
                  {{"SUPABASE_URL", "https://a"}, {"VITE_SUPABASE_URL", "https://b"}, {"SUPABASE_PUBLISHABLE_KEY", "pk_a"}},
                  {"https://a", "pk_a"}},
        CloudCase{"EmptyFirstFallsToSecond", kFile,
                  {{"SUPABASE_URL", ""}, {"VITE_SUPABASE_URL", "https://b"}, {"VITE_SUPABASE_PUBLISHABLE_KEY", "pk_b"}},
                  {"https://b", "pk_b"}},
        CloudCase{"BothEmptyFallToFile", kFile, {{"SUPABASE_URL", ""}, {"VITE_SUPABASE_URL", ""}},
                  {"https://file.example", "pk_file"}},
        CloudCase{"NamesCompareByBytes", kFile, {{"supabase_url", "https://lower"}}, {"https://file.example", "pk_file"}},
        CloudCase{"MemberOfAnotherTypeIsAbsent", R"({"url":5,"publishableKey":["pk"]})", {{"VITE_SUPABASE_URL", "https://b"}},
                  {"https://b", ""}},
        CloudCase{"EmptyMemberIsAbsent", R"({"url":"","publishableKey":"pk"})", {}, {"", "pk"}},
        CloudCase{"FileNotAnObject", R"(["https://x"])", {}, {"", ""}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The file is parsed even when both variables are set, so a broken file is an error whatever the
// environment holds. The message must contain "parse error".
TEST(CloudConfig, FileThatIsNotJsonIsAnErrorEvenWithBothVariables) {
    testing::ScratchFolder folder;
    std::ofstream(folder.path() / "cloud-config.json") << "{\"url\": ";
    Environment environment{{"SUPABASE_URL", "https://a"}, {"SUPABASE_PUBLISHABLE_KEY", "pk"}};
    auto config = read_cloud_config(folder.path(), environment);
    ASSERT_FALSE(config.has_value());
    EXPECT_NE(config.error().find("parse error"), std::string::npos) << config.error();
}

// Only that some message comes back is checked, not its wording.
TEST(CloudConfig, FileThatIsNotUtf8IsAnError) {
    testing::ScratchFolder folder;
    std::ofstream(folder.path() / "cloud-config.json") << "{\"url\":\"\xFF\"}";
    auto config = read_cloud_config(folder.path(), {});
    ASSERT_FALSE(config.has_value());
    EXPECT_FALSE(config.error().empty());
}

// A folder at the file's path exists but cannot be read as a file. Unlike a missing file, that is
// an error.
TEST(CloudConfig, FileThatCannotBeReadIsAnError) {
    testing::ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "cloud-config.json");  // exists, but is a folder
    auto config = read_cloud_config(folder.path(), {});
    ASSERT_FALSE(config.has_value());
    EXPECT_FALSE(config.error().empty());
}

// A backend folder that does not exist counts as no file: the environment's URL is used and the
// key stays empty.
TEST(CloudConfig, BackendFolderThatDoesNotExistMeansNoFile) {
    testing::ScratchFolder folder;
    auto config = read_cloud_config(folder.path() / "missing", {{"VITE_SUPABASE_URL", "https://b"}});
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(*config, (CloudConfig{"https://b", ""}));
}

}  // namespace
}  // namespace orlavo::backend

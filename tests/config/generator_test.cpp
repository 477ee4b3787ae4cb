// orlavo_embed run as the build runs it, on small fixtures: what it generates and what it refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace orlavo {
namespace {

namespace fs = std::filesystem;

// The fixture config lists three assets in table order b, a, c, hashes c and b, and names two
// commands; RefusesABrokenList edits substrings of this exact text, so changing it can break those
// cases.
const char* const kList = R"({
  "productName": "Orlavo", "packageName": "orlavo", "identifier": "org.orlavo.desktop",
  "stagingIdentifier": "org.orlavo.desktop.staging", "frontendDist": "splash", "icons": ["icons/32x32.png"],
  "updater": {"windows": {"installMode": "quiet"}},
  "assets": [{"path": "/b.js"}, {"path": "/a.html"}, {"path": "/c.js"}],
  "hashedScripts": ["/c.js", "/b.js"],
  "commands": ["first_command", "second"]
})";

// Each test gets a fresh temporary folder holding app.json, a.html and b.js; c.js is never
// written, so it plays a table entry whose file is absent.
class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes running at once from sharing a folder.
        dir_ = fs::temp_directory_path() / ("orlavo-embed-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        write("app.json", kList);
        write("a.html", "<p>a</p>");
        write("b.js", "b();");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) const {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the generator runs.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs the generator with the arguments (each already shell-safe); its standard error lands in "stderr".
    // True when it succeeded.
    bool run(const std::string& args) const {
        // Standard error is overwritten on each run, so read("stderr") always shows the last run
        // only; std::system returns 0 only when the command exits with 0.
        const std::string command = std::string(ORLAVO_EMBED_PATH) + " " + args + " 2>" + (dir_ / "stderr").string();
        return std::system(command.c_str()) == 0;
    }
    std::string context_args(const std::string& extra) const {
        // The required flags of every context run; extra goes last so cases can add or repeat
        // options.
        return "context --config=" + (dir_ / "app.json").string() + " --out=" + (dir_ / "out.cpp").string() +
               " --version=0.3.3 --update-endpoint=https://updates.example/latest.json " + extra;
    }
    std::string asset(const std::string& path, const std::string& file) const {
        // The leading space lets several assets be concatenated into one argument string.
        return " --asset=" + path + "=" + (dir_ / file).string();
    }

    fs::path dir_;
};

// The generator numbers assets by table order, not by argument order: b.js becomes asset_0 and
// a.html asset_1 although a.html was passed first.
TEST_F(Generator, EmbedsThePresentAssetsInTableOrderAndHashesThePresentScripts) {
    // Given out of order; /c.js is not written yet.
    ASSERT_TRUE(run(context_args(asset("/a.html", "a.html") + asset("/b.js", "b.js")))) << read("stderr");
    const std::string out = read("out.cpp");
    const auto b = out.find("{\"/b.js\", asset_0}");
    const auto a = out.find("{\"/a.html\", asset_1}");
    EXPECT_NE(b, std::string::npos);
    EXPECT_NE(a, std::string::npos);
    EXPECT_EQ(out.find("/c.js"), std::string::npos);
    EXPECT_NE(out.find("context.script_hashes = {\"'sha256-"), std::string::npos);
    // Searching again from just past the first hash proves there is only one, since c.js is hashed
    // in the list but absent.
    EXPECT_EQ(out.find("'sha256-", out.find("'sha256-") + 1), std::string::npos) << "only the present script";
    EXPECT_NE(out.find("context.identifier = \"org.orlavo.desktop\";"), std::string::npos);
    // Permission names turn the command's underscores into hyphens; the allow entry lists the
    // command in its allow list and leaves deny empty, the deny entry the reverse.
    EXPECT_NE(out.find("{\"allow-first-command\", {\"first_command\"}, {}}"), std::string::npos);
    EXPECT_NE(out.find("{\"deny-first-command\", {}, {\"first_command\"}}"), std::string::npos);
}

TEST_F(Generator, EmbedsTheGivenIconsOfTheList) {
    write("icon.png", "not really a PNG");
    ASSERT_TRUE(run(context_args(" --icon=icons/32x32.png=" + (dir_ / "icon.png").string()))) << read("stderr");
    const std::string out = read("out.cpp");
    EXPECT_NE(out.find("icon_images[] = {\n    {\"icons/32x32.png\", icon_0},\n};"), std::string::npos) << out;
    EXPECT_NE(out.find("context.icon_images = icon_images;"), std::string::npos);

    // A second run without --icon rewrites out.cpp, and then no icon table may appear at all.
    ASSERT_TRUE(run(context_args(""))) << read("stderr");
    EXPECT_EQ(read("out.cpp").find("icon_images"), std::string::npos);
}

TEST_F(Generator, StagingBuildTakesTheStagingIdentifier) {
    ASSERT_TRUE(run(context_args("--staging=1"))) << read("stderr");
    EXPECT_NE(read("out.cpp").find("context.identifier = \"org.orlavo.desktop.staging\";"), std::string::npos);
}

// The header lists commands in config order, with a matching allow permission for each.
TEST_F(Generator, HeaderListsTheCommandsAndAllowPermissions) {
    ASSERT_TRUE(run("header --config=" + (dir_ / "app.json").string() + " --out=" + (dir_ / "c.hpp").string()));
    const std::string header = read("c.hpp");
    EXPECT_NE(header.find("std::array<std::string_view, 2> commands{{\n    \"first_command\",\n    \"second\",\n}};"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find("\"allow-first-command\",\n    \"allow-second\","), std::string::npos) << header;
}

// Each refusal must fail, name its reason on standard error and write no output file.
TEST_F(Generator, RefusesWhatCannotBeRight) {
    struct Case {
        const char* what;
        std::string args;
        std::string message;
    };
    const std::vector<Case> cases{
        {"plain http feed",
         "context --config=" + (dir_ / "app.json").string() + " --out=" + (dir_ / "out.cpp").string() +
             " --version=0.3.3 --update-endpoint=http://updates.example/latest.json",
         "the update endpoint must be an https URL"},
        {"key that is not Base64", context_args("--update-pubkey=not*base64"), "must be Base64 text"},
        {"asset outside the table", context_args(asset("/d.js", "b.js")), "asset /d.js is not in the table"},
        {"unreadable asset", context_args(asset("/c.js", "missing.js")), "cannot read"},
        {"asset given twice", context_args(asset("/b.js", "b.js") + asset("/b.js", "b.js")), "given twice"},
        {"icon outside the list", context_args("--icon=icons/64x64.png=" + (dir_ / "b.js").string()),
         "icon icons/64x64.png is not in the icons"},
        {"unreadable icon", context_args("--icon=icons/32x32.png=" + (dir_ / "missing.png").string()), "cannot read"},
        {"unknown option", context_args("--staging=yes"), "--staging wants 0 or 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the output first means a file left by an earlier case cannot hide one this case
        // wrote.
        fs::remove(dir_ / "out.cpp");
        EXPECT_FALSE(run(c.args));
        EXPECT_NE(read("stderr").find(c.message), std::string::npos) << read("stderr");
        EXPECT_FALSE(fs::exists(dir_ / "out.cpp"));
    }
}

TEST_F(Generator, RefusesABrokenList) {
    struct Case {
        const char* what;
        std::string from;
        std::string to;
    };
    // Each from string must occur in kList; the command case includes the closing bracket so only
    // the last "second" is replaced.
    const std::vector<Case> cases{
        {"duplicate command", R"(["first_command", "second"])", R"(["second", "second"])"},
        {"command that is not snake_case", R"("second"])", R"("Second-One"])"},
        {"hashed script outside the table", R"(["/c.js", "/b.js"])", R"(["/e.js"])"},
        {"asset path without a slash", R"({"path": "/a.html"})", R"({"path": "a.html"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string list = kList;
        list.replace(list.find(c.from), c.from.size(), c.to);
        write("app.json", list);
        EXPECT_FALSE(run(context_args("")));
        // Whatever the fault, the message must name the config file so the user knows where to
        // look.
        EXPECT_NE(read("stderr").find("app.json"), std::string::npos) << read("stderr");
    }
}

}  // namespace
}  // namespace orlavo

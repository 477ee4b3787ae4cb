// The web-platform-tests URL parsing suite, read from the shared test data at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include "util/json.hpp"
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "util/url.hpp"

namespace orlavo::util {
namespace {

struct SuiteCase {
    std::size_t index = 0;
    nlohmann::json data;
};

const char* const suite_path = ORLAVO_SHARED_DIR "/testdata/url/urltestdata.json";

// libidn2 applies IDNA2008, which refuses symbol code points that UTS #46 (and browsers) accept.
const std::set<std::string> refused_by_idna2008 = {"ftp://%e2%98%83", "https://%e2%98%83"};

std::vector<SuiteCase> load_suite() {
    std::ifstream file(suite_path);
    if (!file) return {};
    const nlohmann::json all = nlohmann::json::parse(file);
    std::vector<SuiteCase> cases;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].is_object()) cases.push_back({i, all[i]});
    }
    return cases;
}

// The scheme the parser would see at the start of the text, lower-cased; "" when there is none.
std::string leading_scheme(std::string_view text) {
    std::string cleaned;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    std::size_t start = 0;
    while (start < cleaned.size() && static_cast<unsigned char>(cleaned[start]) <= 0x20) ++start;
    std::string scheme;
    for (std::size_t i = start; i < cleaned.size(); ++i) {
        const char c = cleaned[i];
        if (c == ':') return scheme;
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!alpha && !(other && !scheme.empty())) return "";
        scheme += static_cast<char>(alpha ? (c | 0x20) : c);
    }
    return "";
}

bool is_special(const std::string& scheme) { return scheme == "file" || default_port(scheme).has_value(); }

// The cases are grouped by the scheme that decides how they parse: the input's own scheme, else the
// base's. Cases in which neither the input nor the base has a special scheme form the group "other".
std::string group_of(const SuiteCase& c) {
    const std::string input_scheme = leading_scheme(c.data["input"].get<std::string>());
    if (is_special(input_scheme)) return input_scheme;
    const nlohmann::json base = c.data.value("base", nlohmann::json());
    const std::string base_scheme = base.is_string() ? leading_scheme(base.get<std::string>()) : "";
    return is_special(base_scheme) ? base_scheme : "other";
}

const std::vector<SuiteCase>& suite() {
    static const std::vector<SuiteCase> cases = load_suite();
    return cases;
}

std::string describe(const SuiteCase& c) {
    std::ostringstream out;
    out << "case #" << c.index << " input " << c.data["input"].dump() << " base "
        << c.data.value("base", nlohmann::json()).dump();
    return out.str();
}

// Checks one case; false when it was skipped.
bool check_case(const SuiteCase& c) {
    const std::string input = c.data["input"].get<std::string>();
    if (refused_by_idna2008.contains(input)) return false;
    SCOPED_TRACE(describe(c));

    std::optional<Url> base;
    const nlohmann::json base_text = c.data.value("base", nlohmann::json());
    if (base_text.is_string()) {
        base = parse_url(base_text.get<std::string>());
        if (!base) {
            ADD_FAILURE() << "the base does not parse";
            return true;
        }
    }
    const auto url = parse_url(input, base ? &*base : nullptr);
    if (c.data.value("failure", false)) {
        EXPECT_FALSE(url.has_value()) << "expected failure, got " << url->href();
        return true;
    }
    if (!url) {
        ADD_FAILURE() << "expected " << c.data["href"].get<std::string>() << ", got failure";
        return true;
    }
    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username},
        {"password", url->password},   {"host", url->host_and_port()}, {"hostname", url->hostname()},
        {"port", url->port_text()},    {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin()},
    };
    for (const auto& [name, actual] : fields) {
        if (!c.data.contains(name)) continue;
        EXPECT_EQ(actual, c.data[name].get<std::string>()) << "field " << name;
    }
    const auto reparsed = parse_url(url->href());
    EXPECT_TRUE(reparsed && reparsed->href() == url->href()) << "href does not parse back to itself";
    return true;
}

// One instance per group, so that CTest runs a handful of processes rather than one per case; a
// failure names the case's input and base and the field that differs.
class UrlSuite : public testing::TestWithParam<std::string> {};

TEST_P(UrlSuite, EveryCaseParsesAsExpected) {
    ASSERT_FALSE(suite().empty()) << "cannot read " << suite_path;
    std::size_t checked = 0;
    std::size_t skipped = 0;
    for (const SuiteCase& c : suite()) {
        if (group_of(c) != GetParam()) continue;
        if (check_case(c)) {
            ++checked;
        } else {
            ++skipped;
            std::cout << "not checked (IDNA2008 refuses the host): " << describe(c) << "\n";
        }
    }
    EXPECT_GT(checked, 0u);
    RecordProperty("checked", static_cast<int>(checked));
    RecordProperty("skipped", static_cast<int>(skipped));
}

INSTANTIATE_TEST_SUITE_P(BySchemeGroup, UrlSuite,
                         testing::Values("http", "https", "ws", "wss", "ftp", "file", "other"),
                         [](const testing::TestParamInfo<std::string>& group) { return group.param; });

TEST(UrlSuiteFile, CoversTheSpecialSchemes) {
    const auto special = std::count_if(suite().begin(), suite().end(),
                                       [](const SuiteCase& c) { return group_of(c) != "other"; });
    EXPECT_GT(special, 600);
}

}  // namespace
}  // namespace orlavo::util

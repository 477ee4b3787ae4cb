// The web-platform-tests URL parsing suite, read from the shared test data at run time.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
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

bool has_special_scheme(const nlohmann::json& text) {
    if (!text.is_string()) return false;
    const std::string scheme = leading_scheme(text.get<std::string>());
    return scheme == "file" || default_port(scheme).has_value();
}

bool involves_special_scheme(const SuiteCase& c) {
    return has_special_scheme(c.data["input"]) || has_special_scheme(c.data.value("base", nlohmann::json()));
}

std::string describe(const SuiteCase& c) {
    std::ostringstream out;
    out << "case #" << c.index << " input " << c.data["input"].dump() << " base "
        << c.data.value("base", nlohmann::json()).dump();
    return out.str();
}

class UrlSuite : public testing::TestWithParam<SuiteCase> {};

TEST_P(UrlSuite, ParsesAsExpected) {
    const SuiteCase& c = GetParam();
    const std::string input = c.data["input"].get<std::string>();
    if (refused_by_idna2008.contains(input)) GTEST_SKIP() << "IDNA2008 refuses this host";
    SCOPED_TRACE(describe(c));

    std::optional<Url> base;
    const nlohmann::json base_text = c.data.value("base", nlohmann::json());
    if (base_text.is_string()) {
        base = parse_url(base_text.get<std::string>());
        ASSERT_TRUE(base.has_value()) << "the base does not parse";
    }
    const auto url = parse_url(input, base ? &*base : nullptr);
    if (c.data.value("failure", false)) {
        EXPECT_FALSE(url.has_value()) << "expected failure, got " << url->href();
        return;
    }
    ASSERT_TRUE(url.has_value()) << "expected " << c.data["href"].get<std::string>() << ", got failure";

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
    ASSERT_TRUE(reparsed.has_value()) << "href does not parse again";
    EXPECT_EQ(reparsed->href(), url->href()) << "href is not stable";
}

std::vector<SuiteCase> cases_where(bool special) {
    std::vector<SuiteCase> selected;
    for (SuiteCase& c : load_suite()) {
        if (involves_special_scheme(c) == special) selected.push_back(std::move(c));
    }
    return selected;
}

std::string case_name(const testing::TestParamInfo<SuiteCase>& info) {
    return "case" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(SpecialSchemes, UrlSuite, testing::ValuesIn(cases_where(true)), case_name);
INSTANTIATE_TEST_SUITE_P(OtherSchemes, UrlSuite, testing::ValuesIn(cases_where(false)), case_name);

TEST(UrlSuiteFile, IsPresentAndCoversTheSpecialSchemes) {
    const std::vector<SuiteCase> cases = load_suite();
    ASSERT_FALSE(cases.empty()) << "cannot read " << suite_path;
    const auto special = std::count_if(cases.begin(), cases.end(), involves_special_scheme);
    EXPECT_GT(special, 600);
}

}  // namespace
}  // namespace orlavo::util

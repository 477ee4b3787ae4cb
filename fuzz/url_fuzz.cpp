// The URL parser: any text, alone and against a base. An accepted URL serialises to a text that parses to
// the same URL (the URL standard's round trip), and its getters run.

#include "fuzz_check.hpp"
#include "util/url.hpp"

namespace {

void check_url_round_trip(const orlavo::util::Url& url) {
    const std::string href = url.href();
    const auto again = orlavo::util::parse_url(href);
    ORLAVO_FUZZ_REQUIRE(again.has_value());
    ORLAVO_FUZZ_REQUIRE(again->href() == href);
    ORLAVO_FUZZ_REQUIRE(again->origin() == url.origin());
    (void)url.host_and_port();
    (void)url.pathname();
    (void)url.search();
    (void)url.hash();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = orlavo::fuzz::bytes_text(data, size);
    // The first line is the input; what follows it, when there is more, is the base it is parsed against.
    const auto newline = text.find('\n');
    const std::string_view input = text.substr(0, newline);
    if (const auto url = orlavo::util::parse_url(input)) check_url_round_trip(*url);
    if (newline != std::string_view::npos) {
        if (const auto base = orlavo::util::parse_url(text.substr(newline + 1))) {
            check_url_round_trip(*base);
            if (const auto url = orlavo::util::parse_url(input, &*base)) check_url_round_trip(*url);
            // A serialised URL is absolute: a base changes nothing.
            if (const auto url = orlavo::util::parse_url(input)) {
                const auto against_base = orlavo::util::parse_url(url->href(), &*base);
                ORLAVO_FUZZ_REQUIRE(against_base.has_value() && against_base->href() == url->href());
            }
        }
    }
    return 0;
}

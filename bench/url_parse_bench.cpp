// Parsing navigation targets and serialising their origins, as the navigation filter does for
// every navigation of the main and overlay windows.
#include <benchmark/benchmark.h>

#include "oauth/origin_string.hpp"
#include "util/url.hpp"

namespace {

// Local-interface URLs with different host spellings and schemes; each index from DenseRange
// selects one, and the label shows which.
const char* const interface_urls[] = {
    "http://127.0.0.1:18787/overlay.html?x#y",
    "http://localhost:18787/",
    "orlavo://localhost/index.html",
    "http://[::1]:18787/splash/index.html",
    "http://0x7f.1:18787/",
};

void ParseAndSerialiseOrigin(benchmark::State& state) {
    // state.range(0) runs over 0 to 4, one benchmark for each entry.
    const char* input = interface_urls[state.range(0)];
    for (auto _ : state) {
        const auto url = orlavo::util::parse_url(input);
        // Dereferencing assumes every entry parses.
        std::string origin = orlavo::oauth::origin_string(*url);
        benchmark::DoNotOptimize(origin);
    }
    state.SetLabel(input);
}
BENCHMARK(ParseAndSerialiseOrigin)->DenseRange(0, std::size(interface_urls) - 1);

void ResolveRelativeReference(benchmark::State& state) {
    const auto base = orlavo::util::parse_url("http://127.0.0.1:18787/splash/index.html");
    for (auto _ : state) {
        // Resolved against the base, "../" climbs out of /splash/, and the query and fragment are
        // kept with the result.
        auto url = orlavo::util::parse_url("../overlay.html?mode=compact#top", &*base);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(ResolveRelativeReference);

}  // namespace

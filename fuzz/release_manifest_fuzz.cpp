// The update feed's release manifest as the server sends it. An offered update is newer than the running
// version, strictly semantic, and downloads over https.

#include "fuzz_check.hpp"
#include "updates/feed.hpp"
#include "updates/semver.hpp"
#include "util/url.hpp"

namespace {

constexpr std::string_view kFuzzRunningVersion = "0.3.3";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto manifest = orlavo::updates::read_manifest(orlavo::fuzz::bytes_text(data, size), kFuzzRunningVersion);
    if (manifest && *manifest) {
        const auto& update = **manifest;
        const auto offered = orlavo::updates::parse_version(update.version);
        ORLAVO_FUZZ_REQUIRE(offered.has_value());
        ORLAVO_FUZZ_REQUIRE(*offered > *orlavo::updates::parse_version(kFuzzRunningVersion));
        const auto url = orlavo::util::parse_url(update.download_url);
        ORLAVO_FUZZ_REQUIRE(url.has_value() && url->scheme == "https");
    }
    return 0;
}

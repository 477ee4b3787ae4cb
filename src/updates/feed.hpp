#pragma once
// The update feed's release manifest: {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url",
// "signature"}}}.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/plugins/updater.hpp"

namespace orlavo::updates {

// This build's entry in the manifest's "platforms".
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

// The offered update when the manifest's version is newer than `current_version`, none when it is not, or the
// reason the manifest cannot be used (not JSON, a missing or mistyped member, a version that is not semantic,
// a download URL that is not https).
std::expected<std::optional<framework::Update>, std::string> read_manifest(std::string_view body,
                                                                          std::string_view current_version);

}  // namespace orlavo::updates

/*
 * Parses the release manifest returned by the update feed and decides whether it offers a newer
 * version. The body is parsed without exceptions, and both the offered and the running version
 * must read as semantic versions. Optional notes and date are copied, and this platform's entry
 * must give a text signature and an https download URL. Every check runs before the versions are
 * compared, so a malformed manifest is an error even when it offers nothing newer.
 */
#include "updates/feed.hpp"

#include <nlohmann/json.hpp>

#include "updates/semver.hpp"
#include "util/url.hpp"

namespace orlavo::updates {

namespace {

// Reads a required text member. A missing key and a non-text value give the same message, with
// `where` naming the part of the manifest.
std::expected<std::string, std::string> string_member(const nlohmann::json& object, const char* name,
                                                      std::string_view where) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        return std::unexpected("the update feed's " + std::string(where) + " has no text \"" + name + "\"");
    }
    return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<framework::Update>, std::string> read_manifest(std::string_view body,
                                                                          std::string_view current_version) {
    // The non-throwing parse: a syntax error yields a discarded value instead of an exception, and
    // that value is turned into the error below.
    auto manifest = nlohmann::json::parse(body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) {
        return std::unexpected(std::string("the update feed's answer is not a JSON object"));
    }
    auto version = string_member(manifest, "version", "release");
    if (!version) return std::unexpected(version.error());
    auto offered = parse_version(*version);
    if (!offered) return std::unexpected("the update feed's version is not a semantic version: " + *version);
    auto running = parse_version(current_version);
    // A running version that is not semantic fails every check, whatever the feed says.
    if (!running) return std::unexpected("the running version is not a semantic version: " + std::string(current_version));

    framework::Update update;
    update.current_version = std::string(current_version);
    update.version = *version;
    // Both optional members accept absence or null as none; any other non-text value rejects the
    // whole manifest.
    for (auto [name, target] : {std::pair{"notes", &update.notes}, std::pair{"pub_date", &update.date}}) {
        auto it = manifest.find(name);
        if (it == manifest.end() || it->is_null()) continue;
        if (!it->is_string()) return std::unexpected("the update feed's \"" + std::string(name) + "\" is not a text");
        *target = it->get<std::string>();
    }

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) {
        return std::unexpected(std::string("the update feed has no \"platforms\""));
    }
    auto entry = platforms->find(kPlatformKey);
    if (entry == platforms->end() || !entry->is_object()) {
        return std::unexpected("the update feed has no release for " + std::string(kPlatformKey));
    }
    auto url = string_member(*entry, "url", "platform entry");
    if (!url) return std::unexpected(url.error());
    auto signature = string_member(*entry, "signature", "platform entry");
    if (!signature) return std::unexpected(signature.error());
    auto parsed = util::parse_url(*url);
    if (!parsed || parsed->scheme != "https") {
        return std::unexpected("the update's download URL is not an https URL: " + *url);
    }
    update.download_url = *url;
    update.signature = *signature;

    // An equal version counts as up to date: an offered 1.4.0 against a running 1.4.0 gives none,
    // while 1.5.0 gives the update.
    if (*offered <= *running) return std::nullopt;
    return update;
}

}  // namespace orlavo::updates

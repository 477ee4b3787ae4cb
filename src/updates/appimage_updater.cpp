/*
 * Runs the AppImage update cycle. check reads the manifest from the first feed that answers with a
 * 2xx status. download fetches the package within a byte cap and verifies it with the minisign key
 * before returning it. install overwrites the AppImage file, and restart hands off to a configured
 * callback. build_updater checks the feed addresses and the key and creates the HTTP client before
 * any of these can run; failures come back as readable text.
 */
#include "updates/appimage_updater.hpp"

#include "platform/files.hpp"
#include "platform/replace_file.hpp"
#include "updates/feed.hpp"
#include "util/url.hpp"

namespace orlavo::updates {

namespace {

// The failure's own words, then its cause in brackets (libcurl's account, or what stopped the answer), so that a
// refused redirect, an untrusted certificate and a host that did not answer read differently in a user's log.
std::string failure_text(const telemetry::HttpError& error, std::uint64_t limit) {
    std::string text;
    switch (error.failure) {
        case telemetry::HttpFailure::invalid_request: text = "the request could not be sent"; break;
        case telemetry::HttpFailure::cancelled: text = "the request was stopped"; break;
        case telemetry::HttpFailure::too_large:
            // The limit given is the cap that request used, max_feed_bytes or max_package_bytes,
            // so the text names the cap that was actually hit.
            text = "the answer is larger than the limit of " + std::to_string(limit) + " bytes";
            break;
        case telemetry::HttpFailure::callback_failed: text = "the answer could not be taken in"; break;
        case telemetry::HttpFailure::transport: text = "the server could not be reached over https"; break;
    }
    if (!error.detail.empty()) text += " (" + error.detail + ")";
    return text;
}

// Any 2xx counts; 0 (no status received) and 3xx do not.
bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

AppImageUpdater::AppImageUpdater(UpdaterConfig config, MinisignPublicKey key,
                                 std::shared_ptr<telemetry::HttpClient> client)
    : config_(std::move(config)), key_(key), client_(std::move(client)) {}

framework::Result<std::optional<framework::Update>> AppImageUpdater::check() {
    // This text is returned only when endpoints is empty. Otherwise it ends up describing the last
    // endpoint's failure.
    std::string last_error = "no update feed is configured";
    for (const auto& endpoint : config_.endpoints) {
        std::string body;
        long status = 0;
        telemetry::HttpGetRequest request;
        request.url = endpoint;
        request.headers = {{"Accept", "application/json"}};
        request.max_bytes = config_.max_feed_bytes;
        request.total_timeout = config_.feed_timeout;
        request.on_response = [&status](long code, std::optional<std::uint64_t>) {
            status = code;
            return is_success(code);
        };
        request.on_body = [&body](std::span<const std::uint8_t> chunk) {
            body.append(chunk.begin(), chunk.end());
            return true;
        };
        auto answered = client_->get(request);
        // A cancelled transfer with a recorded status was stopped by on_response refusing a
        // non-2xx code. It therefore falls through to the status check and reads, for example,
        // "failed with status: 404" instead of "the request was stopped".
        if (!answered && !(answered.error().failure == telemetry::HttpFailure::cancelled && status != 0)) {
            last_error = "Update feed request failed: " + failure_text(answered.error(), config_.max_feed_bytes);
            continue;
        }
        if (!is_success(status)) {
            last_error = "Update feed request failed with status: " + std::to_string(status);
            continue;
        }
        // The first endpoint with a 2xx answer decides: read_manifest's result, failure included,
        // is returned without trying the remaining endpoints.
        return read_manifest(body, config_.current_version);
    }
    return std::unexpected(last_error);
}

framework::Result<std::vector<std::uint8_t>> AppImageUpdater::download(const framework::Update& update,
                                                                       const framework::DownloadProgress& on_progress,
                                                                       const std::function<void()>& on_finished) {
    // The signature is read first: a release whose signature is not minisign's is refused before any download.
    auto signature = parse_signature(update.signature);
    if (!signature) return std::unexpected(signature.error());

    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> total;
    long status = 0;
    telemetry::HttpGetRequest request;
    request.url = update.download_url;
    request.headers = {{"Accept", "application/octet-stream"}};
    request.max_bytes = config_.max_package_bytes;
    request.total_timeout = config_.download_timeout;
    request.on_response = [&](long code, std::optional<std::uint64_t> length) {
        status = code;
        total = length;
        if (!is_success(code)) return false;
        // An announced length is reserved for only within the cap.
        if (length && *length <= request.max_bytes) bytes.reserve(static_cast<std::size_t>(*length));
        return true;
    };
    request.on_body = [&](std::span<const std::uint8_t> chunk) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        // total is the announced length or nullopt, so a progress callback must cope with an
        // unknown total.
        if (on_progress) on_progress(chunk.size(), total);
        return true;
    };
    auto answered = client_->get(request);
    // The status is checked before the transfer result, so a refused status is reported by its
    // code and not as a cancelled request.
    if (status != 0 && !is_success(status)) {
        return std::unexpected("Download request failed with status: " + std::to_string(status));
    }
    if (!answered) {
        return std::unexpected("Download request failed: " + failure_text(answered.error(), config_.max_package_bytes));
    }
    // on_finished fires once all bytes have arrived but before verification, so it does not mean
    // the package was accepted.
    if (on_finished) on_finished();
    // Only bytes that verify against key_ with the parsed signature are ever returned.
    if (auto verified = verify(key_, *signature, bytes); !verified) return std::unexpected(verified.error());
    return bytes;
}

framework::Result<void> AppImageUpdater::install(const framework::Update&, std::span<const std::uint8_t> bytes) {
    // A missing or empty APPIMAGE path leaves no file to replace.
    if (!config_.appimage || config_.appimage->empty()) {
        return std::unexpected(std::string(
            "the update cannot be installed: the application does not run from an AppImage (APPIMAGE is not set)"));
    }
    const auto& target = *config_.appimage;
    auto info = platform::file_info(target);
    // A missing path or a directory never reaches replace_file, and before_install runs only after
    // this check has passed.
    if (!info || !info->is_regular) {
        return std::unexpected("the update cannot be installed: the AppImage " + target.string() +
                               " is not a regular file");
    }
    if (config_.before_install) config_.before_install();
    // Mode 0755 keeps the replaced AppImage executable.
    if (auto replaced = platform::replace_file(target, bytes, 0755); !replaced) {
        return std::unexpected("the update cannot be installed over " + target.string() + ": " +
                               replaced.error().message());
    }
    return {};
}

framework::Result<void> AppImageUpdater::restart() {
    // Without a restart callback the updater cannot relaunch the application and says so.
    if (!config_.restart) return std::unexpected(std::string("the application cannot be restarted"));
    return config_.restart();
}

framework::Result<std::shared_ptr<AppImageUpdater>> build_updater(UpdaterConfig config) {
    // Every endpoint must parse as a URL with the https scheme; the first one that does not fails
    // the whole build and is named in the error.
    if (config.endpoints.empty()) return std::unexpected(std::string("no update feed is configured"));
    for (const auto& endpoint : config.endpoints) {
        auto url = util::parse_url(endpoint);
        if (!url) return std::unexpected("the update feed address is not a URL: " + endpoint);
        if (url->scheme != "https") return std::unexpected("the update feed address is not https: " + endpoint);
    }
    // The key is parsed once here, so a malformed key fails when the updater is built, not at the
    // first download.
    auto key = parse_public_key(config.pubkey);
    if (!key) return std::unexpected(key.error());
    telemetry::HttpClientOptions options;
    // ca_file goes to the one client that both the feed checks and the downloads use.
    options.ca_file = config.ca_file;
    auto client = telemetry::make_http_client(options);
    if (!client) return std::unexpected(client.error());
    return std::make_shared<AppImageUpdater>(std::move(config), *key, std::move(*client));
}

}  // namespace orlavo::updates

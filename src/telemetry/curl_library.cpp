/*
 * Loads libcurl at run time, once per process. curl_library runs load_curl_library under a once
 * flag and caches either the resolved function table or the error text, so every later call gets
 * the same answer. Loading opens the module, resolves each needed entry point into a CurlLibrary
 * field, and only then runs global initialisation.
 */
#include "telemetry/curl_library.hpp"

#include <mutex>
#include <string_view>

#include "platform/shared_module.hpp"

namespace orlavo::telemetry {

namespace {

// The OpenSSL flavour's name; the GnuTLS and NSS builds carry other names.
constexpr const char* kCurlLibraryName = "libcurl.so.4";

// Casts the symbol's address to the slot's function-pointer type. The first missing symbol writes
// its error and returns false, which stops the && chain in load_curl_library.
template <typename Function>
bool resolve_curl_symbol(const platform::SharedModule& module, std::string_view name, Function& slot,
                         std::string& error) {
    auto address = module.symbol(name);
    if (!address) {
        error = "libcurl cannot be used: " + address.error();
        return false;
    }
    slot = reinterpret_cast<Function>(*address);
    return true;
}

std::expected<CurlLibrary, std::string> load_curl_library() {
    // SharedModule never unloads, so the resolved pointers stay valid for the rest of the process.
    auto module = platform::SharedModule::open(kCurlLibraryName);
    if (!module) return std::unexpected("libcurl cannot be used: " + module.error());
    CurlLibrary library;
    std::string error;
    bool resolved = resolve_curl_symbol(*module, "curl_global_init", library.global_init, error) &&
                    resolve_curl_symbol(*module, "curl_easy_init", library.easy_init, error) &&
                    resolve_curl_symbol(*module, "curl_easy_cleanup", library.easy_cleanup, error) &&
                    resolve_curl_symbol(*module, "curl_easy_setopt", library.easy_setopt, error) &&
                    resolve_curl_symbol(*module, "curl_easy_perform", library.easy_perform, error) &&
                    resolve_curl_symbol(*module, "curl_easy_getinfo", library.easy_getinfo, error) &&
                    resolve_curl_symbol(*module, "curl_easy_strerror", library.easy_strerror, error) &&
                    resolve_curl_symbol(*module, "curl_share_init", library.share_init, error) &&
                    resolve_curl_symbol(*module, "curl_share_setopt", library.share_setopt, error) &&
                    resolve_curl_symbol(*module, "curl_share_cleanup", library.share_cleanup, error) &&
                    resolve_curl_symbol(*module, "curl_slist_append", library.slist_append, error) &&
                    resolve_curl_symbol(*module, "curl_slist_free_all", library.slist_free_all, error);
    if (!resolved) return std::unexpected(error);
    // Global initialisation runs once, inside call_once, and only after every symbol resolved. Its
    // failure is cached like any other.
    if (library.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return std::unexpected(std::string("libcurl initialisation failed"));
    }
    return library;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
    static std::once_flag once;
    // The first call's load overwrites this error. A failed load is cached and never retried.
    static std::expected<CurlLibrary, std::string> loaded = std::unexpected(std::string("libcurl not loaded"));
    std::call_once(once, [] { loaded = load_curl_library(); });
    if (!loaded) return std::unexpected(loaded.error());
    // The pointer refers to a function-local static, so it stays valid for the rest of the
    // process.
    return &*loaded;
}

}  // namespace orlavo::telemetry

#pragma once
// libcurl, loaded the first time an HTTPS client is made rather than linked: an idle process then maps
// neither it nor the TLS, Kerberos and directory libraries it pulls in. <curl/curl.h> still gives the types
// and constants; every call goes through this table.

#include <expected>
#include <string>

#include <curl/curl.h>

namespace orlavo::telemetry {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_share_init) share_init = nullptr;
    decltype(&::curl_share_setopt) share_setopt = nullptr;
    decltype(&::curl_share_cleanup) share_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The library, loaded and globally initialised once for the whole process (safe from any thread), or why it
// cannot be used. The answer never changes after the first call.
std::expected<const CurlLibrary*, std::string> curl_library();

}  // namespace orlavo::telemetry

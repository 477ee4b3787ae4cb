# Usage events and error reports go out over HTTPS through libcurl (its OpenSSL flavour), which is loaded the
# first time a client is made (telemetry/curl_library.cpp): only its header is needed to build.
pkg_check_modules(ORLAVO_CURL REQUIRED libcurl)
target_include_directories(orlavo_app SYSTEM PUBLIC ${ORLAVO_CURL_INCLUDE_DIRS})

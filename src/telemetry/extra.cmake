# Usage events and error reports go out over HTTPS through libcurl (its OpenSSL flavour).
pkg_check_modules(ORLAVO_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(orlavo_app PUBLIC PkgConfig::ORLAVO_CURL)

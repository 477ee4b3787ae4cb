# Update signatures are verified with OpenSSL's Ed25519 and BLAKE2b-512.
pkg_check_modules(ORLAVO_UPDATES_LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
target_link_libraries(orlavo_app PUBLIC PkgConfig::ORLAVO_UPDATES_LIBCRYPTO)

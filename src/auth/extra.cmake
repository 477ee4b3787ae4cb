# The session file is sealed with OpenSSL's AES-256-GCM; its key is kept in the Secret Service through
# libsecret, which the platform layer calls.
pkg_check_modules(ORLAVO_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(orlavo_platform PUBLIC PkgConfig::ORLAVO_LIBSECRET)
pkg_check_modules(ORLAVO_AUTH_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
target_link_libraries(orlavo_app PUBLIC PkgConfig::ORLAVO_AUTH_CRYPTO)

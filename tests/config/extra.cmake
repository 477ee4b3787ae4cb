# The configuration tests compare against what this build was configured with, hash with OpenSSL
# and run the generator itself on small fixtures.
pkg_check_modules(ORLAVO_TEST_LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
target_link_libraries(tests_config PRIVATE PkgConfig::ORLAVO_TEST_LIBCRYPTO)
add_dependencies(tests_config orlavo_embed)
if(ORLAVO_STAGING)
  set(orlavo_test_staging 1)
else()
  set(orlavo_test_staging 0)
endif()
target_compile_definitions(tests_config PRIVATE
  ORLAVO_TEST_STAGING=${orlavo_test_staging}
  ORLAVO_TEST_UPDATE_ENDPOINT="${ORLAVO_UPDATE_ENDPOINT}"
  ORLAVO_TEST_UPDATE_PUBKEY="${ORLAVO_UPDATE_PUBKEY}"
  ORLAVO_EMBED_PATH="$<TARGET_FILE:orlavo_embed>")

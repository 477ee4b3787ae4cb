# Setup's telemetry is observed through the telemetry tests' HTTPS server, which uses the platform tests'
# temporary-folder helper.
target_sources(tests_main PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/https_server.cpp)

# The language and link tests observe telemetry through the telemetry tests' HTTPS server and share the
# platform tests' temporary-folder helper.
target_sources(tests_language PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/delivery_world.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/https_server.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/telemetry_world.cpp)

# The service tests observe telemetry through the telemetry tests' HTTPS server and use the platform tests'
# temporary folders.
target_sources(tests_service PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/delivery_world.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/https_server.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/telemetry_world.cpp)

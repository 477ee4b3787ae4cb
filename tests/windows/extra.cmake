# The windows tests observe telemetry through the telemetry tests' HTTPS server and place monitors with the
# overlay geometry tests' helper.
target_sources(tests_windows PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/overlay/support/overlay_world.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/delivery_world.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/https_server.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/support/telemetry_world.cpp)

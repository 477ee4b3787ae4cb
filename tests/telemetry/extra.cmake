# The telemetry tests share the platform tests' temporary-folder helper, and run a helper process that crashes.
target_link_libraries(tests_telemetry PRIVATE test_support_platform_temp_folder)

add_executable(telemetry_crash_child ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/crash_child/crash_child.cpp)
target_link_libraries(telemetry_crash_child PRIVATE orlavo_app)
add_dependencies(tests_telemetry telemetry_crash_child)
target_compile_definitions(tests_telemetry PRIVATE
  ORLAVO_TELEMETRY_CRASH_CHILD="$<TARGET_FILE:telemetry_crash_child>")

# The start-up failure tests run an application on the headless backend with the framework tests' helper.
target_link_libraries(tests_telemetry PRIVATE test_support_framework_running_app)

# libcurl is loaded when the first client is made: a helper process makes one under a chosen library path.
add_executable(telemetry_curl_child ${CMAKE_CURRENT_SOURCE_DIR}/telemetry/curl_child/curl_child.cpp)
target_link_libraries(telemetry_curl_child PRIVATE orlavo_app)
add_dependencies(tests_telemetry telemetry_curl_child)
target_compile_definitions(tests_telemetry PRIVATE
  ORLAVO_TELEMETRY_CURL_CHILD="$<TARGET_FILE:telemetry_curl_child>")

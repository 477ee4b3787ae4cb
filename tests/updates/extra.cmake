# The update tests make keys and signatures with the real minisign program, fetch from the telemetry tests'
# HTTPS server with its throw-away authority (and record telemetry there), and restart into a stand-in AppImage built
# here, which installs a small program that reports how it was started.
target_link_libraries(tests_updates PRIVATE test_support_platform_temp_folder ${orlavo_support_telemetry})

add_executable(updates_restart_child ${CMAKE_CURRENT_SOURCE_DIR}/updates/restart_child/restart_child.cpp)
target_link_libraries(updates_restart_child PRIVATE orlavo_app)
add_dependencies(tests_updates updates_restart_child)
target_compile_definitions(tests_updates PRIVATE
  ORLAVO_UPDATES_RESTART_CHILD="$<TARGET_FILE:updates_restart_child>")

add_executable(updates_start_report ${CMAKE_CURRENT_SOURCE_DIR}/updates/start_report/start_report.cpp)
add_dependencies(tests_updates updates_start_report)
target_compile_definitions(tests_updates PRIVATE
  ORLAVO_UPDATES_START_REPORT="$<TARGET_FILE:updates_start_report>")

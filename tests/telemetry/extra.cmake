# The telemetry tests share the platform tests' temporary-folder helper.
target_sources(tests_telemetry PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp)

# The language and link tests observe telemetry through the telemetry tests' HTTPS server and share the
# platform tests' temporary-folder helper.
target_link_libraries(tests_language PRIVATE test_support_platform_temp_folder ${orlavo_support_telemetry})

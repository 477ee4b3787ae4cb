# Setup's telemetry is observed through the telemetry tests' HTTPS server, which uses the platform tests'
# temporary-folder helper.
target_link_libraries(tests_main PRIVATE test_support_platform_temp_folder test_support_telemetry_https_server)

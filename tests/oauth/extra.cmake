# The sign-in tests run the real dispatcher through the language tests' application world, with telemetry
# delivered to the telemetry tests' HTTPS server.
target_link_libraries(tests_oauth PRIVATE test_support_language_language_world test_support_platform_temp_folder
                      ${orlavo_support_telemetry})

# The session tests report to the telemetry tests' HTTPS server and keep keys in the platform tests' private
# Secret Service.
target_link_libraries(tests_auth PRIVATE test_support_platform_temp_folder test_support_platform_secret_service
                      test_support_telemetry_https_server test_support_telemetry_delivery_world
                      test_support_telemetry_telemetry_world)

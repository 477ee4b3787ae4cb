# The tray tests run the stand-in service through the service tests' world, with telemetry observed on the
# telemetry tests' HTTPS server.
target_link_libraries(tests_tray PRIVATE test_support_service_service_world test_support_platform_temp_folder
                      ${orlavo_support_telemetry})

# The windows tests observe telemetry through the telemetry tests' HTTPS server and place monitors with the
# overlay geometry tests' helper.
target_link_libraries(tests_windows PRIVATE test_support_overlay_overlay_world test_support_platform_temp_folder
                      ${orlavo_support_telemetry})

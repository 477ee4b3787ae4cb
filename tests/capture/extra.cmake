# The capture tests run the commands in the language tests' application (an opener that records, telemetry
# sent to the telemetry tests' HTTPS server) and build PNG chunks with zlib's checksum.
find_package(ZLIB REQUIRED)
target_link_libraries(tests_capture PRIVATE test_support_language_language_world test_support_platform_temp_folder
                      ${orlavo_support_telemetry} ZLIB::ZLIB)

# A tiny application on the framework that the tests start as a real second process.
add_executable(framework_test_app ${CMAKE_CURRENT_SOURCE_DIR}/framework/helper/test_app.cpp)
target_link_libraries(framework_test_app PRIVATE orlavo_framework)
add_dependencies(tests_framework framework_test_app)
target_compile_definitions(tests_framework PRIVATE FRAMEWORK_TEST_APP="$<TARGET_FILE:framework_test_app>")
target_link_libraries(tests_framework PRIVATE test_support_platform_temp_folder)

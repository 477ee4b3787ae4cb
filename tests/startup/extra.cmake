# The start-up tests run an application on the headless backend with the framework tests' helper, in
# temporary folders made by the platform tests' helper.
target_link_libraries(tests_startup PRIVATE test_support_framework_running_app test_support_platform_temp_folder)

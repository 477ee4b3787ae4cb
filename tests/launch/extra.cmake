# The launch tests start the built executable, which uses the application's fixed ports: they never run
# beside one another.
add_dependencies(tests_launch orlavo)
target_sources(tests_launch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp)
set(area_test_properties RESOURCE_LOCK application_ports)

# The start-up tests run an application on the headless backend with the framework tests' helper, in
# temporary folders made by the platform tests' helper.
target_sources(tests_startup PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/framework/support/running_app.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp)

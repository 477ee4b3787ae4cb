# The launch tests start the built executable, which uses the application's fixed ports: they never run
# beside one another.
add_dependencies(tests_launch orlavo)
target_sources(tests_launch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp)
set(area_test_properties RESOURCE_LOCK application_ports)

# The on-screen launch starts its own Xvfb through the GTK tests' support.
get_property(orlavo_have_gtk GLOBAL PROPERTY ORLAVO_HAVE_GTK)
if(orlavo_have_gtk)
  target_sources(tests_launch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gtk/support/xvfb.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/gtk/support/x_tools.cpp)
  add_dependencies(tests_launch orlavo-gtk)
endif()

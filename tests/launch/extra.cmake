# The launch tests start the built executable, which uses the application's fixed ports: they never run
# beside one another.
add_dependencies(tests_launch orlavo)
target_sources(tests_launch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform/support/temp_folder.cpp)
set(area_test_properties RESOURCE_LOCK application_ports)

# The on-screen launches start their own Xvfb through the GTK tests' support, and talk to it with Xlib
# (the desktop's colour, key presses through XTest).
get_property(orlavo_have_gtk GLOBAL PROPERTY ORLAVO_HAVE_GTK)
if(orlavo_have_gtk)
  find_package(X11 REQUIRED)
  target_sources(tests_launch PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gtk/support/xvfb.cpp)
  target_link_libraries(tests_launch PRIVATE X11::X11 X11::Xtst)
  add_dependencies(tests_launch orlavo-gtk)
endif()

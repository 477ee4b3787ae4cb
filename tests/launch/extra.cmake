# The launch tests start the built executable, which uses the application's fixed ports: they never run
# beside one another.
add_dependencies(tests_launch orlavo)
target_link_libraries(tests_launch PRIVATE test_support_platform_temp_folder)
set(area_test_properties RESOURCE_LOCK application_ports)

# The on-screen launches start their own Xvfb through the GTK tests' support, and talk to it with Xlib
# (the desktop's colour, key presses through XTest).
get_property(orlavo_have_gtk GLOBAL PROPERTY ORLAVO_HAVE_GTK)
if(orlavo_have_gtk)
  find_package(X11 REQUIRED)
  target_link_libraries(tests_launch PRIVATE test_support_gtk_xvfb test_support_gtk_x_tools X11::X11 X11::Xtst)
  add_dependencies(tests_launch orlavo-gtk)
endif()

# A library that the program test preloads to see whether the process ran its exit-time destructors. It is
# built without sanitizers so that it needs no sanitizer runtime of its own.
add_library(orlavo_test_exit_marker SHARED ${CMAKE_CURRENT_SOURCE_DIR}/launch/helper/exit_marker.cpp)
target_compile_options(orlavo_test_exit_marker PRIVATE -fno-sanitize=all)
target_link_options(orlavo_test_exit_marker PRIVATE -fno-sanitize=all)
add_dependencies(tests_launch orlavo_test_exit_marker)
target_compile_definitions(tests_launch PRIVATE
  ORLAVO_TEST_EXIT_MARKER_LIBRARY="$<TARGET_FILE:orlavo_test_exit_marker>")

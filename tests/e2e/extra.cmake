# The application end to end on an X server with a window manager: the test starts the built executable (with
# the GTK backend's module) against the stand-in service, so it needs both built first. The application's
# ports are its own fixed ones, shared with the launch tests: never beside them.
get_property(orlavo_have_gtk GLOBAL PROPERTY ORLAVO_HAVE_GTK)
if(NOT orlavo_have_gtk)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORLAVO_E2E_GIO REQUIRED IMPORTED_TARGET gio-2.0)
find_package(X11 REQUIRED)
target_link_libraries(test_support_e2e_session_bus PRIVATE PkgConfig::ORLAVO_E2E_GIO)
target_link_libraries(test_support_e2e_desktop PRIVATE X11::X11)
target_link_libraries(tests_e2e PRIVATE PkgConfig::ORLAVO_E2E_GIO X11::X11 X11::Xtst
                      test_support_gtk_xvfb test_support_launch_x_session test_support_launch_launched_program
                      test_support_platform_temp_folder)
add_dependencies(tests_e2e orlavo orlavo-gtk)
set(area_test_properties RESOURCE_LOCK application_ports TIMEOUT 240)

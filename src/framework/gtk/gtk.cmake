# The GTK backend (GTK 3, WebKitGTK 4.1, AppIndicator) goes into orlavo_framework when ORLAVO_GTK is ON, or
# AUTO and its packages are found. Only this folder sees the toolkit's headers: the libraries are linked
# privately, and the rest of the build learns of the backend through ORLAVO_HAVE_GTK alone.
string(TOUPPER "${ORLAVO_GTK}" orlavo_gtk_mode)
if(orlavo_gtk_mode STREQUAL "OFF")
  message(STATUS "GTK backend: off")
  return()
endif()

set(orlavo_gtk_packages gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1)
if(orlavo_gtk_mode STREQUAL "ON")
  pkg_check_modules(ORLAVO_GTK_DEPS REQUIRED IMPORTED_TARGET ${orlavo_gtk_packages})
else()
  pkg_check_modules(ORLAVO_GTK_DEPS QUIET IMPORTED_TARGET ${orlavo_gtk_packages})
  if(NOT ORLAVO_GTK_DEPS_FOUND)
    message(STATUS "GTK backend: off (${orlavo_gtk_packages} not all found)")
    return()
  endif()
endif()
message(STATUS "GTK backend: on")

file(GLOB orlavo_gtk_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
target_sources(orlavo_framework PRIVATE ${orlavo_gtk_sources})
target_link_libraries(orlavo_framework PRIVATE PkgConfig::ORLAVO_GTK_DEPS)
target_compile_definitions(orlavo_framework PUBLIC ORLAVO_HAVE_GTK=1)
set_property(GLOBAL PROPERTY ORLAVO_HAVE_GTK ON)

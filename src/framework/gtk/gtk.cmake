# The GTK backend (GTK 3, WebKitGTK 4.1, AppIndicator) is built when ORLAVO_GTK is ON, or AUTO and its
# packages are found. Only this folder sees the toolkit's headers: the libraries are linked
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

# The backend is compiled once and used twice: as the module "liborlavo-gtk.so" that the executable loads
# beside itself only when the GTK backend is chosen (a headless run never maps the toolkit), and as the static
# library orlavo_gtk that the GTK tests and the round-trip benchmark link directly. The module carries no copy
# of the framework: it binds to the executable's own symbols, which the executable exports.
file(GLOB orlavo_gtk_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(orlavo_gtk_objects OBJECT ${orlavo_gtk_sources})
set_target_properties(orlavo_gtk_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(orlavo_gtk_objects PRIVATE
  $<TARGET_PROPERTY:orlavo_framework,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:orlavo_platform,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:orlavo_util,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(orlavo_gtk_objects PRIVATE PkgConfig::ORLAVO_GTK_DEPS nlohmann_json::nlohmann_json)
target_compile_definitions(orlavo_gtk_objects PRIVATE ORLAVO_HAVE_GTK=1)

add_library(orlavo_gtk STATIC $<TARGET_OBJECTS:orlavo_gtk_objects>)
target_link_libraries(orlavo_gtk PUBLIC orlavo_framework PkgConfig::ORLAVO_GTK_DEPS)

add_library(orlavo-gtk MODULE $<TARGET_OBJECTS:orlavo_gtk_objects>)
target_link_libraries(orlavo-gtk PRIVATE PkgConfig::ORLAVO_GTK_DEPS)
set_target_properties(orlavo-gtk PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/src)

target_compile_definitions(orlavo_framework PUBLIC ORLAVO_HAVE_GTK=1)
set_property(GLOBAL PROPERTY ORLAVO_HAVE_GTK ON)

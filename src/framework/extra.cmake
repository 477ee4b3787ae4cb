include(${CMAKE_CURRENT_SOURCE_DIR}/framework/page/page.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/framework/gtk/gtk.cmake)

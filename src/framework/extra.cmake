include(${CMAKE_CURRENT_SOURCE_DIR}/framework/page/page.cmake)

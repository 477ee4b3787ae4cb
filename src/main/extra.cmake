include(${CMAKE_CURRENT_SOURCE_DIR}/main/bridge/bridge.cmake)

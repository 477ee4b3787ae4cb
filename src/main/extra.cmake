include(${CMAKE_CURRENT_SOURCE_DIR}/main/bridge/bridge.cmake)

# A development build is not packaged and takes its development server's port from VITE_DEV.
if(ORLAVO_DEV_BUILD)
  target_compile_definitions(orlavo_app PUBLIC ORLAVO_DEV_BUILD=1)
endif()

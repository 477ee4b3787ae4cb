include(${CMAKE_CURRENT_SOURCE_DIR}/main/bridge/bridge.cmake)

# A development build is not packaged and takes its development server's port from VITE_DEV.
if(ORLAVO_DEV_BUILD)
  target_compile_definitions(orlavo_app PUBLIC ORLAVO_DEV_BUILD=1)
endif()

# The payment provider's domain and the product site's host, for the one file that holds them.
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/main/external_links.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  ORLAVO_BILLING_DOMAIN="${ORLAVO_BILLING_DOMAIN}"
  ORLAVO_SITE_HOST="${ORLAVO_SITE_HOST}")

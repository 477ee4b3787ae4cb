# The screenshot for reports decodes, scales and re-encodes PNG with libpng.
find_package(PNG REQUIRED)
target_link_libraries(orlavo_app PRIVATE PNG::PNG)

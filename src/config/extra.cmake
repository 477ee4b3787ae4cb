# The configuration fixed at build time. orlavo_embed (a host program built here) turns the one list,
# src/config/app.json, into the header orlavo/config/commands.hpp and the source of
# main::generated_context, which embeds the pages of splash/ and the fonts copied from node_modules.

pkg_check_modules(ORLAVO_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(ORLAVO_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(ORLAVO_LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)

function(orlavo_link_public target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()

# load_asset (src/framework/assets.cpp) decodes the embedded assets.
orlavo_link_public(orlavo_framework PkgConfig::ORLAVO_BROTLIDEC)

file(GLOB orlavo_embed_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/generator/*.cpp)
add_executable(orlavo_embed ${orlavo_embed_sources})
target_include_directories(orlavo_embed PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(orlavo_embed PRIVATE
  nlohmann_json::nlohmann_json PkgConfig::ORLAVO_BROTLIENC PkgConfig::ORLAVO_LIBCRYPTO)

set(orlavo_app_list ${CMAKE_CURRENT_LIST_DIR}/app.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orlavo_app_list})
file(READ ${orlavo_app_list} orlavo_app_list_text)
string(JSON orlavo_frontend GET "${orlavo_app_list_text}" frontendDist)
set(orlavo_frontend ${ORLAVO_SOURCE_DIR}/${orlavo_frontend})
set(orlavo_node_modules ${ORLAVO_SOURCE_DIR}/node_modules)
set(orlavo_generated ${CMAKE_CURRENT_BINARY_DIR}/generated)

# Pages of the table that are not written yet are left out; this glob re-runs the configuration when a
# file appears in or leaves the pages' folder, so a new page is embedded without a manual step.
file(GLOB_RECURSE orlavo_frontend_files CONFIGURE_DEPENDS ${orlavo_frontend}/*)

set(orlavo_asset_args "")
set(orlavo_asset_files "")
string(JSON orlavo_asset_count LENGTH "${orlavo_app_list_text}" assets)
math(EXPR orlavo_asset_last "${orlavo_asset_count} - 1")
foreach(index RANGE ${orlavo_asset_last})
  string(JSON asset_path GET "${orlavo_app_list_text}" assets ${index} path)
  string(JSON asset_npm ERROR_VARIABLE asset_not_npm GET "${orlavo_app_list_text}" assets ${index} npm)
  if(asset_not_npm)
    set(asset_file ${orlavo_frontend}${asset_path})
    if(NOT EXISTS ${asset_file})
      continue()
    endif()
  else()
    set(asset_source ${orlavo_node_modules}/${asset_npm})
    if(NOT EXISTS ${asset_source})
      message(FATAL_ERROR "The font ${asset_path} comes from node_modules/${asset_npm}, which is missing: "
                          "run scripts/install-deps.sh")
    endif()
    set(asset_file ${orlavo_generated}/pages${asset_path})
    add_custom_command(OUTPUT ${asset_file}
      COMMAND ${CMAKE_COMMAND} -E copy ${asset_source} ${asset_file}
      DEPENDS ${asset_source}
      COMMENT "Copying ${asset_path} from node_modules"
      VERBATIM)
  endif()
  list(APPEND orlavo_asset_args "--asset=${asset_path}=${asset_file}")
  list(APPEND orlavo_asset_files ${asset_file})
endforeach()

# The PNG bundle icons become the windows' icons (the other formats are for other systems' packages).
set(orlavo_icon_args "")
set(orlavo_icon_files "")
string(JSON orlavo_icon_count LENGTH "${orlavo_app_list_text}" icons)
math(EXPR orlavo_icon_last "${orlavo_icon_count} - 1")
foreach(index RANGE ${orlavo_icon_last})
  string(JSON icon_path GET "${orlavo_app_list_text}" icons ${index})
  if(icon_path MATCHES "\\.png$")
    list(APPEND orlavo_icon_args "--icon=${icon_path}=${ORLAVO_SOURCE_DIR}/${icon_path}")
    list(APPEND orlavo_icon_files ${ORLAVO_SOURCE_DIR}/${icon_path})
  endif()
endforeach()

if(ORLAVO_STAGING)
  set(orlavo_staging 1)
else()
  set(orlavo_staging 0)
endif()

set(orlavo_commands_header ${orlavo_generated}/include/orlavo/config/commands.hpp)
add_custom_command(OUTPUT ${orlavo_commands_header}
  COMMAND orlavo_embed header --config=${orlavo_app_list} --out=${orlavo_commands_header}
  DEPENDS orlavo_embed ${orlavo_app_list}
  COMMENT "Generating orlavo/config/commands.hpp"
  VERBATIM)

set(orlavo_context_source ${orlavo_generated}/generated_context.cpp)
add_custom_command(OUTPUT ${orlavo_context_source}
  COMMAND orlavo_embed context --config=${orlavo_app_list} --out=${orlavo_context_source}
          --version=${PROJECT_VERSION} --staging=${orlavo_staging}
          --update-endpoint=${ORLAVO_UPDATE_ENDPOINT} --update-pubkey=${ORLAVO_UPDATE_PUBKEY}
          ${orlavo_asset_args} ${orlavo_icon_args}
  DEPENDS orlavo_embed ${orlavo_app_list} ${orlavo_asset_files} ${orlavo_icon_files}
  COMMENT "Generating the application context with its embedded pages"
  VERBATIM)

add_library(orlavo_config STATIC ${orlavo_context_source} ${orlavo_commands_header})
target_include_directories(orlavo_config PUBLIC ${orlavo_generated}/include)
target_link_libraries(orlavo_config PUBLIC orlavo_framework)
orlavo_link_public(orlavo_app orlavo_config)

# Most of a compile here is spent reading the standard library and nlohmann/json again for every small source
# file. Each build precompiles them once (twice: the test code adds GoogleTest and its own definitions) and every
# target reuses that, which roughly halves the build. A target gets the headers through a forced include, so a
# file that forgets one of them still compiles with ORLAVO_PCH on; the OFF build keeps the includes honest.

option(ORLAVO_PCH "Precompile the standard library and JSON headers once per build" ON)

set(orlavo_pch_headers
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstdio> <cstdlib> <expected>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <span> <sstream> <string> <string_view>
  <system_error> <thread> <utility> <vector> <nlohmann/json.hpp>)

# orlavo_precompiled(TARGET): TARGET reuses the product code's precompiled headers.
function(orlavo_precompiled target)
  if(NOT ORLAVO_PCH)
    return()
  endif()
  if(NOT TARGET orlavo_pch)
    add_library(orlavo_pch OBJECT ${ORLAVO_SOURCE_DIR}/cmake/precompiled_headers.cpp)
    target_link_libraries(orlavo_pch PRIVATE nlohmann_json::nlohmann_json Threads::Threads)
    target_precompile_headers(orlavo_pch PRIVATE ${orlavo_pch_headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM orlavo_pch)
endfunction()

# orlavo_test_precompiled(TARGET): TARGET reuses the test code's precompiled headers (with GoogleTest's).
function(orlavo_test_precompiled target)
  if(NOT ORLAVO_PCH)
    return()
  endif()
  if(NOT TARGET orlavo_test_pch)
    add_library(orlavo_test_pch OBJECT ${ORLAVO_SOURCE_DIR}/cmake/precompiled_headers.cpp)
    target_link_libraries(orlavo_test_pch PRIVATE nlohmann_json::nlohmann_json Threads::Threads
                          GTest::gtest GTest::gmock)
    target_precompile_headers(orlavo_test_pch PRIVATE ${orlavo_pch_headers} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} REUSE_FROM orlavo_test_pch)
endfunction()

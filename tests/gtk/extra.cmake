# The GTK backend's tests run under an Xvfb server that each test process starts for itself
# (tests/gtk/support/xvfb.cpp), so plain ctest needs no wrapper. Without the backend they compile to nothing.
get_property(orlavo_have_gtk GLOBAL PROPERTY ORLAVO_HAVE_GTK)
if(NOT orlavo_have_gtk)
  return()
endif()
target_link_libraries(tests_gtk PRIVATE orlavo_gtk)
# The pointer's own events through XTest, with the launch tests' X session helper.
find_package(X11 REQUIRED)
target_link_libraries(tests_gtk PRIVATE test_support_launch_x_session)
target_link_libraries(tests_gtk PRIVATE X11::X11 X11::Xtst)

# The round-trip and memory benchmark drives the same harness, so it is built here beside the tests.
if(ORLAVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # The bare reference drives GTK and WebKitGTK itself.
  pkg_check_modules(ORLAVO_BENCH_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(webview_roundtrip_bench ${ORLAVO_SOURCE_DIR}/bench/webview_roundtrip/webview_roundtrip_bench.cpp
                 ${ORLAVO_SOURCE_DIR}/bench/webview_roundtrip/bare_webview.cpp)
  target_include_directories(webview_roundtrip_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(webview_roundtrip_bench PRIVATE ORLAVO_SOURCE_DIR="${ORLAVO_SOURCE_DIR}")
  target_link_libraries(webview_roundtrip_bench PRIVATE ${orlavo_support_gtk} orlavo_gtk orlavo_app
                        PkgConfig::ORLAVO_BENCH_WEBKIT benchmark::benchmark benchmark::benchmark_main)
endif()

# The memory benchmark: ours with its four windows against a separate bare program on the same page.
if(ORLAVO_BUILD_BENCH)
  add_executable(bare_webview_page ${ORLAVO_SOURCE_DIR}/bench/webview_memory/bare_page.cpp)
  target_link_libraries(bare_webview_page PRIVATE PkgConfig::ORLAVO_BENCH_WEBKIT)
  add_executable(webview_memory_bench ${ORLAVO_SOURCE_DIR}/bench/webview_memory/webview_memory_bench.cpp)
  add_dependencies(webview_memory_bench bare_webview_page)
  target_include_directories(webview_memory_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(webview_memory_bench PRIVATE ORLAVO_SOURCE_DIR="${ORLAVO_SOURCE_DIR}"
                             ORLAVO_BARE_PAGE="$<TARGET_FILE:bare_webview_page>")
  target_link_libraries(webview_memory_bench PRIVATE ${orlavo_support_gtk} orlavo_gtk orlavo_app
                        benchmark::benchmark benchmark::benchmark_main)
endif()

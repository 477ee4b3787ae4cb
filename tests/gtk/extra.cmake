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

# The round-trip and memory benchmarks drive the same harness, so they are built here beside the tests. Their
# bare references use GTK and WebKitGTK alone.
if(ORLAVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(ORLAVO_BENCH_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  set(orlavo_bench_dir ${ORLAVO_SOURCE_DIR}/bench)
  add_library(bench_folder_scheme STATIC ${orlavo_bench_dir}/webview_common/folder_scheme.cpp)
  target_include_directories(bench_folder_scheme PUBLIC ${orlavo_bench_dir})
  target_link_libraries(bench_folder_scheme PUBLIC PkgConfig::ORLAVO_BENCH_WEBKIT)
  add_library(bench_app_pages STATIC ${orlavo_bench_dir}/webview_common/app_pages.cpp)
  target_include_directories(bench_app_pages PUBLIC ${orlavo_bench_dir})
  target_link_libraries(bench_app_pages PUBLIC orlavo_app)

  add_executable(webview_roundtrip_bench ${orlavo_bench_dir}/webview_roundtrip/webview_roundtrip_bench.cpp
                 ${orlavo_bench_dir}/webview_roundtrip/bare_webview.cpp)
  target_include_directories(webview_roundtrip_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(webview_roundtrip_bench PRIVATE ORLAVO_SOURCE_DIR="${ORLAVO_SOURCE_DIR}")
  target_link_libraries(webview_roundtrip_bench PRIVATE ${orlavo_support_gtk} test_support_common_private_bus
                        orlavo_gtk orlavo_app bench_folder_scheme
                        bench_app_pages benchmark::benchmark benchmark::benchmark_main)

  # The memory benchmark starts both sides as programs of their own: ours on the application's code, the bare
  # one on GTK and WebKitGTK alone.
  add_executable(bare_webview_page ${orlavo_bench_dir}/webview_memory/bare_page.cpp)
  target_link_libraries(bare_webview_page PRIVATE bench_folder_scheme)
  add_executable(ours_webview_page ${orlavo_bench_dir}/webview_memory/ours_page.cpp)
  target_link_libraries(ours_webview_page PRIVATE orlavo_gtk orlavo_app)
  add_executable(webview_memory_bench ${orlavo_bench_dir}/webview_memory/webview_memory_bench.cpp)
  add_dependencies(webview_memory_bench bare_webview_page ours_webview_page)
  target_include_directories(webview_memory_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(webview_memory_bench PRIVATE ORLAVO_SOURCE_DIR="${ORLAVO_SOURCE_DIR}"
                             ORLAVO_BARE_PAGE="$<TARGET_FILE:bare_webview_page>"
                             ORLAVO_OUR_PAGE="$<TARGET_FILE:ours_webview_page>")
  target_link_libraries(webview_memory_bench PRIVATE ${orlavo_support_gtk} test_support_common_private_bus
                        orlavo_gtk orlavo_app bench_app_pages
                        benchmark::benchmark benchmark::benchmark_main)
endif()

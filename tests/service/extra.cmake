# The service tests observe telemetry through the telemetry tests' HTTPS server and use the platform tests'
# temporary folders.
target_link_libraries(tests_service PRIVATE test_support_platform_temp_folder ${orlavo_support_telemetry})

# The stand-in's pages in headless Chromium, through Node's test runner, when Node and the page-test tools are here.
find_program(ORLAVO_NODE node)
if(ORLAVO_NODE AND EXISTS ${ORLAVO_SOURCE_DIR}/node_modules/playwright-core)
  add_test(NAME StandInService.Pages
           COMMAND ${ORLAVO_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/service/stand_in_pages.test.mjs
           WORKING_DIRECTORY ${ORLAVO_SOURCE_DIR})
  set_tests_properties(StandInService.Pages PROPERTIES LABELS service TIMEOUT 120)
endif()

# The account switch's meeting check talks to the backend tests' scripted peer.
target_link_libraries(tests_service PRIVATE test_support_backend_scripted_peer)

# The framework's page scripts go into the build as generated sources. orlavo_embed_text is also used by
# other layers for their own page scripts.
set(ORLAVO_EMBED_TEXT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake)

# orlavo_embed_text(TARGET <target> INPUT <file> NAMESPACE <ns> FUNCTION <name>)
function(orlavo_embed_text)
  cmake_parse_arguments(E "" "TARGET;INPUT;NAMESPACE;FUNCTION" "" ${ARGN})
  get_filename_component(base "${E_INPUT}" NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/generated/${E_TARGET}/${base}_text.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${E_INPUT} -DOUTPUT=${output} -DNAMESPACE=${E_NAMESPACE}
            -DFUNCTION=${E_FUNCTION} -P ${ORLAVO_EMBED_TEXT_SCRIPT}
    DEPENDS ${E_INPUT} ${ORLAVO_EMBED_TEXT_SCRIPT}
    COMMENT "Embedding ${base}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${output})
endfunction()

orlavo_embed_text(TARGET orlavo_framework INPUT ${CMAKE_CURRENT_LIST_DIR}/ipc.js
                  NAMESPACE orlavo::framework::page FUNCTION ipc_js)

# The bridge script goes into the build as a generated source (orlavo_embed_text: src/framework/page/page.cmake).
orlavo_embed_text(TARGET orlavo_app INPUT ${CMAKE_CURRENT_LIST_DIR}/bridge.js
                  NAMESPACE orlavo::main FUNCTION bridge_js)

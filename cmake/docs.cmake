# The documentation builds without a warning (Sphinx, when Debian's python3-sphinx is installed).
execute_process(COMMAND /usr/bin/python3 -c "import sphinx, myst_parser, sphinx_rtd_theme"
                RESULT_VARIABLE KORVA_SPHINX_MISSING OUTPUT_QUIET ERROR_QUIET)
if(KORVA_SPHINX_MISSING EQUAL 0 AND NOT KORVA_SANITIZE)
  add_test(NAME docs_build
           COMMAND ${PROJECT_SOURCE_DIR}/tools/build_docs.sh $<TARGET_FILE:korva>
                   ${CMAKE_CURRENT_BINARY_DIR}/docs-test)
  set_tests_properties(docs_build PROPERTIES TIMEOUT 300)
endif()

# The documentation builds without a warning (Sphinx, when Debian's python3-sphinx is installed).
execute_process(COMMAND /usr/bin/python3 -c "import sphinx, myst_parser, sphinx_rtd_theme"
                RESULT_VARIABLE KORVA_SPHINX_MISSING OUTPUT_QUIET ERROR_QUIET)
if(KORVA_SPHINX_MISSING EQUAL 0 AND NOT KORVA_SANITIZE)
  add_test(NAME docs_build
           COMMAND ${PROJECT_SOURCE_DIR}/tools/build_docs.sh $<TARGET_FILE:korva>
                   ${CMAKE_CURRENT_BINARY_DIR}/docs-test)
  set_tests_properties(docs_build PROPERTIES TIMEOUT 300)
endif()

# The window's input description must match its one source, docs/input-deck.txt.
add_test(NAME input_help_check COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tools/gen_input_help.py --check)

# The docs' executed examples (every console and Python block of docs/*.md, tests/docs/test_examples.py),
# the report page's excerpts and the input-deck generator (pytest, with the module and the program).
if(KORVA_PYTEST_ENV)  # set where the Python module is built (cmake/api.cmake), sanitizer runtime included
  set(KORVA_DOCS_TEST_ENV ${KORVA_PYTEST_ENV} "PYTHONDONTWRITEBYTECODE=1")  # nothing written into the tree
  add_test(NAME docs_examples
           COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${PROJECT_SOURCE_DIR}/tests/docs)
  set_tests_properties(docs_examples PROPERTIES ENVIRONMENT "${KORVA_DOCS_TEST_ENV}" TIMEOUT 120)
endif()

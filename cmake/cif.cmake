# The CIF-to-deck converter `korva from-cif`: a layer above crystal that reads CIF files with
# gemmi (header-only in the Debian package gemmi-dev, which needs PEGTL beside it).
find_path(KORVA_GEMMI_INCLUDE_DIR gemmi/cif.hpp)
find_path(KORVA_PEGTL_INCLUDE_DIR tao/pegtl.hpp)
if(NOT KORVA_GEMMI_INCLUDE_DIR OR NOT KORVA_PEGTL_INCLUDE_DIR)
  message(FATAL_ERROR "gemmi or PEGTL not found: install gemmi-dev and tao-pegtl-dev (make deps does)")
endif()
# gemmi 0.6 and later move the CIF reading into a compiled library; 0.5 needs none.
find_library(KORVA_GEMMI_LIBRARY NAMES gemmi_cpp)
if(NOT KORVA_GEMMI_LIBRARY)
  set(KORVA_GEMMI_LIBRARY "")
endif()

add_library(korva_gemmi INTERFACE)
target_include_directories(korva_gemmi SYSTEM INTERFACE ${KORVA_GEMMI_INCLUDE_DIR} ${KORVA_PEGTL_INCLUDE_DIR})
target_link_libraries(korva_gemmi INTERFACE ${KORVA_GEMMI_LIBRARY})

korva_layer(cif DEPS korva_crystal EXTRA korva_gemmi)
target_link_libraries(korva PRIVATE korva_cif)
target_compile_definitions(korva PRIVATE KORVA_HAVE_CIF=1)

korva_tests(cif FIXTURES korva_run)

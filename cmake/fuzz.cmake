# Fuzz targets of the readers, built with clang's libFuzzer: cmake -DKORVA_FUZZ=ON with
# CMAKE_CXX_COMPILER=clang++ (see tests/fuzz/run_fuzzers.sh and `make fuzz`).
option(KORVA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(NOT KORVA_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KORVA_FUZZ needs clang++ (CMAKE_CXX_COMPILER=clang++), not ${CMAKE_CXX_COMPILER_ID}")
endif()

# Every library of the build carries the coverage instrumentation and the sanitizers; any
# undefined behaviour stops the target. CMAKE_CXX_FLAGS is taken at the end of the directory,
# so this reaches the layers defined above as well.
set(KORVA_FUZZ_SANITIZERS "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link ${KORVA_FUZZ_SANITIZERS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")

# korva_fuzz_<name> from tests/fuzz/fuzz_<name>.cpp, linked to the given libraries.
function(korva_fuzz_target name)
  add_executable(korva_fuzz_${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_${name}.cpp)
  target_link_libraries(korva_fuzz_${name} PRIVATE ${ARGN})
  target_link_options(korva_fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(korva_fuzz_${name} PRIVATE KORVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(korva_fuzzers korva_fuzz_${name})
endfunction()

add_custom_target(korva_fuzzers)
korva_fuzz_target(read_free korva_textio)
korva_fuzz_target(read_fixed korva_textio)
korva_fuzz_target(deck korva_run)
korva_fuzz_target(observed_scan korva_run)
korva_fuzz_target(cad4_scan korva_run)
korva_fuzz_target(hasylab_scan korva_run)
korva_fuzz_target(spec_scan korva_run)
korva_fuzz_target(nexus_scan korva_run)

# The library interface every front end goes through (korva_api), its tests and the Python
# module on it.
# The fit of a measured scan uses Ceres (Debian's libceres-dev): Levenberg-Marquardt with bounds
# and the covariance of the result.
find_package(Ceres REQUIRED)
# Programs link the static libraries of Ceres' dependencies where Debian ships them all (glog,
# gflags, SuiteSparse, ATLAS's LAPACK and BLAS): loading the shared ones costs time at every
# start of the program (docs/performance.md has the figure and its command). Shared objects (the Python module) keep Ceres' own link.
add_library(korva_ceres INTERFACE)
set(korva_ceres_static glog gflags spqr cholmod ccolamd camd colamd amd suitesparseconfig
                       cxsparse lapack f77blas cblas atlas)
set(korva_ceres_archives "")
foreach(lib IN LISTS korva_ceres_static)
  find_library(KORVA_STATIC_${lib} NAMES lib${lib}.a PATH_SUFFIXES atlas)
  if(NOT KORVA_STATIC_${lib})
    set(korva_ceres_archives "")
    break()
  endif()
  list(APPEND korva_ceres_archives "${KORVA_STATIC_${lib}}")
endforeach()
find_library(KORVA_METIS_LIBRARY NAMES metis libmetis.so.5)  # SuiteSparse's, shared only
find_library(KORVA_UNWIND_LIBRARY NAMES unwind libunwind.so.8)  # glog's, shared only
get_target_property(korva_ceres_location Ceres::ceres LOCATION)
if(korva_ceres_archives AND KORVA_METIS_LIBRARY AND KORVA_UNWIND_LIBRARY AND korva_ceres_location MATCHES "[.]a$" AND NOT KORVA_SANITIZE AND NOT KORVA_FUZZ)
  set(is_program "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  target_link_libraries(korva_ceres INTERFACE "$<${is_program}:${korva_ceres_location}>"
                        "$<${is_program}:-Wl,--start-group>")
  foreach(archive IN LISTS korva_ceres_archives)
    target_link_libraries(korva_ceres INTERFACE "$<${is_program}:${archive}>")
  endforeach()
  target_link_libraries(korva_ceres INTERFACE "$<${is_program}:-Wl,--end-group>")
  # The Fortran and OpenMP runtimes of ATLAS and SuiteSparse static too where GCC has their
  # archives: three shared libraries fewer to load at every start.
  set(korva_ceres_runtimes "")
  foreach(runtime gfortran quadmath gomp)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.a
                    OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${archive}" AND EXISTS "${archive}")
      list(APPEND korva_ceres_runtimes "${archive}")
    else()
      list(APPEND korva_ceres_runtimes -l${runtime})
    endif()
  endforeach()
  foreach(lib ${KORVA_METIS_LIBRARY} ${KORVA_UNWIND_LIBRARY} ${korva_ceres_runtimes})
    target_link_libraries(korva_ceres INTERFACE "$<${is_program}:${lib}>")
  endforeach()
  target_link_libraries(korva_ceres INTERFACE Threads::Threads "$<$<NOT:${is_program}>:Ceres::ceres>")
  target_include_directories(korva_ceres INTERFACE $<TARGET_PROPERTY:Ceres::ceres,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(korva_ceres INTERFACE $<TARGET_PROPERTY:Ceres::ceres,INTERFACE_COMPILE_DEFINITIONS>)
else()
  target_link_libraries(korva_ceres INTERFACE Ceres::ceres)
endif()
korva_layer(api DEPS korva_run korva_cif EXTRA korva_ceres)
korva_tests(api)

# The Python package `korva` (for the Debian python3 with numpy): the pure-Python files of
# python/korva over the extension korva._core (pybind11, one binding file per topic in
# python/bindings), together in build/python/korva. The extension is a shared library, so every
# layer it links is built position-independent.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
find_package(pybind11 CONFIG QUIET)
if(NOT Python3_FOUND OR NOT pybind11_FOUND)
  message(STATUS "Python 3 development files or pybind11 not found: the Python module is not built")
  return()
endif()
file(GLOB KORVA_BINDING_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/bindings/*.cpp)
pybind11_add_module(korva_python ${KORVA_BINDING_SOURCES})
set_target_properties(korva_python PROPERTIES OUTPUT_NAME _core LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/python/korva)
target_link_libraries(korva_python PRIVATE korva_api)
target_compile_definitions(korva_python PRIVATE KORVA_VERSION="${PROJECT_VERSION}")
# The module of older builds (build/python/korva*.so) would stand beside the package.
file(GLOB korva_old_module ${PROJECT_BINARY_DIR}/python/korva.*.so ${PROJECT_BINARY_DIR}/python/korva.so)
if(korva_old_module)
  file(REMOVE ${korva_old_module})
endif()
# The package's pure-Python files and stubs beside the extension, copied again when they change.
file(GLOB KORVA_PACKAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/korva/*.py
     ${PROJECT_SOURCE_DIR}/python/korva/*.pyi ${PROJECT_SOURCE_DIR}/python/korva/py.typed)
set(korva_package_copies "")
foreach(file IN LISTS KORVA_PACKAGE_FILES)
  get_filename_component(name ${file} NAME)
  set(copy ${PROJECT_BINARY_DIR}/python/korva/${name})
  add_custom_command(OUTPUT ${copy} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${copy}
                     DEPENDS ${file} VERBATIM)
  list(APPEND korva_package_copies ${copy})
endforeach()
add_custom_target(korva_python_package ALL DEPENDS ${korva_package_copies})
add_dependencies(korva_python korva_python_package)

# pytest on the module, with the sanitizer runtime preloaded in a sanitizer build.
set(KORVA_PYTEST_ENV "PYTHONPATH=${PROJECT_BINARY_DIR}/python" "KORVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                     "KORVA_CLI=$<TARGET_FILE:korva>" "KORVA_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
if(KORVA_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE KORVA_LIBASAN
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so OUTPUT_VARIABLE KORVA_LIBSTDCXX
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND KORVA_PYTEST_ENV "LD_PRELOAD=${KORVA_LIBASAN}:${KORVA_LIBSTDCXX}" "ASAN_OPTIONS=detect_leaks=0")
endif()
# The sanitizer build runs the module's error paths and a short run; the comparisons of every
# example deck with the command line run in the normal build.
set(KORVA_PYTEST_SELECTION "")
if(KORVA_SANITIZE)
  set(KORVA_PYTEST_SELECTION -k "bad or raise or exception or help or progress or nothing or says_why")
endif()
add_test(NAME python_module
         COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${KORVA_PYTEST_SELECTION}
                 ${PROJECT_SOURCE_DIR}/python/tests)
set_tests_properties(python_module PROPERTIES ENVIRONMENT "${KORVA_PYTEST_ENV}" TIMEOUT 900)
add_dependencies(korva_python korva)
# `korva survey` runs the package's survey with the Python the package is built for.
if(TARGET korva)
  target_compile_definitions(korva PRIVATE KORVA_PYTHON="${Python3_EXECUTABLE}")
endif()

# make install: the programs into <prefix>/bin and the package where the system's python3 looks
# (its platlib, /usr/local/lib/python3.X/dist-packages/korva on Debian).
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sysconfig; print(sysconfig.get_path('platlib'))"
                OUTPUT_VARIABLE KORVA_PYTHON_PLATLIB OUTPUT_STRIP_TRAILING_WHITESPACE)
install(TARGETS korva_python LIBRARY DESTINATION ${KORVA_PYTHON_PLATLIB}/korva)
install(FILES ${KORVA_PACKAGE_FILES} DESTINATION ${KORVA_PYTHON_PLATLIB}/korva)

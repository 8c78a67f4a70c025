# The window program korva-gui and its tests, built when Qt 6 Widgets is installed.
# The plot pane draws with Qt Charts (Debian qt6-charts-dev).
find_package(Qt6 COMPONENTS Widgets Charts Test QUIET)
if(NOT Qt6Widgets_FOUND OR NOT Qt6Charts_FOUND)
  message(STATUS "Qt 6 Widgets or Charts not found: korva-gui is not built")
  return()
endif()

korva_layer(shell DEPS korva_api EXTRA Qt6::Widgets Qt6::Charts)
set_target_properties(korva_shell PROPERTIES AUTOMOC ON)
# Open CIF writes the deck through the CIF converter, when the build has it.
if(TARGET korva_cif)
  target_link_libraries(korva_shell PUBLIC korva_cif)
  target_compile_definitions(korva_shell PUBLIC KORVA_HAVE_CIF=1)
endif()

add_executable(korva-gui ${PROJECT_SOURCE_DIR}/apps/korva_gui.cpp)
target_link_libraries(korva-gui PRIVATE korva_shell)
install(TARGETS korva-gui RUNTIME DESTINATION bin)

if(NOT Qt6Test_FOUND)
  return()
endif()

# Leaks inside Qt, fontconfig and the X libraries (never our own code) under LeakSanitizer.
set(KORVA_SHELL_TEST_ENV
  "KORVA_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/shell/lsan_qt.supp:print_suppressions=0")

# The shell driven through the test double and the Qt window kit, on the offscreen platform.
file(GLOB KORVA_SHELL_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/shell/*.cpp)
add_executable(korva_shell_tests ${KORVA_SHELL_TEST_SOURCES})
set_target_properties(korva_shell_tests PROPERTIES AUTOMOC ON)
target_link_libraries(korva_shell_tests PRIVATE korva_shell Qt6::Test)
target_compile_definitions(korva_shell_tests PRIVATE KORVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
foreach(group commands help viewer kit editor plot measured mends energy)
  add_test(NAME shell_${group} COMMAND korva_shell_tests ${group})
  set_tests_properties(shell_${group} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${KORVA_SHELL_TEST_ENV}" TIMEOUT 120)
endforeach()

# Every group once more with HOME pointing at a stand-in for the user's home: nothing may be
# written there (each test program makes a home of its own). The check itself is checked on
# a command that does write there.
set(KORVA_UNTOUCHED_HOME ${PROJECT_SOURCE_DIR}/tests/shell/untouched_home.sh)
add_test(NAME shell_home_untouched COMMAND bash ${KORVA_UNTOUCHED_HOME} $<TARGET_FILE:korva_shell_tests>)
set_tests_properties(shell_home_untouched PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${KORVA_SHELL_TEST_ENV}" TIMEOUT 180)
add_test(NAME shell_home_check_sees_a_write COMMAND bash ${KORVA_UNTOUCHED_HOME} sh -c "touch \"\$HOME/written\"")
set_tests_properties(shell_home_check_sees_a_write PROPERTIES WILL_FAIL TRUE)

# The real window on an X server (Xvfb): screenshots checked for drawn parts and for the
# measured scans of the examples, the middle-button paste, and the README picture
# (build/korva_gui.png, copied into docs/ by `make gui-image`).
find_program(KORVA_XVFB_RUN xvfb-run)
add_executable(korva_shell_screenshot ${PROJECT_SOURCE_DIR}/tests/shell/screenshot/window_screenshot.cpp)
set_target_properties(korva_shell_screenshot PROPERTIES AUTOMOC ON)
target_link_libraries(korva_shell_screenshot PRIVATE korva_shell Qt6::Test)
target_compile_definitions(korva_shell_screenshot PRIVATE
  KORVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KORVA_SCREENSHOT="${PROJECT_BINARY_DIR}/korva_gui.png"
  KORVA_ZOOM_SCREENSHOT="${PROJECT_BINARY_DIR}/korva_gui_zoom.png"
  KORVA_FIT_SCREENSHOT="${PROJECT_BINARY_DIR}/korva_gui_fit.png" KORVA_BUILD_DIR="${PROJECT_BINARY_DIR}"
  KORVA_PAGE_SCREENSHOT="${PROJECT_BINARY_DIR}/korva_page_view.png")
if(KORVA_XVFB_RUN)
  add_test(NAME shell_screenshot
           COMMAND bash ${KORVA_UNTOUCHED_HOME} ${KORVA_XVFB_RUN} -a -s "-screen 0 1400x900x24"
                   $<TARGET_FILE:korva_shell_screenshot>)
  set_tests_properties(shell_screenshot PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;${KORVA_SHELL_TEST_ENV}" TIMEOUT 120)
endif()

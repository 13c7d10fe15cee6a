# End to end: the real Hovlark.exe under Wine, driven from a test program with SendInput and
# read back through the system (window texts, check marks, focus, styles, message boxes).
# The test program starts Hovlark.exe itself, from the path in HOVLARK_EXE, and starts itself
# again as the helper process that owns the target window (tests/support/helper.h).
add_executable(program_tests
  ${CMAKE_CURRENT_LIST_DIR}/program_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_typical_use_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_hardening_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_package_test.cpp)
target_compile_options(program_tests PRIVATE ${HOVLARK_WARNINGS})
target_link_libraries(program_tests PRIVATE hovlark_test_main)

# Where the window puts its controls: the one table the Linux tests read too.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_expected_layout "${CMAKE_CURRENT_BINARY_DIR}/generated/expected_layout.h")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_command(OUTPUT "${_expected_layout}"
  COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tests/common/layout.py"
          --header "${_expected_layout}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tests/common/layout.py"
  COMMENT "Expected layout of the window")
target_sources(program_tests PRIVATE "${_expected_layout}")
target_include_directories(program_tests PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated")
unset(_expected_layout)
# The program under test is built before the tests that run it.
add_dependencies(program_tests Hovlark)

# The window and its controls; each test starts the program afresh.
hovlark_add_wine_test(wine_program_window program_tests
  --gtest_filter=HovlarkWindow.*
  ENV_PATHS HOVLARK_EXE=$<TARGET_FILE:Hovlark>
  TIMEOUT 90)

# One whole session with real input, from choosing the hotkey to closing the window.
hovlark_add_wine_test(wine_program_typical_use program_tests
  --gtest_filter=HovlarkTypicalUse.*
  ENV_PATHS HOVLARK_EXE=$<TARGET_FILE:Hovlark>
  TIMEOUT 90)

# Alt+F4 and Alt+Space in the key box, a change of DPI, and a start at 144 DPI.
hovlark_add_wine_test(wine_program_hardening program_tests
  --gtest_filter=HovlarkHardening.*:HovlarkAt144Dpi.*
  ENV_PATHS HOVLARK_EXE=$<TARGET_FILE:Hovlark>
  TIMEOUT 90)

# The program's entry and Windows backend in a test program, where a test can reach inside:
# start-up when the system refuses a window (a CBT hook vetoes one), and the fonts at a change
# of DPI.
add_executable(backend_hardening_test ${CMAKE_CURRENT_LIST_DIR}/startup_failure_test.cpp
                                      ${CMAKE_CURRENT_LIST_DIR}/dpi_fonts_test.cpp
                                      ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
target_compile_options(backend_hardening_test PRIVATE ${HOVLARK_WARNINGS})
target_link_libraries(backend_hardening_test PRIVATE hovlark_logic hovlark_test_main)
hovlark_add_wine_test(wine_startup_failure backend_hardening_test
  --gtest_filter=HovlarkStartUpFailure.*
  TIMEOUT 60)
# In a process of its own: the window classes are registered once per process.
hovlark_add_wine_test(wine_startup_class_failure backend_hardening_test
  --gtest_filter=HovlarkClassRegistrationFailure.*
  TIMEOUT 60)
hovlark_add_wine_test(wine_dpi_fonts backend_hardening_test
  --gtest_filter=HovlarkDpiFonts.*
  TIMEOUT 60)

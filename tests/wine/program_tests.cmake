# End to end: the real Hovlark.exe under Wine, driven from a test program with SendInput and
# read back through the system (window texts, check marks, focus, styles, message boxes).
# The test program starts Hovlark.exe itself, from the path in HOVLARK_EXE, and starts itself
# again as the helper process that owns the target window.
add_executable(program_tests
  ${CMAKE_CURRENT_LIST_DIR}/program_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_typical_use_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_package_test.cpp)
target_compile_options(program_tests PRIVATE ${HOVLARK_WARNINGS})
target_compile_definitions(program_tests PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                 _WIN32_WINNT=0x0601)
target_link_libraries(program_tests PRIVATE GTest::gtest user32 gdi32)
target_link_options(program_tests PRIVATE -municode)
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

# A short soak of the real Hovlark.exe under Wine: a minute of sampling and a thousand hotkey
# confirmations, then its GDI and USER objects, its hotkey interception and its exit are
# checked. The longer run is scripts/soak.sh. The object counts are shared with the benchmarks
# in bench/.
add_executable(soak_tests
  ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp
  ${PROJECT_SOURCE_DIR}/bench/gui_objects.cpp)
target_include_directories(soak_tests PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_compile_options(soak_tests PRIVATE ${HOVLARK_WARNINGS})
target_link_libraries(soak_tests PRIVATE hovlark_test_main ntdll)
add_dependencies(soak_tests Hovlark)

hovlark_add_wine_test(wine_soak soak_tests
  ENV_PATHS HOVLARK_EXE=$<TARGET_FILE:Hovlark>
  TIMEOUT 300)

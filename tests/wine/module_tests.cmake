# The program's modules (probe, status report, topmost commands, hotkey) and its window running
# in a test program against the real user32 under Wine, with helper processes in the same
# desktop. Included from tests/CMakeLists.txt for the Windows presets.

add_library(hovlark_module_fixture STATIC wine/module_fixture.cpp wine/module_fixture.h)
target_compile_options(hovlark_module_fixture PRIVATE ${HOVLARK_WARNINGS})
target_link_libraries(hovlark_module_fixture PUBLIC hovlark_logic hovlark_test_main)

foreach(module IN ITEMS probe topmost hotkey window)
  add_executable(module_${module}_test wine/module_${module}_test.cpp)
  target_compile_options(module_${module}_test PRIVATE ${HOVLARK_WARNINGS})
  target_link_libraries(module_${module}_test PRIVATE hovlark_module_fixture)
  hovlark_add_wine_test(wine_module_${module} module_${module}_test TIMEOUT 90)
endforeach()

# The program's modules (probe, status report, topmost commands, hotkey) running in a test
# program against the real user32 under Wine, with helper processes in the same desktop.
# Included from tests/CMakeLists.txt for the Windows presets.

add_library(hovlark_module_support STATIC wine/module_support.cpp wine/module_support.h)
target_compile_options(hovlark_module_support PRIVATE ${HOVLARK_WARNINGS})
target_compile_definitions(hovlark_module_support PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(hovlark_module_support PUBLIC hovlark_logic GTest::gtest user32)
# wmain, which also runs the helper processes, lives in the support library.
target_link_options(hovlark_module_support INTERFACE -municode)

foreach(module IN ITEMS probe topmost hotkey)
  add_executable(module_${module}_test wine/module_${module}_test.cpp)
  target_compile_options(module_${module}_test PRIVATE ${HOVLARK_WARNINGS})
  target_link_libraries(module_${module}_test PRIVATE hovlark_module_support)
  hovlark_add_wine_test(wine_module_${module} module_${module}_test TIMEOUT 90)
endforeach()

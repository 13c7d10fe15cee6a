# The support library of the Windows test programs and the benchmark driver: text conversion,
# waiting, input, the cursor, processes and the helper process, message boxes, pixels, and Hovlark.exe
# driven from outside. Included (not add_subdirectory) by tests/CMakeLists.txt and by the
# benchmark project, each of which has GTest::gtest.
#
#   hovlark_test_support   the library
#   hovlark_test_main      plus the entry point of a GoogleTest program that is also its own
#                          helper process (support/helper.h)
include_guard(GLOBAL)

set(_hovlark_support_dir "${CMAKE_CURRENT_LIST_DIR}")
get_filename_component(_hovlark_src_dir "${CMAKE_CURRENT_LIST_DIR}/../../src" ABSOLUTE)

add_library(hovlark_test_support STATIC
  ${_hovlark_support_dir}/cursor.cpp
  ${_hovlark_support_dir}/helper.cpp
  ${_hovlark_support_dir}/input.cpp
  ${_hovlark_support_dir}/message_box.cpp
  ${_hovlark_support_dir}/pixels.cpp
  ${_hovlark_support_dir}/process.cpp
  ${_hovlark_support_dir}/program.cpp
  ${_hovlark_support_dir}/text.cpp
  ${_hovlark_support_dir}/wait.cpp
  ${_hovlark_support_dir}/window_text.cpp)
# "support/..." for the library's headers; "app/start_frm.h" for the program's control names.
target_include_directories(hovlark_test_support PUBLIC "${_hovlark_support_dir}/.."
                                                       "${_hovlark_src_dir}")
target_compile_features(hovlark_test_support PUBLIC cxx_std_20)
target_compile_definitions(hovlark_test_support PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                                       NOMINMAX _WIN32_WINNT=0x0601)
target_compile_options(hovlark_test_support PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow)
target_link_libraries(hovlark_test_support PUBLIC GTest::gtest user32 gdi32)
target_link_options(hovlark_test_support PUBLIC -municode)

add_library(hovlark_test_main STATIC ${_hovlark_support_dir}/main.cpp)
target_link_libraries(hovlark_test_main PUBLIC hovlark_test_support)

unset(_hovlark_src_dir)

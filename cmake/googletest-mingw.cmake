# GoogleTest and GoogleMock for the cross-compiled test programs, built from the sources of
# Debian's googletest package (the mingw toolchains ship no prebuilt copy).
#
# Gives GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main (and the plain
# names). Anything linking them is linked with -static, so a test program needs no runtime
# DLLs next to it under Wine.
include_guard(GLOBAL)

set(HOVLARK_GOOGLETEST_SOURCE_DIR "/usr/src/googletest"
    CACHE PATH "GoogleTest sources used for the Windows test programs")

# A function, so that GoogleTest's option variables stay out of the caller's scope.
function(_hovlark_add_googletest)
  if(NOT EXISTS "${HOVLARK_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR
      "GoogleTest sources not found in ${HOVLARK_GOOGLETEST_SOURCE_DIR}. "
      "Run scripts/setup.sh (package googletest) or set HOVLARK_GOOGLETEST_SOURCE_DIR.")
  endif()

  # Plain variables set GoogleTest's options only with CMP0077 NEW, which its nested projects
  # (cmake_minimum_required 3.5) leave unset.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_GMOCK ON)
  set(INSTALL_GTEST OFF)
  set(BUILD_SHARED_LIBS OFF)
  set(gtest_build_tests OFF)
  set(gtest_build_samples OFF)
  set(gmock_build_tests OFF)
  # On MinGW GoogleTest synchronises with Win32 primitives; winpthreads would be a second layer.
  set(gtest_disable_pthreads ON)

  # Directory-wide compile options of the including directory (warnings, -Werror...) would be
  # inherited by add_subdirectory; keep them out of third-party code.
  get_directory_property(saved_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")

  # SYSTEM: GoogleTest's headers count as system headers in our targets, so our warning flags
  # do not report on them.
  add_subdirectory("${HOVLARK_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)

  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${saved_options}")

  foreach(lib IN ITEMS gtest gtest_main gmock gmock_main)
    # Not our code to fix: keep its own warnings out of the build log.
    target_compile_options(${lib} PRIVATE -w)
    # The C and C++ runtimes and winpthread go into each test program.
    target_link_options(${lib} INTERFACE -static -static-libgcc -static-libstdc++)
  endforeach()
endfunction()

_hovlark_add_googletest()

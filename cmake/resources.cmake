# Resources of Hovlark.exe: the application icon, the version block and the manifest.
# Included by the top-level CMakeLists.txt for Windows builds only; the resource compiler is
# the toolchain's windres (CMAKE_RC_COMPILER).

# Must run at directory scope, not inside a function.
enable_language(RC)

cmake_path(SET _hovlark_res_dir NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../res")
cmake_path(SET _hovlark_res_check NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../tests/resources/check_resources.py")

# The version block takes its numbers from the project version (project(... VERSION)):
#   HOVLARK_VERSION_FIXED  the fixed part, "major,minor,patch,tweak" (missing parts are 0);
#   HOVLARK_VERSION_TEXT   the FileVersion and ProductVersion strings as the program has always
#                          shown them: the major number, a point and the minor number in two
#                          digits ("1.00"), then ".patch" when the patch number is not 0.
function(hovlark_version_numbers)
  set(parts "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    set(n "${PROJECT_VERSION_${part}}")
    if(n STREQUAL "")
      set(n 0)
    endif()
    if(n GREATER 65535)
      message(FATAL_ERROR "version part ${part} is ${n}; the version block holds at most 65535")
    endif()
    list(APPEND parts ${n})
  endforeach()
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  string(JOIN "," fixed ${parts})
  if(minor LESS 10)
    set(minor "0${minor}")
  endif()
  set(text "${major}.${minor}")
  if(NOT patch EQUAL 0)
    string(APPEND text ".${patch}")
  endif()
  set(HOVLARK_VERSION_FIXED "${fixed}" PARENT_SCOPE)
  set(HOVLARK_VERSION_TEXT "${text}" PARENT_SCOPE)
endfunction()

function(hovlark_add_resources target)
  hovlark_version_numbers()
  # The maker's name goes into a resource string literal (cmake/maker.cmake).
  hovlark_rc_literal(HOVLARK_MAKER_NAME "${HOVLARK_MAKER_NAME}")

  set(rc "${CMAKE_CURRENT_BINARY_DIR}/generated/hovlark.rc")
  configure_file("${_hovlark_res_dir}/hovlark.rc.in" "${rc}" @ONLY)

  # Per-file options: CMake hands windres only -D and -I from the target's compile options.
  # --codepage=65001 (-c 65001): the .rc is UTF-8, and windres turns its "..." strings into
  # UTF-16 through this code page (with the default, 1252, a maker's name outside Latin-1 comes
  # out garbled). --include-dir: windres also looks there for the files that the .rc names.
  if(MSVC)
    set(rc_options "/c65001;/I${_hovlark_res_dir}")
    # The manifest comes from the .rc; the linker must not add one of its own.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  else()
    set(rc_options "--codepage=65001;--include-dir=${_hovlark_res_dir}")
  endif()
  set_source_files_properties("${rc}" PROPERTIES
    COMPILE_OPTIONS "${rc_options}"
    OBJECT_DEPENDS "${_hovlark_res_dir}/hovlark.ico;${_hovlark_res_dir}/hovlark.manifest")
  target_sources(${target} PRIVATE "${rc}")

  # include(CTest), which defines BUILD_TESTING, comes after this call in the top-level
  # CMakeLists.txt: decide about the test at the end of the directory instead. The maker's name
  # is read there from the cache, so that no text of it passes through CMake code.
  # (A deferred call evaluates its arguments when it runs: the target's name goes in as text.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _hovlark_add_resources_test ${target})")
endfunction()

function(_hovlark_add_resources_test target)
  if(NOT BUILD_TESTING)
    return()
  endif()
  hovlark_version_numbers()
  find_program(HOVLARK_PYTHON3 python3 REQUIRED)
  add_test(NAME resources
    COMMAND "${HOVLARK_PYTHON3}" "${_hovlark_res_check}" "$<TARGET_FILE:${target}>" "${HOVLARK_MAKER_NAME}")
  set(environment "HOVLARK_VERSION_FIXED=${HOVLARK_VERSION_FIXED}"
                  "HOVLARK_VERSION_TEXT=${HOVLARK_VERSION_TEXT}")
  if(CMAKE_OBJDUMP)
    list(APPEND environment "OBJDUMP=${CMAKE_OBJDUMP}")
  endif()
  set_tests_properties(resources PROPERTIES ENVIRONMENT "${environment}")
endfunction()

# CTest tests that run cross-compiled Windows programs under Wine, through
# scripts/wine-harness.sh: a private Xvfb display, one Wine virtual desktop, the build tree's own
# Wine prefix, a time limit, and nothing left running afterwards.
#
#   hovlark_add_wine_test(<name> <target> [<program args>...]
#                         [ARGS <program args>...]
#                         [ENV_PATHS <VAR>=<unix path>...]
#                         [ENVIRONMENT <VAR>=<value>...]
#                         [TIMEOUT <seconds>]
#                         [PREFIX <dir>]
#                         [NO_GTEST]
#                         [EXPECT_FAILURE <regex>]
#                         [EXPECT_OUTPUT <regex>]
#                         [HARNESS_ARGS <harness options>...])
#
# <target> is a GoogleTest program unless NO_GTEST is given: the test then also requires its XML
# report (wine-results/<name>.xml) to show tests run and none failed. ENV_PATHS hands the program
# Unix paths as Windows paths, e.g. ENV_PATHS HOVLARK_EXE=$<TARGET_FILE:Hovlark> gives it
# HOVLARK_EXE=Z:\...\Hovlark.exe. TIMEOUT (default HOVLARK_WINE_TIMEOUT) is the harness's limit
# for the program; CTest's own limit is a minute longer so that the harness can clean up.
# PREFIX runs the test in a Wine prefix of its own instead of the build tree's shared one; the
# test's own fixture then has to create it (wine-harness.sh --prepare --prefix <dir>
# --template ${HOVLARK_WINE_TEMPLATE}).
# EXPECT_FAILURE turns the test round: it passes only when the run fails and its output matches
# <regex>; EXPECT_OUTPUT asks for a run that succeeds and whose output matches <regex> (both for
# checks of the harness itself).
#
# All Wine tests of one build tree share its prefix (copied once from HOVLARK_WINE_TEMPLATE by
# the wine_prefix_setup fixture) and one RESOURCE_LOCK, so they never run at the same time; build trees of different
# presets can run in parallel.

# Script mode, used by EXPECT_FAILURE and EXPECT_OUTPUT:
#   cmake -DHOVLARK_WINE_EXPECT=<regex> [-DHOVLARK_WINE_EXPECT_SUCCESS=ON] -P wine.cmake -- <command...>
if(CMAKE_SCRIPT_MODE_FILE)
  set(command "")
  set(take OFF)
  math(EXPR last "${CMAKE_ARGC} - 1")
  foreach(i RANGE 1 ${last})
    if(take)
      list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
      set(take ON)
    endif()
  endforeach()
  execute_process(COMMAND ${command} RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out
                  ECHO_OUTPUT_VARIABLE ECHO_ERROR_VARIABLE)
  if(HOVLARK_WINE_EXPECT_SUCCESS)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the run failed (${result})")
    endif()
    if(NOT out MATCHES "${HOVLARK_WINE_EXPECT}")
      message(FATAL_ERROR "the run succeeded, but its output does not match: ${HOVLARK_WINE_EXPECT}")
    endif()
    message("succeeded as expected")
    return()
  endif()
  if(result EQUAL 0)
    message(FATAL_ERROR "expected this run to fail, but it succeeded")
  endif()
  if(NOT out MATCHES "${HOVLARK_WINE_EXPECT}")
    message(FATAL_ERROR "the run failed (${result}), but its output does not match: ${HOVLARK_WINE_EXPECT}")
  endif()
  message("failed as expected (${result})")
  return()
endif()

include_guard(GLOBAL)

get_filename_component(_hovlark_wine_harness "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-harness.sh"
                       ABSOLUTE)
set(HOVLARK_WINE_HARNESS "${_hovlark_wine_harness}" CACHE INTERNAL "scripts/wine-harness.sh")
set(HOVLARK_WINE_CMAKE "${CMAKE_CURRENT_LIST_FILE}" CACHE INTERNAL "cmake/wine.cmake")
unset(_hovlark_wine_harness)
set(HOVLARK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix"
    CACHE PATH "Wine prefix of this build tree's Wine tests")
set(HOVLARK_WINE_TIMEOUT 120 CACHE STRING "Seconds a Wine test program may run")
# The prefix every other one is copied from, made once with wineboot and never run in: shared by
# the build trees of the presets (build/<preset>), else one per build tree.
get_filename_component(_hovlark_build_parent "${CMAKE_BINARY_DIR}" DIRECTORY)
if(_hovlark_build_parent STREQUAL "${PROJECT_SOURCE_DIR}/build")
  set(_hovlark_template "${_hovlark_build_parent}/wineprefix-template")
else()
  set(_hovlark_template "${CMAKE_BINARY_DIR}/wineprefix-template")
endif()
set(HOVLARK_WINE_TEMPLATE "${_hovlark_template}"
    CACHE PATH "Wine prefix that the prefixes of the Wine tests are copied from")
unset(_hovlark_build_parent)
unset(_hovlark_template)

find_program(HOVLARK_BASH bash REQUIRED)

# Creating a prefix takes longer than a test may: a fixture does it once, before the tests.
function(_hovlark_wine_prefix_fixture)
  if(TEST wine_prefix_setup)
    return()
  endif()
  add_test(NAME wine_prefix_setup
           COMMAND "${HOVLARK_BASH}" "${HOVLARK_WINE_HARNESS}" --prepare --prefix "${HOVLARK_WINE_PREFIX}"
                   --template "${HOVLARK_WINE_TEMPLATE}")
  set_tests_properties(wine_prefix_setup PROPERTIES
    FIXTURES_SETUP hovlark_wine_prefix
    RESOURCE_LOCK hovlark_wine_prefix
    TIMEOUT 600
    LABELS wine)
endfunction()

function(hovlark_add_wine_test NAME TARGET)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NO_GTEST" "TIMEOUT;EXPECT_FAILURE;EXPECT_OUTPUT;PREFIX"
                        "ARGS;ENV_PATHS;ENVIRONMENT;HARNESS_ARGS")
  if(NOT TARGET ${TARGET})
    message(FATAL_ERROR "hovlark_add_wine_test(${NAME}): no target ${TARGET}")
  endif()
  set(timeout ${HOVLARK_WINE_TIMEOUT})
  if(DEFINED arg_TIMEOUT)
    set(timeout ${arg_TIMEOUT})
  endif()
  set(results "${CMAKE_CURRENT_BINARY_DIR}/wine-results")
  set(prefix "${HOVLARK_WINE_PREFIX}")
  if(DEFINED arg_PREFIX)
    set(prefix "${arg_PREFIX}")
  endif()

  set(harness "${HOVLARK_BASH}" "${HOVLARK_WINE_HARNESS}"
      --prefix "${prefix}"
      --timeout ${timeout}
      --timeout-screenshot "${results}/${NAME}-timeout.png")
  if(NOT arg_NO_GTEST)
    list(APPEND harness --gtest-xml "${results}/${NAME}.xml")
  endif()
  foreach(spec IN LISTS arg_ENV_PATHS)
    list(APPEND harness --env-path "${spec}")
  endforeach()
  list(APPEND harness ${arg_HARNESS_ARGS} -- "$<TARGET_FILE:${TARGET}>"
       ${arg_UNPARSED_ARGUMENTS} ${arg_ARGS})

  if(DEFINED arg_EXPECT_FAILURE)
    set(command "${CMAKE_COMMAND}" "-DHOVLARK_WINE_EXPECT=${arg_EXPECT_FAILURE}"
        -P "${HOVLARK_WINE_CMAKE}" -- ${harness})
  elseif(DEFINED arg_EXPECT_OUTPUT)
    set(command "${CMAKE_COMMAND}" "-DHOVLARK_WINE_EXPECT=${arg_EXPECT_OUTPUT}"
        -DHOVLARK_WINE_EXPECT_SUCCESS=ON -P "${HOVLARK_WINE_CMAKE}" -- ${harness})
  else()
    set(command ${harness})
  endif()

  add_test(NAME ${NAME} COMMAND ${command} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  math(EXPR ctest_timeout "${timeout} + 60")
  # One Wine run at a time, whatever the prefix: they share the machine's two cores.
  set_tests_properties(${NAME} PROPERTIES
    TIMEOUT ${ctest_timeout}
    RESOURCE_LOCK hovlark_wine_prefix
    LABELS wine)
  if(NOT DEFINED arg_PREFIX)
    _hovlark_wine_prefix_fixture()
    set_tests_properties(${NAME} PROPERTIES FIXTURES_REQUIRED hovlark_wine_prefix)
  endif()
  if(arg_ENVIRONMENT)
    set_tests_properties(${NAME} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

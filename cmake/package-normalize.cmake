# Run by CPack after it has written the packages (CPACK_POST_BUILD_SCRIPTS, see packaging.cmake).
# CPack stores each file's modification time in a zip, and libarchive adds extra fields that
# carry the times again: strip-nondeterminism sets every member to SOURCE_DATE_EPOCH, drops
# those fields and orders the members by name, so the zip depends only on what it holds.
#
# SOURCE_DATE_EPOCH: the environment's when set (scripts/package.sh sets it), else the time of
# the last commit of the source tree.

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CPACK_HOVLARK_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_QUIET)
    if(NOT git_result EQUAL 0)
      set(epoch "")
    endif()
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "set SOURCE_DATE_EPOCH (no git history in ${CPACK_HOVLARK_SOURCE_DIR} to take it from)")
endif()

find_program(HOVLARK_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT HOVLARK_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "strip-nondeterminism not found; run scripts/setup.sh")
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "[.]zip$")
    execute_process(COMMAND "${HOVLARK_STRIP_NONDETERMINISM}" --type zip --timestamp "${epoch}" "${package}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "strip-nondeterminism failed on ${package}")
    endif()
  endif()
endforeach()

# Read by CPack before it makes a package (CPACK_PROJECT_CONFIG_FILE, see packaging.cmake).
# CPack dates every member of the zip and of the Debian package's archives with
# SOURCE_DATE_EPOCH when that is set: when the caller has not set it, take the time of the last
# commit of the source tree, so that a plain "cpack" in a build tree gives the same package as
# scripts/package.sh.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CPACK_HOVLARK_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_result ERROR_QUIET)
    if(git_result EQUAL 0 AND epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
  endif()
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "set SOURCE_DATE_EPOCH (no git history in ${CPACK_HOVLARK_SOURCE_DIR} to take it from)")
endif()

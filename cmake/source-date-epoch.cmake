# The time the packages are dated with: SOURCE_DATE_EPOCH from the environment, else the time
# of the last commit of the source tree. Used when the build is configured (the Debian
# changelog's date) and again by CPack (the archives' members).
include_guard(GLOBAL)

# Sets `out` to the time in seconds since 1970, or to "" when there is neither.
function(hovlark_source_date_epoch out source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    find_package(Git QUIET)
    if(GIT_FOUND)
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${source_dir}" log -1 --format=%ct
                      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch "")
  endif()
  set(${out} "${epoch}" PARENT_SCOPE)
endfunction()

# Read by CPack before it makes a package (CPACK_PROJECT_CONFIG_FILE, see packaging.cmake).
# CPack dates every member of the zip and of the Debian package's archives with
# SOURCE_DATE_EPOCH when that is set: when the caller has not set it, take the time of the last
# commit of the source tree, so that a plain "cpack" in a build tree gives the same package as
# scripts/package.sh.
include("${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake")
hovlark_source_date_epoch(epoch "${CPACK_HOVLARK_SOURCE_DIR}")
if(epoch STREQUAL "")
  message(FATAL_ERROR "set SOURCE_DATE_EPOCH (no git history in ${CPACK_HOVLARK_SOURCE_DIR} to take it from)")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")

# Run by CPack after it has written the packages (CPACK_POST_BUILD_SCRIPTS, see packaging.cmake).
# A package keeps more than CPack controls, and strip-nondeterminism takes it out:
#   - zip: libarchive adds extra fields with the times again, and the members come in the order
#     they were found in: every member gets SOURCE_DATE_EPOCH (package-epoch.cmake has set it),
#     the extra fields go and the members are ordered by name;
#   - .deb: the headers of its outer ar archive carry the modes of CPack's temporary files,
#     which follow the umask: they become 0644 (with the time and owner fixed too). The
#     archives inside are already fixed by CPack.

find_program(HOVLARK_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT HOVLARK_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "strip-nondeterminism not found; run scripts/setup.sh")
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "[.]zip$")
    set(type --type zip)
  elseif(package MATCHES "[.]deb$")
    # The ar normaliser is off by default (it is meant for static libraries).
    set(type --normalizers +ar --type ar)
  else()
    continue()
  endif()
  execute_process(COMMAND "${HOVLARK_STRIP_NONDETERMINISM}" ${type}
                          --timestamp "$ENV{SOURCE_DATE_EPOCH}" "${package}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip-nondeterminism failed on ${package}")
  endif()
endforeach()

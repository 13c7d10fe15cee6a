# Fails when a file is larger than a limit:
#   cmake -DHOVLARK_FILE=<path> -DHOVLARK_MAX_KB=<KB of 1024 bytes> -P check-size.cmake
if(NOT EXISTS "${HOVLARK_FILE}")
  message(FATAL_ERROR "no such file: ${HOVLARK_FILE}")
endif()
file(SIZE "${HOVLARK_FILE}" bytes)
math(EXPR limit "${HOVLARK_MAX_KB} * 1024")
math(EXPR tenths "${bytes} * 10 / 1024")
string(REGEX REPLACE "([0-9])$" ".\\1" kb "${tenths}")
if(bytes GREATER limit)
  message(FATAL_ERROR "${HOVLARK_FILE} is ${bytes} bytes (${kb} KB), over the limit of "
                      "${HOVLARK_MAX_KB} KB")
endif()
message("${HOVLARK_FILE}: ${bytes} bytes (${kb} KB), within ${HOVLARK_MAX_KB} KB")

# Release packages, made with CPack from the install rules below:
#   Windows builds: hovlark-<version>-windows-x86.zip or -x64.zip, holding Hovlark.exe, the
#   user guide README.txt and LICENSE.txt side by side (no folder: the exe runs where the zip
#   is unpacked).
#
# The packages are reproducible: building the same commit again, in any directory, gives the
# same bytes. For that the program is built without build paths (-ffile-prefix-map) and, on
# Windows, without the time stamp in the PE header; archive members get one fixed time,
# SOURCE_DATE_EPOCH (the environment's, else the time of the last commit), and a fixed order.
# scripts/package.sh builds every package and writes SHA256SUMS; the test package_reproducible
# builds them twice and compares.
#
# Included at the end of the top-level CMakeLists.txt, once every target exists.

cmake_path(SET _hovlark_pkg_root NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/..")
set(_hovlark_pkg_out "${CMAKE_BINARY_DIR}/package")

# --- No build paths and no time stamps in the program -----------------------------------------

if(NOT MSVC)
  foreach(target IN ITEMS hovlark_logic hovlark_platform Hovlark hovlark)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE
        "-ffile-prefix-map=${_hovlark_pkg_root}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
    endif()
  endforeach()
endif()
if(WIN32 AND NOT MSVC AND TARGET Hovlark)
  # GNU ld writes the link time into the PE header unless told not to.
  target_link_options(Hovlark PRIVATE -Wl,--no-insert-timestamp)
endif()

# --- The user guide and the licence, as Windows text files -----------------------------------

# UTF-8 with a byte order mark and CR LF line ends: Notepad on every supported Windows shows the
# Chinese text right only with the mark.
string(ASCII 239 187 191 _hovlark_bom)
file(READ "${_hovlark_pkg_root}/res/package/README.txt.in" _hovlark_guide)
file(CONFIGURE OUTPUT "${_hovlark_pkg_out}/README.txt" CONTENT "${_hovlark_bom}${_hovlark_guide}"
     @ONLY NEWLINE_STYLE CRLF)
configure_file("${_hovlark_pkg_root}/LICENSE" "${_hovlark_pkg_out}/LICENSE.txt" @ONLY
               NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${_hovlark_pkg_root}/res/package/README.txt.in")
unset(_hovlark_guide)

# --- Install rules ---------------------------------------------------------------------------

if(WIN32 AND TARGET Hovlark)
  install(TARGETS Hovlark RUNTIME DESTINATION .)
  install(FILES "${_hovlark_pkg_out}/README.txt" "${_hovlark_pkg_out}/LICENSE.txt" DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_hovlark_pkg_system windows-x64)
  else()
    set(_hovlark_pkg_system windows-x86)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()

# --- CPack -----------------------------------------------------------------------------------

if(DEFINED _hovlark_pkg_system)
  set(CPACK_PACKAGE_NAME hovlark)
  set(CPACK_PACKAGE_VENDOR "${HOVLARK_MAKER_NAME}")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_FILE_NAME "hovlark-${PROJECT_VERSION}-${_hovlark_pkg_system}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps any window on top, picked with a global hotkey")
  set(CPACK_RESOURCE_FILE_LICENSE "${_hovlark_pkg_root}/LICENSE")
  # Only what the install rules above name: no archive of the source tree, no default
  # directory permissions that follow the umask of the machine.
  set(CPACK_SOURCE_GENERATOR "")
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
  # Fixed member times and order: see the script. CPack hands every CPACK_ variable on to it.
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package-normalize.cmake")
  set(CPACK_HOVLARK_SOURCE_DIR "${_hovlark_pkg_root}")
  include(CPack)
endif()

# --- Reproducibility test --------------------------------------------------------------------

# Builds every package twice, below this tree and away from the other presets' build trees, and
# compares the bytes. Registered once, in the Linux host's test tree.
if(BUILD_TESTING AND NOT WIN32 AND HOVLARK_BACKEND STREQUAL "sim")
  add_test(NAME package_reproducible
    COMMAND bash "${_hovlark_pkg_root}/tests/package/reproducible.sh"
            "${CMAKE_BINARY_DIR}/reproducible")
  set_tests_properties(package_reproducible PROPERTIES
    TIMEOUT 1800
    RUN_SERIAL ON
    LABELS package)
endif()

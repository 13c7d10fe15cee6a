# Release packages, made with CPack from the install rules below:
#   Windows builds: hovlark-<version>-windows-x86.zip or -x64.zip, holding Hovlark.exe, the
#   user guide README.txt and LICENSE.txt side by side (no folder: the exe runs where the zip
#   is unpacked);
#   the native Linux build: hovlark_<version>_amd64.deb, with the program in /usr/bin, its
#   desktop entry, icon, manual page, copyright file, AppStream metainfo and GNOME Shell
#   extension, and the library dependencies that dpkg-shlibdeps finds.
#
# The packages are reproducible: building the same commit again, in any directory, gives the
# same bytes. For that the program is built without build paths (-ffile-prefix-map) and, on
# Windows, without the time stamp in the PE header; archive members get one fixed time,
# SOURCE_DATE_EPOCH (the environment's, else the time of the last commit), and a fixed order.
# scripts/package.sh builds every package and writes SHA256SUMS; the test package_reproducible
# builds them twice and compares.
#
# Included at the end of the top-level CMakeLists.txt, once every target exists.

include("${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake")

cmake_path(SET _hovlark_pkg_root NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/..")
set(_hovlark_pkg_out "${CMAKE_BINARY_DIR}/package")

# Installs ${_hovlark_pkg_out}/<name> compressed, as Debian keeps manual pages and changelogs;
# -n leaves out the name and time.
function(_hovlark_install_gzipped name destination)
  add_custom_command(OUTPUT "${_hovlark_pkg_out}/${name}.gz"
    COMMAND gzip -9 -n -f -k "${_hovlark_pkg_out}/${name}"
    DEPENDS "${_hovlark_pkg_out}/${name}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "hovlark_gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${_hovlark_pkg_out}/${name}.gz")
  install(FILES "${_hovlark_pkg_out}/${name}.gz" DESTINATION ${destination})
endfunction()

# --- No build paths and no time stamps in the program -----------------------------------------

if(NOT MSVC)
  foreach(target IN ITEMS hovlark_logic hovlark_platform hovlark_x11_logic Hovlark hovlark)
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

# --- Windows: the zip ------------------------------------------------------------------------

if(WIN32 AND TARGET Hovlark)
  # The guide and the licence as Windows text files: UTF-8 with a byte order mark (Notepad on
  # every supported Windows shows the Chinese text right only with the mark) and CR LF.
  string(ASCII 239 187 191 _hovlark_bom)
  file(READ "${_hovlark_pkg_root}/res/package/README.txt.in" _hovlark_guide)
  file(CONFIGURE OUTPUT "${_hovlark_pkg_out}/README.txt" CONTENT "${_hovlark_bom}${_hovlark_guide}"
       @ONLY NEWLINE_STYLE CRLF)
  configure_file("${_hovlark_pkg_root}/LICENSE" "${_hovlark_pkg_out}/LICENSE.txt" @ONLY
                 NEWLINE_STYLE CRLF)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${_hovlark_pkg_root}/res/package/README.txt.in")
  unset(_hovlark_guide)

  install(TARGETS Hovlark RUNTIME DESTINATION .)
  install(FILES "${_hovlark_pkg_out}/README.txt" "${_hovlark_pkg_out}/LICENSE.txt" DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME "hovlark-${PROJECT_VERSION}-windows-x64")
  else()
    set(CPACK_PACKAGE_FILE_NAME "hovlark-${PROJECT_VERSION}-windows-x86")
  endif()
endif()

# --- Linux: the Debian package ---------------------------------------------------------------

if(NOT WIN32 AND TARGET hovlark)
  install(TARGETS hovlark RUNTIME DESTINATION bin)
  install(FILES "${_hovlark_pkg_root}/res/linux/hovlark.desktop" DESTINATION share/applications)
  foreach(size IN ITEMS 16x16 32x32)
    install(FILES "${HOVLARK_ICON_DIR}/hicolor/${size}/apps/hovlark.png"
            DESTINATION share/icons/hicolor/${size}/apps)
  endforeach()

  # The manual page.
  configure_file("${_hovlark_pkg_root}/res/linux/hovlark.1.in" "${_hovlark_pkg_out}/hovlark.1" @ONLY)
  _hovlark_install_gzipped(hovlark.1 share/man/man1)

  # The licence in Debian's machine-readable copyright format: the copyright line goes into
  # the Copyright field, the permission text into the Expat licence paragraph.
  file(READ "${_hovlark_pkg_root}/LICENSE" _hovlark_licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${_hovlark_licence}")
  set(_hovlark_copyright "${CMAKE_MATCH_1}")
  string(FIND "${_hovlark_licence}" "Permission is hereby granted" _at)
  string(SUBSTRING "${_hovlark_licence}" ${_at} -1 _hovlark_licence)
  string(STRIP "${_hovlark_licence}" _hovlark_licence)
  string(REPLACE "\n\n" "\n.\n" _hovlark_licence "${_hovlark_licence}")
  string(REPLACE "\n" "\n " _hovlark_licence "${_hovlark_licence}")
  file(CONFIGURE OUTPUT "${_hovlark_pkg_out}/copyright" CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Hovlark

Files: *
Copyright: ${_hovlark_copyright}
License: Expat
 ${_hovlark_licence}
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_hovlark_pkg_root}/LICENSE")
  install(FILES "${_hovlark_pkg_out}/copyright" DESTINATION share/doc/hovlark)
  unset(_hovlark_licence)
  unset(_hovlark_copyright)

  # A package without a Debian revision is a native one, which keeps its history in
  # changelog.gz. Its one entry is this version, dated like the rest of the package (the
  # environment's SOURCE_DATE_EPOCH, else the last commit's time).
  hovlark_source_date_epoch(_hovlark_epoch "${_hovlark_pkg_root}")
  if(NOT _hovlark_epoch STREQUAL "")
    # string(TIMESTAMP) gives the time in SOURCE_DATE_EPOCH instead of the present one.
    set(_hovlark_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${_hovlark_epoch}")
    string(TIMESTAMP _hovlark_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    string(TIMESTAMP HOVLARK_RELEASE_DATE "%Y-%m-%d" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${_hovlark_saved_epoch}")
  else()
    message(WARNING "No SOURCE_DATE_EPOCH and no git history: the package's changelog is dated now")
    string(TIMESTAMP _hovlark_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    string(TIMESTAMP HOVLARK_RELEASE_DATE "%Y-%m-%d" UTC)
  endif()
  file(CONFIGURE OUTPUT "${_hovlark_pkg_out}/changelog" CONTENT
"hovlark (${PROJECT_VERSION}) unstable; urgency=medium

  * Hovlark ${PROJECT_VERSION}.

 -- ${HOVLARK_MAKER_NAME} <hovlark@${HOVLARK_MAKER_DOMAIN}>  ${_hovlark_date}
")
  _hovlark_install_gzipped(changelog share/doc/hovlark)

  # What software centres list: AppStream's metainfo, named by the component's id (the maker's
  # domain reversed), dated like the changelog.
  string(REPLACE "." ";" _hovlark_domain_parts "${HOVLARK_MAKER_DOMAIN}")
  list(REVERSE _hovlark_domain_parts)
  list(JOIN _hovlark_domain_parts "." HOVLARK_APPSTREAM_ID)
  string(APPEND HOVLARK_APPSTREAM_ID ".hovlark")
  configure_file("${_hovlark_pkg_root}/res/linux/hovlark.metainfo.xml.in"
                 "${_hovlark_pkg_out}/${HOVLARK_APPSTREAM_ID}.metainfo.xml" @ONLY)
  install(FILES "${_hovlark_pkg_out}/${HOVLARK_APPSTREAM_ID}.metainfo.xml" DESTINATION share/metainfo)

  # Hovlark's GNOME Shell extension, in the Shell's system folder: the Shell finds it at its
  # next start (a log-out and in). In the form the GNOME of the package's system loads: Debian
  # 12's GNOME 43 the `imports` form, GNOME 45 and later (Debian 13) the ES module.
  set(HOVLARK_GNOME_EXTENSION_FORM imports CACHE STRING
      "Form of the GNOME Shell extension in the package: imports (GNOME 43, 44) or module (45 and later)")
  set_property(CACHE HOVLARK_GNOME_EXTENSION_FORM PROPERTY STRINGS imports module)
  install(DIRECTORY "${CMAKE_BINARY_DIR}/gnome-extension/${HOVLARK_GNOME_EXTENSION_FORM}/${HOVLARK_GNOME_UUID}"
          DESTINATION share/gnome-shell/extensions
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
  unset(_hovlark_domain_parts)
  unset(_hovlark_epoch)
  unset(_hovlark_saved_epoch)
  unset(_hovlark_date)

  # Hardened as Debian builds its own packages, with the flags dpkg-buildflags gives for every
  # hardening feature (checked string and memory functions, stack protection, relocations made
  # read-only before the program starts). Its -g -O2 and its path maps are left out: the build
  # type chooses the optimisation, and the package is reproducible from any directory already.
  find_program(HOVLARK_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env
              "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              "DEB_CXXFLAGS_MAINT_STRIP=-g -O2"
              "${HOVLARK_DPKG_BUILDFLAGS}" --get ${kind}
      OUTPUT_VARIABLE _hovlark_flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _hovlark_result)
    if(NOT _hovlark_result EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${_hovlark_result})")
    endif()
    separate_arguments(_hovlark_${kind} UNIX_COMMAND "${_hovlark_flags}")
  endforeach()
  foreach(target IN ITEMS hovlark_logic hovlark_platform hovlark_x11_logic hovlark)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE ${_hovlark_CPPFLAGS} ${_hovlark_CXXFLAGS})
    endif()
  endforeach()
  target_link_options(hovlark PRIVATE ${_hovlark_LDFLAGS})
  unset(_hovlark_flags)
  unset(_hovlark_result)
  unset(_hovlark_CPPFLAGS)
  unset(_hovlark_CXXFLAGS)
  unset(_hovlark_LDFLAGS)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HOVLARK_MAKER_NAME} <hovlark@${HOVLARK_MAKER_DOMAIN}>")
  # The first line, the synopsis, is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Hovlark is a small desktop utility with one window, in Simplified Chinese.
Press a global hotkey of your choice, point at any window and press the
hotkey again: that window can then be kept above all others, or released.")
  # Dependencies as dpkg-shlibdeps computes them from the program's libraries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()

# --- CPack -----------------------------------------------------------------------------------

if(DEFINED CPACK_GENERATOR)
  set(CPACK_PACKAGE_NAME hovlark)
  set(CPACK_PACKAGE_VENDOR "${HOVLARK_MAKER_NAME}")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep any window on top, picked with a global hotkey")
  set(CPACK_RESOURCE_FILE_LICENSE "${_hovlark_pkg_root}/LICENSE")
  # Only what the install rules above name: no archive of the source tree, no default
  # directory permissions that follow the umask of the machine.
  set(CPACK_SOURCE_GENERATOR "")
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
  # Fixed member times and order: see the scripts. CPack hands every CPACK_ variable on to them.
  set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/package-epoch.cmake")
  set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package-normalize.cmake")
  set(CPACK_HOVLARK_SOURCE_DIR "${_hovlark_pkg_root}")
  include(CPack)
endif()

# --- Checks of the Debian package -----------------------------------------------------------

# The zips are checked by the Windows trees' tests (tests/wine/package_tests.cmake).
if(BUILD_TESTING AND NOT WIN32 AND TARGET hovlark)
  add_test(NAME package_deb
    COMMAND bash "${_hovlark_pkg_root}/tests/package/check_deb.sh" "${CMAKE_BINARY_DIR}"
            "hovlark_${PROJECT_VERSION}_amd64.deb" "${PROJECT_VERSION}"
            "${CMAKE_BINARY_DIR}/package-check")
  set_tests_properties(package_deb PROPERTIES
    ENVIRONMENT "CPACK=${CMAKE_CPACK_COMMAND}"
    TIMEOUT 300
    LABELS package)
endif()

# --- Reproducibility test --------------------------------------------------------------------

# Builds every package twice, below this tree and away from the other presets' build trees, and
# compares the bytes. Registered once, in the Linux host's test tree.
if(BUILD_TESTING AND NOT WIN32 AND HOVLARK_BACKEND STREQUAL "sim")
  add_test(NAME package_reproducible
    COMMAND bash "${_hovlark_pkg_root}/tests/package/reproducible.sh"
            "${CMAKE_BINARY_DIR}/reproducible")
  # It shares no build tree, display or Wine prefix with another test: it may run beside the
  # fuzzer and the unit tests.
  set_tests_properties(package_reproducible PROPERTIES
    TIMEOUT 1800
    LABELS package)
endif()

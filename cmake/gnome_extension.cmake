# GNOME Shell extensions, built from one source into the two forms GNOME loads: the `imports`
# script of GNOME 43 and 44 and the ES module of GNOME 45 and later.

set(HOVLARK_GNOME_EXTENSION_SRC ${PROJECT_SOURCE_DIR}/src/platform/linux/gnome/extension)
set(HOVLARK_GNOME_VERSIONS_imports 43 44)
set(HOVLARK_GNOME_VERSIONS_module 45 46 47 48 49 50)

# hovlark_add_gnome_extension(TARGET UUID NAME DESCRIPTION CORE [XML file])
# Builds ${CMAKE_BINARY_DIR}/gnome-extension/<form>/<uuid>/ for both forms; the target depends
# on both. The entry files are the product's: both extensions find what they need there.
function(hovlark_add_gnome_extension target uuid name description core)
  cmake_parse_arguments(ARG "" "XML" "" ${ARGN})
  set(outputs "")
  foreach(form imports module)
    set(out ${CMAKE_BINARY_DIR}/gnome-extension/${form}/${uuid})
    string(REPLACE ";" "," versions "${HOVLARK_GNOME_VERSIONS_${form}}")
    add_custom_command(
      OUTPUT ${out}/extension.js ${out}/metadata.json
      COMMAND ${CMAKE_COMMAND}
        -DENTRY=${HOVLARK_GNOME_EXTENSION_SRC}/entry-${form}.js -DCORE=${core}
        -DMETADATA_IN=${HOVLARK_GNOME_EXTENSION_SRC}/metadata.json.in -DOUT=${out}
        -DUUID=${uuid} -DNAME=${name} -DDESCRIPTION=${description}
        "-DSHELL_VERSIONS=${HOVLARK_GNOME_VERSIONS_${form}}"
        -DHOVLARK_MAKER_DOMAIN=${HOVLARK_MAKER_DOMAIN} -DXML=${ARG_XML}
        -P ${PROJECT_SOURCE_DIR}/cmake/gnome_extension_build.cmake
      DEPENDS ${HOVLARK_GNOME_EXTENSION_SRC}/entry-${form}.js ${core}
              ${HOVLARK_GNOME_EXTENSION_SRC}/metadata.json.in ${ARG_XML}
              ${PROJECT_SOURCE_DIR}/cmake/gnome_extension_build.cmake
      COMMENT "GNOME Shell extension ${uuid} (${form})"
      VERBATIM)
    list(APPEND outputs ${out}/extension.js ${out}/metadata.json)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

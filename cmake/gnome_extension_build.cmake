# Run with cmake -P. Writes what one form of a GNOME Shell extension needs into OUT (the folder
# named after the extension's uuid): extension.js, the loader of that form (ENTRY) followed by
# the extension's code (CORE); metadata.json from METADATA_IN; and the D-Bus interface (XML,
# optional), which the extension reads at run time.
#   -DENTRY= -DCORE= -DMETADATA_IN= -DOUT= -DUUID= -DNAME= -DDESCRIPTION= -DSHELL_VERSIONS=
#   -DHOVLARK_MAKER_DOMAIN= [-DXML=]
# With -DCXX_OUT=file -DXML=file instead, writes a C++ source that defines kGnomeInterfaceXml,
# the same interface for the program's side.

if(DEFINED CXX_OUT)
  file(READ "${XML}" xml)
  file(WRITE "${CXX_OUT}.part"
    "// Generated from ${XML}: the interface of Hovlark's GNOME Shell extension.\n"
    "extern const char kGnomeInterfaceXml[];\n"
    "const char kGnomeInterfaceXml[] = R\"hovlark(${xml})hovlark\";\n")
  file(RENAME "${CXX_OUT}.part" "${CXX_OUT}")
  return()
endif()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(READ "${ENTRY}" entry)
file(READ "${CORE}" core)
file(WRITE "${OUT}/extension.js" "${entry}\n${core}")
# JSON strings of the versions: "43", "44".
set(versions "")
foreach(v IN LISTS SHELL_VERSIONS)
  if(versions)
    string(APPEND versions ", ")
  endif()
  string(APPEND versions "\"${v}\"")
endforeach()
set(SHELL_VERSIONS "${versions}")
configure_file("${METADATA_IN}" "${OUT}/metadata.json" @ONLY)
if(XML)
  file(COPY "${XML}" DESTINATION "${OUT}")
endif()

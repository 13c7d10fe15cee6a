# Writes a C++ source that holds text files as character arrays, so that code which another
# program runs (KWin's scripts, a D-Bus interface) lives in files of its own and is built in.
#   cmake -DOUTPUT=file.cpp -DNAMESPACE=ns -DFILES="kName=path;kOther=path" -P embed-text.cmake
set(content "// Generated from the files named below; edit those.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n")
foreach(entry IN LISTS FILES)
  string(REGEX MATCH "^([A-Za-z0-9_]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${path}" text)
  if(text MATCHES "\\)embedded\"")
    message(FATAL_ERROR "${path} holds the raw string's end marker")
  endif()
  get_filename_component(file_name "${path}" NAME)
  string(APPEND content "\n// ${file_name}\nextern const char ${name}[] = R\"embedded(${text})embedded\";\n")
endforeach()
string(APPEND content "\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}.part" "${content}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")

# The release zip of this build tree, checked from the outside: package_zip makes it with CPack,
# checks what it holds, unpacks it into an empty folder and makes a fresh Wine prefix (a copy of
# the template prefix, in which nothing ever runs); wine_package_zip then starts the unpacked
# Hovlark.exe from its folder in that prefix, where nothing else was ever installed or run.
set(_package_work "${CMAKE_BINARY_DIR}/package-check")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_package_zip "hovlark-${PROJECT_VERSION}-windows-x64.zip")
else()
  set(_package_zip "hovlark-${PROJECT_VERSION}-windows-x86.zip")
endif()

add_test(NAME package_zip
  COMMAND "${HOVLARK_BASH}" "${PROJECT_SOURCE_DIR}/tests/package/check_zip.sh"
          "${CMAKE_BINARY_DIR}" "${_package_zip}" "${PROJECT_VERSION}" "${_package_work}")
set_tests_properties(package_zip PROPERTIES
  ENVIRONMENT "CPACK=${CMAKE_CPACK_COMMAND};HOVLARK_WINE_TEMPLATE=${HOVLARK_WINE_TEMPLATE}"
  FIXTURES_SETUP hovlark_package_zip
  RESOURCE_LOCK hovlark_wine_prefix
  TIMEOUT 600
  LABELS "package;wine")

hovlark_add_wine_test(wine_package_zip program_tests
  --gtest_filter=HovlarkPackage.*
  ENV_PATHS "HOVLARK_EXE=${_package_work}/unpacked/Hovlark.exe"
  PREFIX "${_package_work}/wineprefix"
  TIMEOUT 90)
set_tests_properties(wine_package_zip PROPERTIES
  FIXTURES_REQUIRED hovlark_package_zip
  LABELS "package;wine")
unset(_package_work)
unset(_package_zip)

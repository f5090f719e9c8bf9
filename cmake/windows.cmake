# What the Windows build (mingw-w64, cmake/toolchains/mingw-w64-x86_64.cmake) takes from other
# places than Debian's Linux packages:
#   ICU       built from Debian's ICU source by scripts/windows-icu.sh, static, its data cut to
#             the UTS #46 mapping (VESKA_WINDOWS_ICU names that build's prefix folder)
#   GoogleTest  Debian's googletest sources in /usr/src/googletest, built here with the same
#             compiler (the Linux packages' libraries are for Linux)
#   JSON      nlohmann-json3-dev's headers, which do not depend on the system; only its own
#             folder is put on the include path (all of /usr/include would hide mingw's headers)

set(VESKA_WINDOWS_ICU "${PROJECT_SOURCE_DIR}/build/windows-icu/prefix"
    CACHE PATH "Prefix of ICU built for Windows by scripts/windows-icu.sh")
if(NOT EXISTS "${VESKA_WINDOWS_ICU}/lib/libsicuuc.a")
  message(FATAL_ERROR "No ICU for Windows in ${VESKA_WINDOWS_ICU}: run scripts/windows-icu.sh")
endif()

# ICU's data is its own library: the common library only refers to the data's symbol, so a
# program that links uc alone fails to link. uc brings its data with it here, explicitly.
add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION "${VESKA_WINDOWS_ICU}/lib/libsicudt.a")
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES
  IMPORTED_LOCATION "${VESKA_WINDOWS_ICU}/lib/libsicuuc.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VESKA_WINDOWS_ICU}/include"
  # A static ICU: its headers must not declare the functions as imported from a DLL.
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES ICU::data)

set(VESKA_NLOHMANN_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann/json's header folder")
set(veska_json_include "${PROJECT_BINARY_DIR}/nlohmann-json-include")
file(MAKE_DIRECTORY "${veska_json_include}")
file(CREATE_LINK "${VESKA_NLOHMANN_JSON_HEADERS}" "${veska_json_include}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${veska_json_include}"
  INTERFACE_INCLUDE_DIRECTORIES "${veska_json_include}")

if(VESKA_TESTS)
  set(VESKA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # SYSTEM: our warnings (and -Werror) stay off GoogleTest's headers, as with Debian's package.
  add_subdirectory("${VESKA_GOOGLETEST_SOURCE}" "${PROJECT_BINARY_DIR}/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
endif()

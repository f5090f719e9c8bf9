# The Microsoft Edge WebView2 SDK for the Windows program: the NuGet package
# Microsoft.Web.WebView2, restored at configure time by the machine's dotnet NuGet client into
# the build folder (a restore project made here; nothing of the package is kept in the
# repository). Only its headers are used: WebView2.h for the interfaces, and the target browser
# version from WebView2EnvironmentOptions.h, whose options class needs WRL's implements.h, which
# mingw-w64 lacks. The loader DLL is loaded at run time (backends/webview2/view/loader.cpp).
#
# Sets VESKA_WEBVIEW2_FOUND and the interface target veska_webview2_sdk. Without dotnet, or
# when the registry does not answer, the Windows program is skipped: the reason goes to
# <build>/webview2-skipped.txt (scripts/test-windows-program.sh prints it) and the rest builds.

set(VESKA_WEBVIEW2_VERSION 1.0.4314.35 CACHE STRING "Version of the NuGet package Microsoft.Web.WebView2")
set(veska_sdk_root "${PROJECT_BINARY_DIR}/webview2-sdk")
set(veska_sdk_package "${veska_sdk_root}/packages/microsoft.web.webview2/${VESKA_WEBVIEW2_VERSION}")
set(veska_sdk_include "${veska_sdk_package}/build/native/include")
set(veska_sdk_skipped "${PROJECT_BINARY_DIR}/webview2-skipped.txt")
set(VESKA_WEBVIEW2_FOUND OFF)

function(veska_webview2_skip reason)
  message(STATUS "WebView2 SDK: ${reason}; the Windows program is not built")
  file(WRITE "${veska_sdk_skipped}" "${reason}\n")
endfunction()

find_program(VESKA_DOTNET dotnet)
find_package(Python3 COMPONENTS Interpreter)
if(NOT EXISTS "${veska_sdk_include}/WebView2.h")
  if(NOT VESKA_DOTNET)
    veska_webview2_skip("no dotnet client to restore Microsoft.Web.WebView2 with")
    return()
  endif()
  # A project that only restores: the SDK's newest .NET as its framework, the package into the
  # build folder.
  file(MAKE_DIRECTORY "${veska_sdk_root}")
  file(WRITE "${veska_sdk_root}/restore.csproj" "<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup>
    <TargetFramework>net$(NETCoreAppMaximumVersion)</TargetFramework>
    <RestorePackagesPath>${veska_sdk_root}/packages</RestorePackagesPath>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"${VESKA_WEBVIEW2_VERSION}\" />
  </ItemGroup>
</Project>
")
  message(STATUS "WebView2 SDK: restoring Microsoft.Web.WebView2 ${VESKA_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            "${VESKA_DOTNET}" restore "${veska_sdk_root}/restore.csproj"
    RESULT_VARIABLE veska_restore_result
    OUTPUT_VARIABLE veska_restore_output ERROR_VARIABLE veska_restore_output
    TIMEOUT 600)
  if(NOT veska_restore_result EQUAL 0 OR NOT EXISTS "${veska_sdk_include}/WebView2.h")
    string(REGEX MATCH "error[^\n]*" veska_restore_error "${veska_restore_output}")
    if(NOT veska_restore_error)
      set(veska_restore_error "dotnet: ${veska_restore_result}")
    endif()
    veska_webview2_skip("Microsoft.Web.WebView2 ${VESKA_WEBVIEW2_VERSION} could not be restored (${veska_restore_error})")
    return()
  endif()
endif()
if(NOT Python3_Interpreter_FOUND)
  veska_webview2_skip("no python3 to read the SDK's interface ids with")
  return()
endif()

# mingw-w64 spells the header eventtoken.h; WebView2.h includes it as EventToken.h.
set(VESKA_WEBVIEW2_GENERATED "${veska_sdk_root}/generated")
file(MAKE_DIRECTORY "${VESKA_WEBVIEW2_GENERATED}")
file(WRITE "${VESKA_WEBVIEW2_GENERATED}/EventToken.h" "#pragma once\n#include <eventtoken.h>\n")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/webview2_headers.py" uuids
          "${veska_sdk_include}/WebView2.h" "${veska_sdk_include}/WebView2EnvironmentOptions.h"
          "${VESKA_WEBVIEW2_GENERATED}/webview2_uuids.h"
  RESULT_VARIABLE veska_uuids_result)
if(NOT veska_uuids_result EQUAL 0)
  veska_webview2_skip("the interface ids could not be read from WebView2.h")
  return()
endif()

file(REMOVE "${veska_sdk_skipped}")
set(VESKA_WEBVIEW2_FOUND ON)
set(VESKA_WEBVIEW2_INCLUDE "${veska_sdk_include}")
set(VESKA_WEBVIEW2_PACKAGE "${veska_sdk_package}")
add_library(veska_webview2_sdk INTERFACE)
# SYSTEM: our warnings stay off the SDK's headers.
target_include_directories(veska_webview2_sdk SYSTEM INTERFACE "${VESKA_WEBVIEW2_GENERATED}"
                                                               "${veska_sdk_include}")
message(STATUS "WebView2 SDK: ${veska_sdk_package}")

# Cross-builds for 64-bit Windows with Debian's mingw-w64 (GCC, posix thread model: the C++
# runtime's std::thread and std::mutex, which GoogleTest uses, need it). The runtime is linked
# statically, so a program runs on a bare Windows (or Wine) without mingw's DLLs beside it.
#
#   cmake -S . -B build/windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake ...
#
# Programs built here run through Wine (CMAKE_CROSSCOMPILING_EMULATOR), so that
# gtest_discover_tests and ctest work as on Linux. The Wine prefix lives inside the build folder
# (VESKA_WINEPREFIX), never in the user's ~/.wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESKA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESKA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESKA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESKA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED VESKA_WINEPREFIX)
  set(VESKA_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "The Wine prefix the tests run in")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${VESKA_WINEPREFIX}")

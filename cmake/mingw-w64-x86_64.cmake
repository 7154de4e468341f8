# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
# Programs and tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, so
# `ctest` runs the Windows suite on this machine unchanged.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix threading variant: GCC 12's win32 variant has no std::mutex or
# std::thread, which the standard library headers and GoogleTest may need.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_OBJDUMP x86_64-w64-mingw32-objdump CACHE FILEPATH "objdump for PE files")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C runtime's printf and scanf families in their standard-conforming MinGW
# versions, not msvcrt's: "%0.4f", "%lf" of "nan" and "inf" and the rounding
# of halves then behave as with glibc.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

# The GCC runtime (libgcc, libstdc++, winpthread) linked into every file, so
# the DLLs and programs need only Windows' own DLLs and each other.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

# The build folder's Wine prefix is made while configuring, once: making it
# takes some seconds, longer than GoogleTest's test discovery waits for a
# program to list its tests.
get_property(_ostrel_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT _ostrel_in_try_compile AND NOT EXISTS ${CMAKE_BINARY_DIR}/wine-prefix/.ostrel-ready)
  message(STATUS "Making the Wine prefix ${CMAKE_BINARY_DIR}/wine-prefix")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env OSTREL_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
            ${CMAKE_CROSSCOMPILING_EMULATOR} cmd /c exit 0
    RESULT_VARIABLE _ostrel_wine_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT _ostrel_wine_result EQUAL 0)
    message(WARNING "Wine did not start (${_ostrel_wine_result}): the tests cannot run here")
  endif()
endif()

# Header-only and source packages of the build machine, offered to the cross
# build through package configurations of our own (see cmake/windows/).
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/windows/nlohmann_json CACHE PATH
    "nlohmann_json for the Windows build")
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/windows/CLI11 CACHE PATH
    "CLI11 for the Windows build: the build machine's header-only package")
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/windows/GTest CACHE PATH
    "GoogleTest for the Windows build, built from /usr/src/googletest")

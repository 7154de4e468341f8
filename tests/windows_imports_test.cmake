# Fails unless every DLL and program in a folder imports only Windows' own
# DLLs and the project's DLLs: the GCC runtime (libgcc, libstdc++, winpthread)
# must be linked in, so the files run on a Windows that has no MinGW.
#
# Run as: cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DFOLDER=<bin folder>
#               -DPROJECT_DLLS=<name;name> -P windows_imports_test.cmake
cmake_minimum_required(VERSION 3.25)

# Windows' own DLLs that the C and C++ runtimes and the programs may use.
set(system_dlls
    kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll shell32.dll ole32.dll
    oleaut32.dll ws2_32.dll bcrypt.dll)

foreach(var OBJDUMP FOLDER PROJECT_DLLS)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
set(allowed ${system_dlls})
foreach(dll IN LISTS PROJECT_DLLS)
  string(TOLOWER "${dll}" dll)
  list(APPEND allowed "${dll}")
endforeach()

file(GLOB files "${FOLDER}/*.dll" "${FOLDER}/*.exe")
if(NOT files)
  message(FATAL_ERROR "no DLL or program in ${FOLDER}")
endif()

set(failures "")
foreach(file IN LISTS files)
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(APPEND failures "${OBJDUMP} -p ${file} failed (${status}): ${errors}\n")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${listing}")
  set(imported "")
  foreach(line IN LISTS names)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    list(APPEND imported "${dll}")
    string(TOLOWER "${dll}" key)
    if(NOT key IN_LIST allowed AND NOT key MATCHES "^api-ms-win-")
      get_filename_component(name "${file}" NAME)
      string(APPEND failures "${name} imports ${dll}\n")
    endif()
  endforeach()
  get_filename_component(name "${file}" NAME)
  string(REPLACE ";" " " imported "${imported}")
  message(STATUS "${name}: ${imported}")
endforeach()

if(NOT failures STREQUAL "")
  message(NOTICE "${failures}")
  message(FATAL_ERROR "files in ${FOLDER} need DLLs that a plain Windows does not have")
endif()

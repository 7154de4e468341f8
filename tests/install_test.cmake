# Installs the build into a fresh prefix, moves the installation elsewhere as
# a whole, and runs the installed program on the installed demonstration
# flight from a third folder: it must find its host library and its module in
# the moved tree and give the same account and the same saved scenario as the
# program of the build tree run on the source tree's flight. The module
# author's kit must be installed too; in the Windows build a module built
# against the moved kit's import library with the cross compiler (the example
# craft, one command line) must load into the installed program and fly.
#
# Run as: cmake -DBUILD_DIR=<build folder> -DBUILT_HOST=<build's ostrel-host>
#               -DSOURCE_DIR=<source folder> -DWORK=<scratch folder>
#               [-DEMULATOR=<wine-run.sh> -DWINDOWS=ON -DCXX=<cross compiler>
#                -DPKG_CONFIG=<pkg-config>]
#               -P install_test.cmake
# (In the Windows build the programs run under the emulator, and the
# installation holds the program and both DLLs in bin/.)
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR BUILT_HOST SOURCE_DIR WORK)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK}/installed"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

# The prefix moves; nothing of the first place is left to find.
file(RENAME "${WORK}/installed" "${WORK}/moved")
set(prefix "${WORK}/moved")

set(failures "")
if(WINDOWS)
  set(program bin/ostrel-host.exe)
  set(libraries bin/libostrel_headless.dll bin/Ostrel_1.dll lib/libostrel_headless.dll.a
      bin/Ostrel_1.class.json)
else()
  set(program bin/ostrel-host)
  set(libraries lib/libostrel_headless.so lib/ostrel/Ostrel_1.so lib/ostrel/Ostrel_1.class.json)
endif()
# The kit: the host headers, the CMake package, the pkg-config file and the
# picture scripts with the Python module they import.
set(kit include/ostrel/host/host_api.h include/ostrel/host/host_types.h
    include/ostrel/host/vessel_api.h include/ostrel/host/module_callbacks.h
    include/ostrel/host/key_codes.h include/ostrel/host/group_types.h
    include/ostrel/host/transform_records.h lib/cmake/Ostrel/OstrelConfig.cmake
    lib/cmake/Ostrel/OstrelConfigVersion.cmake lib/pkgconfig/ostrel-host.pc bin/plot-flight
    bin/draw-craft bin/picture_common.py)
foreach(file ${program} ${libraries} ${kit} share/doc/ostrel/README.md
        share/doc/ostrel/host-program.md share/ostrel/flights/demo.flight
        share/ostrel/flights/from-scenario.flight share/ostrel/scenarios/sample.scn)
  if(NOT EXISTS "${prefix}/${file}")
    string(APPEND failures "the installation has no ${file}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
  string(REPLACE ";" "\n  " installed "${installed}")
  message(FATAL_ERROR "${failures}installed:\n  ${installed}")
endif()

# Each run in a folder of its own, the flight named relative to it. The
# flight saves below the working folder, into build/ there.
function(run_flight folder program flight)
  file(MAKE_DIRECTORY "${folder}/build")
  file(RELATIVE_PATH flight "${folder}" "${flight}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH ${EMULATOR} "${program}"
                          "${flight}"
                  WORKING_DIRECTORY "${folder}" TIMEOUT 60
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} ${flight} in ${folder} failed (${status}):\n${err}")
  endif()
  if(NOT err STREQUAL "")
    message(FATAL_ERROR "${program} ${flight} wrote to standard error:\n${err}")
  endif()
  file(GLOB_RECURSE saved RELATIVE "${folder}" "${folder}/*.scn")
  set(run_out "${out}" PARENT_SCOPE)
  set(run_saved "${saved}" PARENT_SCOPE)
endfunction()

run_flight("${WORK}/elsewhere" "${prefix}/${program}" "${prefix}/share/ostrel/flights/demo.flight")
set(installed_out "${run_out}")
set(installed_saved "${run_saved}")
run_flight("${WORK}/reference" "${BUILT_HOST}" "${SOURCE_DIR}/flights/demo.flight")

if(installed_out STREQUAL "")
  string(APPEND failures "the installed program printed no account\n")
endif()
if(NOT installed_out STREQUAL run_out)
  file(WRITE "${WORK}/installed.txt" "${installed_out}")
  file(WRITE "${WORK}/reference.txt" "${run_out}")
  string(APPEND failures "the accounts differ: ${WORK}/installed.txt, ${WORK}/reference.txt\n")
endif()
if(installed_saved STREQUAL "" OR NOT installed_saved STREQUAL run_saved)
  string(APPEND failures "saved files: \"${installed_saved}\" here, \"${run_saved}\" from the build\n")
else()
  foreach(file IN LISTS installed_saved)
    file(SHA256 "${WORK}/elsewhere/${file}" a)
    file(SHA256 "${WORK}/reference/${file}" b)
    if(NOT a STREQUAL b)
      string(APPEND failures "${file} differs from the one the build's program saved\n")
    endif()
  endforeach()
endif()

# The pkg-config file finds the prefix from its own folder.
file(STRINGS "${prefix}/lib/pkgconfig/ostrel-host.pc" pc_prefix REGEX "^prefix=")
if(NOT pc_prefix STREQUAL "prefix=\${pcfiledir}/../..")
  string(APPEND failures "ostrel-host.pc: ${pc_prefix}\n")
endif()

# A module of another craft against the moved kit's import library, as an
# author cross-builds it, flown by the installed program.
if(WINDOWS)
  if(NOT CXX OR NOT PKG_CONFIG)
    message(FATAL_ERROR "CXX or PKG_CONFIG is not set")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig"
                          "${PKG_CONFIG}" --cflags --libs ostrel-host
                  RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs ostrel-host failed:\n${err}")
  endif()
  string(STRIP "${flags}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(GLOB sources "${SOURCE_DIR}/examples/pipit/*.cpp")
  file(MAKE_DIRECTORY "${WORK}/author")
  execute_process(COMMAND "${CXX}" -std=c++17 -shared -static -fvisibility=hidden -o
                          "${WORK}/author/Pipit.dll" ${sources} ${flags}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the example does not build against the kit's import library:\n${out}${err}")
  endif()
  file(COPY "${SOURCE_DIR}/examples/pipit/hop.flight" "${SOURCE_DIR}/examples/pipit/pipit.scn"
       DESTINATION "${WORK}/author")
  execute_process(COMMAND ${EMULATOR} "${prefix}/${program}" --module Pipit.dll hop.flight
                  WORKING_DIRECTORY "${WORK}/author" TIMEOUT 60
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT EXISTS "${WORK}/author/pipit-half.scn")
    string(APPEND failures "the example built against the import library did not fly "
                           "(${status}):\n${out}${err}\n")
  endif()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "the moved installation ran the demonstration flight and saved ${installed_saved}")

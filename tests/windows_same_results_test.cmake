# Runs the native ostrel-host and the Windows ostrel-host.exe (under Wine) on
# the same flight scripts, each in a fresh folder of its own, and fails unless
# both give the same exit status, the same standard output and error, and the
# same files, byte for byte: the trace, the saved scenarios, everything. The
# physics run of flights/hop.flight (--physics --timeline) must give the same
# exit status and a timeline of the same numbers within 1e-9 relative (1e-9
# absolute below 1), as SAME_NUMBERS judges: the two maths libraries may round
# a last digit apart.
#
# Run as: cmake -DNATIVE_HOST=<ostrel-host> -DWINDOWS_HOST=<ostrel-host.exe>
#               -DEMULATOR=<wine-run.sh> -DSOURCE_DIR=<source folder>
#               -DWORK=<folder in the build tree> -DSAME_NUMBERS=<same_numbers.exe>
#               -P windows_same_results_test.cmake
# When there is no native build it prints a line starting "SKIPPED:" with the
# reason, which the test's SKIP_REGULAR_EXPRESSION reports as a skip.
cmake_minimum_required(VERSION 3.25)

foreach(var NATIVE_HOST WINDOWS_HOST EMULATOR SOURCE_DIR WORK SAME_NUMBERS)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${NATIVE_HOST}")
  message(NOTICE "SKIPPED: no native ostrel-host at ${NATIVE_HOST} to compare with: "
                 "build the default preset first")
  return()
endif()

# The demonstration flights, and the seed scripts of the script fuzzer: bad
# lines, binary bytes, "\r\n" line ends, numbers at their limits. A script
# that runs too long here (billions of frames) is left out of the comparison.
file(GLOB scripts "${SOURCE_DIR}/flights/*.flight"
     "${SOURCE_DIR}/fuzz/corpus/fuzz_flight_script/*")
list(SORT scripts)

# Each script runs as flights/s.flight from its folder: the files it reads
# are taken beside it (the flights read ../scenarios/sample.scn), the files it
# saves in the folder it runs in.
function(prepare folder script)
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}/flights" "${folder}/scenarios")
  file(COPY "${SOURCE_DIR}/scenarios/sample.scn" DESTINATION "${folder}/scenarios")
  file(COPY_FILE "${script}" "${folder}/flights/s.flight")
endfunction()

# Every file below a folder, as "name: size hash" lines.
function(listing folder out_var)
  file(GLOB_RECURSE files RELATIVE "${folder}" "${folder}/*")
  list(SORT files)
  set(text "")
  foreach(f IN LISTS files)
    file(SIZE "${folder}/${f}" size)
    file(SHA256 "${folder}/${f}" hash)
    string(APPEND text "${f}: ${size} ${hash}\n")
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

set(failures "")
set(compared 0)
foreach(script IN LISTS scripts)
  get_filename_component(name "${script}" NAME)
  set(native "${WORK}/${name}/native")
  set(windows "${WORK}/${name}/windows")
  prepare("${native}" "${script}")
  prepare("${windows}" "${script}")
  set(args --trace t.jsonl flights/s.flight)
  execute_process(COMMAND "${NATIVE_HOST}" ${args} WORKING_DIRECTORY "${native}" TIMEOUT 5
                  RESULT_VARIABLE native_status OUTPUT_VARIABLE native_out ERROR_VARIABLE native_err)
  if(NOT native_status MATCHES "^[0-9]+$")
    message(STATUS "${name}: not compared (${native_status})")
    file(REMOVE_RECURSE "${WORK}/${name}")
    continue()
  endif()
  execute_process(COMMAND "${EMULATOR}" "${WINDOWS_HOST}" ${args} WORKING_DIRECTORY "${windows}"
                  RESULT_VARIABLE windows_status OUTPUT_VARIABLE windows_out
                  ERROR_VARIABLE windows_err)
  listing("${native}" native_files)
  listing("${windows}" windows_files)
  set(differs "")
  if(NOT native_status STREQUAL windows_status)
    string(APPEND differs "  exit status ${native_status} here, ${windows_status} on Windows\n")
  endif()
  if(NOT native_out STREQUAL windows_out)
    string(APPEND differs "  standard output differs\n")
  endif()
  if(NOT native_err STREQUAL windows_err)
    string(APPEND differs "  standard error differs:\n${native_err}  on Windows:\n${windows_err}")
  endif()
  if(NOT native_files STREQUAL windows_files)
    string(APPEND differs "  files differ:\n${native_files}  on Windows:\n${windows_files}")
  endif()
  if(differs STREQUAL "")
    file(REMOVE_RECURSE "${WORK}/${name}")
    math(EXPR compared "${compared} + 1")
  else()
    string(APPEND failures "${name} (kept in ${WORK}/${name}):\n${differs}")
  endif()
endforeach()

# The hop under the flight physics, compared by its numbers.
set(hop "${SOURCE_DIR}/flights/hop.flight")
set(native "${WORK}/hop-physics/native")
set(windows "${WORK}/hop-physics/windows")
prepare("${native}" "${hop}")
prepare("${windows}" "${hop}")
set(args --quiet --physics --timeline t.csv flights/s.flight)
execute_process(COMMAND "${NATIVE_HOST}" ${args} WORKING_DIRECTORY "${native}" TIMEOUT 20
                RESULT_VARIABLE native_status ERROR_VARIABLE native_err)
execute_process(COMMAND "${EMULATOR}" "${WINDOWS_HOST}" ${args} WORKING_DIRECTORY "${windows}"
                RESULT_VARIABLE windows_status ERROR_VARIABLE windows_err)
execute_process(COMMAND "${EMULATOR}" "${SAME_NUMBERS}" "${native}/t.csv" "${windows}/t.csv"
                RESULT_VARIABLE same_status OUTPUT_VARIABLE same_out ERROR_VARIABLE same_err)
if(NOT native_status STREQUAL "0" OR NOT windows_status STREQUAL native_status)
  string(APPEND failures "hop.flight --physics: exit status ${native_status} here "
                         "(${native_err}), ${windows_status} on Windows (${windows_err})\n")
elseif(NOT same_status STREQUAL "0")
  string(APPEND failures "hop.flight --physics (kept in ${WORK}/hop-physics): timelines differ: "
                         "${same_err}\n")
else()
  file(REMOVE_RECURSE "${WORK}/hop-physics")
  math(EXPR compared "${compared} + 1")
endif()

if(NOT failures STREQUAL "")
  message(NOTICE "${failures}")
  message(FATAL_ERROR "the Windows host program's results differ from the native one's")
endif()
message(STATUS "${compared} runs: the same status, output, trace and files on both "
               "(the physics run's timeline within 1e-9)")

# The example craft through the installed kit, as an author builds it: the
# build installed into a fresh prefix, the prefix moved, the example's
# sources copied out of the source tree and built against the moved prefix
# alone (CMake with find_package(Ostrel), and the one compiler command line
# with pkg-config); then the installed program flies both builds, also
# under --physics, validates and lints them, and the installed picture
# scripts draw the flight.
#
# Run as: cmake -DBUILD_DIR=<build folder> -DSOURCE_DIR=<source folder>
#               -DWORK=<scratch folder> -DCXX=<C++ compiler> -DGENERATOR=<CMake generator>
#               -DPKG_CONFIG=<pkg-config> -DPYTHON=<python3 with matplotlib>
#               -P example_test.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR SOURCE_DIR WORK CXX GENERATOR PKG_CONFIG PYTHON)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

# Runs a command in a folder; stops the test when it fails. Sets run_out,
# run_err and run_status; ALLOW_FAILURE keeps going on a nonzero status.
function(run folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALLOW_FAILURE" "" "COMMAND")
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY "${folder}" TIMEOUT 240
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT arg_ALLOW_FAILURE AND NOT status EQUAL 0)
    string(REPLACE ";" " " line "${arg_COMMAND}")
    message(FATAL_ERROR "${line}\nin ${folder} failed (${status}):\n${out}${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
  set(run_status "${status}" PARENT_SCOPE)
endfunction()

macro(fail what)
  string(APPEND failures "${what}\n")
endmacro()

# --- the kit, installed and moved -------------------------------------------------
run("${WORK}" COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK}/installed")
file(RENAME "${WORK}/installed" "${WORK}/kit")
set(kit "${WORK}/kit")
set(host "${kit}/bin/ostrel-host")
foreach(file include/ostrel/host/vessel_api.h include/ostrel/host/group_types.h
        include/ostrel/host/key_codes.h include/ostrel/host/transform_records.h
        lib/cmake/Ostrel/OstrelConfig.cmake lib/cmake/Ostrel/OstrelConfigVersion.cmake
        lib/pkgconfig/ostrel-host.pc bin/plot-flight bin/draw-craft)
  if(NOT EXISTS "${kit}/${file}")
    fail("the kit has no ${file}")
  endif()
endforeach()

# The example's sources alone, away from the source tree.
file(COPY "${SOURCE_DIR}/examples/pipit/" DESTINATION "${WORK}/pipit")
set(src "${WORK}/pipit")

# --- built with CMake against the kit alone ----------------------------------------
run("${WORK}" COMMAND "${CMAKE_COMMAND}" -E env --unset=CMAKE_PREFIX_PATH --unset=PKG_CONFIG_PATH
    "${CMAKE_COMMAND}" -S "${src}" -B "${WORK}/build" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_PREFIX_PATH=${kit}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("${WORK}" COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build")
set(cmake_module "${WORK}/build/Pipit.so")
if(NOT EXISTS "${cmake_module}")
  fail("the CMake build made no Pipit.so")
endif()
# The package found is the moved kit's.
file(STRINGS "${WORK}/build/CMakeCache.txt" found REGEX "^Ostrel_DIR:")
if(NOT found STREQUAL "Ostrel_DIR:PATH=${kit}/lib/cmake/Ostrel")
  fail("the example found another Ostrel package: ${found}")
endif()

# --- built with one compiler command line and pkg-config ----------------------------
run("${WORK}" COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${kit}/lib/pkgconfig"
    "${PKG_CONFIG}" --cflags --libs ostrel-host)
string(STRIP "${run_out}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
file(GLOB sources "${src}/*.cpp")
set(cli_module "${WORK}/cli/Pipit.so")
file(MAKE_DIRECTORY "${WORK}/cli")
run("${src}" COMMAND "${CXX}" -std=c++17 -shared -fPIC -fvisibility=hidden -Wall -Wextra -Werror
    -Wl,--no-undefined -o "${cli_module}" ${sources} ${flags})
# The class description goes beside the library by hand here, as the CMake
# build copies it.
file(COPY "${src}/Pipit.class.json" DESTINATION "${WORK}/cli")

# --- flown by the installed program ------------------------------------------------
# Both builds give the same account; the state file shows the host reading the
# mast's records as host/transform_records.h declares them.
set(build 0)
foreach(module "${cmake_module}" "${cli_module}")
  math(EXPR build "${build} + 1")
  get_filename_component(where "${module}" DIRECTORY)
  run("${where}/fly" COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
      "${host}" --module "${module}" --state state.json --timeline timeline.csv
      "${src}/hop.flight")
  if(NOT run_err STREQUAL "")
    fail("hop.flight with ${module} wrote to standard error:\n${run_err}")
  endif()
  string(REPLACE "${module}" "MODULE" account_${build} "${run_out}")
endforeach()
if(NOT account_1 STREQUAL account_2)
  fail("the two builds fly differently")
endif()
# The account speaks Pipit's words, from the description beside the module.
foreach(line "  mast at 0, touchdown height -0.9 m" "  tank 1 (hop)      60 kg"
        "  Pipit: mast rising 0.00 -> 0.50, still moving")
  string(FIND "${account_1}" "${line}" at)
  if(at EQUAL -1)
    fail("the account lacks \"${line}\":\n${account_1}")
  endif()
endforeach()
set(fly "${WORK}/build/fly")
if(NOT EXISTS "${fly}/pipit-half.scn")
  fail("hop.flight saved no pipit-half.scn")
endif()
file(READ "${fly}/pipit-half.scn" saved)
string(FIND "${saved}" "MAST 0.5" mast_saved)
if(mast_saved EQUAL -1)
  fail("the half-way save has no MAST 0.5 item:\n${saved}")
endif()
file(READ "${fly}/state.json" state)
string(JSON pipit GET "${state}" vessels 0)
string(JSON second GET "${state}" vessels 1)
string(JSON stowed GET "${pipit}" animations 0 state)
string(JSON rising GET "${second}" animations 0 state)
if(NOT stowed EQUAL 0)
  fail("the hop engine did not stow Pipit's mast (state ${stowed})")
endif()
if(NOT (rising GREATER 0.49 AND rising LESS 0.51))
  fail("the Second's mast, a quarter up and rising, is not halfway after 1 s (${rising})")
endif()
string(JSON swing GET "${pipit}" animations 0 components 0 record)
string(JSON extend GET "${pipit}" animations 0 components 1)
string(JSON kind GET "${swing}" kind)
string(JSON axis_x GET "${swing}" axis 0)
string(JSON ref_y GET "${swing}" ref 1)
string(JSON angle GET "${swing}" angle)
string(JSON shift_y GET "${extend}" record shift 1)
string(JSON parent GET "${extend}" parent)
if(NOT (kind EQUAL 1 AND axis_x EQUAL -1 AND ref_y EQUAL 0.45 AND angle GREATER 1.5707
        AND angle LESS 1.5708))
  fail("the host read the mast's rotation otherwise: ${swing}")
endif()
if(NOT (shift_y EQUAL 0.4 AND parent EQUAL 1))
  fail("the host read the tip's translation otherwise: ${extend}")
endif()

# --- under --physics: one hop on the Moon ------------------------------------------------
run("${WORK}/physics" COMMAND "${CMAKE_COMMAND}" -E env --unset=LD_LIBRARY_PATH
    "${host}" --physics --module "${cmake_module}" --state state.json --timeline timeline.csv
    "${src}/hop-physics.flight")
if(NOT run_err STREQUAL "")
  fail("hop-physics.flight wrote to standard error:\n${run_err}")
endif()
string(REGEX MATCH "lifted off at frame [0-9]+" lifted "${run_out}")
string(REGEX MATCH "touched down at frame [0-9]+" landed "${run_out}")
if(lifted STREQUAL "" OR landed STREQUAL "")
  fail("Pipit did not hop under --physics:\n${run_out}")
endif()
file(READ "${WORK}/physics/state.json" state)
string(JSON pipit GET "${state}" vessels 0)
string(JSON height GET "${pipit}" motion position 1)
string(JSON sink GET "${pipit}" motion velocity 1)
string(JSON left GET "${pipit}" tanks 0 mass)
string(JSON contact GET "${pipit}" ground_contact)
# Resting on its feet 0.9 m below the centre of mass, the springs pressed in
# under the Moon's weight; a second of 800 N at 2200 m/s draws 0.364 kg.
if(NOT (height GREATER 0.85 AND height LESS 0.9 AND sink GREATER -0.001 AND sink LESS 0.001
        AND contact))
  fail("Pipit does not rest on its feet after the hop: height ${height} m, vertical speed ${sink} m/s")
endif()
if(NOT (left GREATER 59.63 AND left LESS 59.64))
  fail("the hop drew 60 -> ${left} kg")
endif()

# --- validated and linted -------------------------------------------------------------
# Clean under the Moon's gravity: no warning, nothing failed.
run("${WORK}" COMMAND "${host}" validate --seed 1 --jobs 4 --gravity 1.62 --warnings-as-errors
    --json validate.json "${cmake_module}" ALLOW_FAILURE)
if(NOT run_status EQUAL 0)
  fail("validate --gravity 1.62 failed:\n${run_out}${run_err}")
endif()
run("${WORK}" COMMAND "${host}" lint --gravity 1.62 --warnings-as-errors "${cmake_module}"
    ALLOW_FAILURE)
if(NOT run_status EQUAL 0)
  fail("lint --gravity 1.62 failed:\n${run_out}${run_err}")
endif()
string(FIND "${run_out}" "0 errors, 0 warnings" clean)
if(clean EQUAL -1)
  fail("lint --gravity 1.62 is not clean:\n${run_out}")
endif()
# Under standard gravity the hop engine cannot lift the full craft: the one
# warning, of lint and of the validator's definition test.
run("${WORK}" COMMAND "${host}" lint --json - "${cmake_module}")
string(JSON warnings GET "${run_out}" warnings)
string(JSON errors GET "${run_out}" errors)
if(NOT (warnings EQUAL 1 AND errors EQUAL 0))
  fail("lint under standard gravity:\n${run_out}")
endif()
run("${WORK}" COMMAND "${host}" validate --seed 1 --only definition "${cmake_module}")
string(FIND "${run_out}" "warning hover-thrust: hover group: the hover thrust is 0.334 times the weight" warned)
if(warned EQUAL -1)
  fail("validate's definition test under standard gravity:\n${run_out}")
endif()

# --- the installed picture scripts -------------------------------------------------
run("${WORK}/physics" COMMAND "${PYTHON}" "${kit}/bin/plot-flight" timeline.csv flight.png)
run("${WORK}/physics" COMMAND "${PYTHON}" "${kit}/bin/draw-craft" state.json craft.png)
foreach(picture flight.png craft.png)
  file(SIZE "${WORK}/physics/${picture}" bytes)
  if(NOT bytes GREATER 1000)
    fail("the installed picture scripts drew no ${picture}")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "Pipit built against the moved kit with CMake and with one command line, flew, "
               "validated and linted clean")

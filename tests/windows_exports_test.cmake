# Reads the export table of the Windows module library and fails unless it
# names the library "Ostrel_1.dll" and exports exactly the seven callbacks,
# by their undecorated names, each a function in the code section and none
# forwarded or exported by ordinal alone.
#
# Run as: cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DLIBRARY=<Ostrel_1.dll>
#               -P windows_exports_test.cmake
cmake_minimum_required(VERSION 3.25)

set(want_name "Ostrel_1.dll")
set(want_exports
    ovcConsumeBufferedKey ovcExit ovcInit ovcLoadStateEx ovcSaveState ovcSetClassCaps ovcTimestep)

foreach(var OBJDUMP LIBRARY)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "${LIBRARY} does not exist")
endif()

execute_process(COMMAND "${OBJDUMP}" -p -h "${LIBRARY}" RESULT_VARIABLE status
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p -h ${LIBRARY} failed (${status}):\n${errors}")
endif()

# Work line by line; semicolons do not occur in objdump's listing.
string(REPLACE "\n" ";" lines "${listing}")

set(failures "")
set(section "")
set(library_name "")
set(address_count "")
set(name_count "")
set(exports "")
set(export_rvas "")
set(forwarders 0)
set(image_base "")
set(text_start "")
set(text_size "")
set(export_listing "")
foreach(line IN LISTS lines)
  if(section MATCHES "^(export|export_tables|addresses|names)$" AND NOT line MATCHES "^The ")
    string(APPEND export_listing "${line}\n")
  endif()
  if(line MATCHES "^ImageBase[ \t]+([0-9a-fA-F]+)")
    set(image_base "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *[0-9]+ \\.text +([0-9a-fA-F]+) +([0-9a-fA-F]+) ")
    set(text_size "${CMAKE_MATCH_1}")
    set(text_start "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^The Export Tables")
    set(section export)
  elseif(line MATCHES "^Export Address Table -- ")
    set(section addresses)
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(section names)
  elseif(line MATCHES "^The " OR line MATCHES "^Sections:")
    set(section "")
  elseif(section STREQUAL "export" AND line MATCHES "^Name[ \t]+[0-9a-fA-F]+ (.*)$")
    set(library_name "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Table Addresses")
    set(section export_tables)
  elseif(section STREQUAL "export" AND line MATCHES "^[ \t]+Export Address Table[ \t]+([0-9a-fA-F]+)$")
    set(address_count "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "export" AND line MATCHES "^[ \t]+\\[Name Pointer/Ordinal\\] Table[ \t]+([0-9a-fA-F]+)$")
    set(name_count "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "addresses" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] .* ([0-9a-fA-F]+) Export RVA")
    list(APPEND export_rvas "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "addresses" AND line MATCHES "Forwarder RVA")
    math(EXPR forwarders "${forwarders} + 1")
  elseif(section STREQUAL "names" AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.*[^ \t])[ \t]*$")
    # The name is the last field; newer objdumps print the ordinal before it.
    string(REGEX REPLACE ".* " "" name "${CMAKE_MATCH_1}")
    list(APPEND exports "${name}")
  endif()
endforeach()

if(NOT library_name STREQUAL want_name)
  string(APPEND failures "the export table names the library \"${library_name}\", not \"${want_name}\"\n")
endif()

set(sorted_exports ${exports})
list(SORT sorted_exports)
if(NOT sorted_exports STREQUAL want_exports)
  string(REPLACE ";" " " got_text "${sorted_exports}")
  string(REPLACE ";" " " want_text "${want_exports}")
  string(APPEND failures "exported names: ${got_text}\n      expected: ${want_text}\n")
endif()

# Every entry of the address table has a name: nothing is exported by ordinal
# alone, and nothing is forwarded to another library.
list(LENGTH want_exports want_count)
foreach(count_var address_count name_count)
  if(NOT "${${count_var}}" STREQUAL "")
    math(EXPR ${count_var} "0x${${count_var}}")
  endif()
endforeach()
if(NOT address_count EQUAL want_count OR NOT name_count EQUAL want_count)
  string(APPEND failures
         "the export table has ${address_count} addresses and ${name_count} names, not ${want_count} of each\n")
endif()
if(forwarders GREATER 0)
  string(APPEND failures "${forwarders} exports are forwarded to another library\n")
endif()

# Each export is code: its address lies in the .text section.
if(image_base STREQUAL "" OR text_start STREQUAL "" OR text_size STREQUAL "")
  string(APPEND failures "objdump listed no image base or no .text section\n")
else()
  math(EXPR text_begin "0x${text_start} - 0x${image_base}")
  math(EXPR text_end "${text_begin} + 0x${text_size}")
  foreach(rva IN LISTS export_rvas)
    math(EXPR at "0x${rva}")
    if(at LESS text_begin OR NOT at LESS text_end)
      string(APPEND failures "the export at RVA 0x${rva} is not in the code section\n")
    endif()
  endforeach()
endif()

if(NOT failures STREQUAL "")
  message(NOTICE "${LIBRARY}:\n${failures}\nobjdump -p listed this export table:\n${export_listing}")
  message(FATAL_ERROR "the export table of ${LIBRARY} is not the module's")
endif()
string(REPLACE ";" " " got_text "${sorted_exports}")
message(STATUS "${want_name} exports exactly: ${got_text}")

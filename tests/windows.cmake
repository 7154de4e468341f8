# Tests of the Windows build only. The suites themselves run under Wine as on
# Linux; these read the built files on the build machine.

# The DLL's export table, read with the cross binutils' objdump: the library's
# own name and exactly the callbacks of host/module_callbacks.h, undecorated. (The Linux build reads
# the .so's dynamic symbol table instead.)
find_program(OSTREL_OBJDUMP NAMES ${CMAKE_OBJDUMP} x86_64-w64-mingw32-objdump REQUIRED)
add_test(NAME Exports.WindowsExportTableHoldsExactlyTheSevenCallbacksUnderTheLibraryName
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OSTREL_OBJDUMP} -DLIBRARY=$<TARGET_FILE:Ostrel_1>
                 "-DCALLBACKS=${OSTREL_MODULE_CALLBACKS}" -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_exports_test.cmake)

# Every file of the build runs on a Windows without MinGW: each imports only
# Windows' own DLLs and the project's DLLs.
add_test(NAME WindowsFiles.ImportOnlySystemAndProjectDlls
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OSTREL_OBJDUMP} -DFOLDER=$<TARGET_FILE_DIR:Ostrel_1>
                 "-DPROJECT_DLLS=$<TARGET_FILE_NAME:Ostrel_1>;$<TARGET_FILE_NAME:ostrel_headless>"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_imports_test.cmake)

# The same results on both platforms: the Windows host program under Wine and
# the native one of a native build (the default preset's, unless
# OSTREL_NATIVE_HOST names another) run the same flight scripts and must give
# the same output and files, byte for byte. Skipped when there is no native
# build.
set(OSTREL_NATIVE_HOST "${PROJECT_SOURCE_DIR}/build/default/bin/ostrel-host" CACHE FILEPATH
    "ostrel-host of a native build, whose results the Windows build's must equal")
# The physics run of flights/hop.flight is compared by its numbers, within
# 1e-9 relative, by same_numbers (built here, run under the emulator).
add_executable(same_numbers same_numbers.cpp)
target_link_libraries(same_numbers PRIVATE ostrel_warnings)
add_test(NAME WindowsFiles.HostProgramGivesTheSameResultsAsTheNativeOne
         COMMAND ${CMAKE_COMMAND} -DNATIVE_HOST=${OSTREL_NATIVE_HOST}
                 -DSAME_NUMBERS=$<TARGET_FILE:same_numbers>
                 -DWINDOWS_HOST=$<TARGET_FILE:ostrel-host> -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/same-results
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/windows_same_results_test.cmake)
set_tests_properties(WindowsFiles.HostProgramGivesTheSameResultsAsTheNativeOne PROPERTIES
                     SKIP_REGULAR_EXPRESSION "SKIPPED: ")

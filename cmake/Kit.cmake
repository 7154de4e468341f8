# The module author's kit: what `cmake --install` adds so that a vessel
# module of another craft builds against an installation alone.
#
# Paths below the prefix (LIBDIR is lib, or the platform's own library folder):
#   include/ostrel/host/*.h                  the host's declarations; with
#                                            include/ostrel on the include path
#                                            a module writes #include "host/vessel_api.h"
#   LIBDIR/cmake/Ostrel/OstrelConfig.cmake   find_package(Ostrel): the imported
#   LIBDIR/cmake/Ostrel/OstrelConfigVersion.cmake   target Ostrel::host (the include
#                                            folder, and the host library to link)
#   LIBDIR/pkgconfig/ostrel-host.pc          pkg-config --cflags --libs ostrel-host
#   LIBDIR/libostrel_headless.dll.a          Windows only: the host DLL's import library
#   bin/plot-flight, bin/draw-craft          the picture scripts, with the Python
#   bin/*.py                                 modules they import beside them
#                                            (they look for those in their own folder)
#
# The host library itself, the program and the module are installed by
# Install.cmake. Every path the kit's files hold is relative to the file that
# holds it, so the kit moves with the installation.
include(CMakePackageConfigHelpers)

set(OSTREL_KIT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ostrel)
set(OSTREL_KIT_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrel)
set(OSTREL_KIT_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(DIRECTORY host/ DESTINATION ${OSTREL_KIT_INCLUDEDIR}/host FILES_MATCHING PATTERN "*.h")

# The files the imported target names, as the installation holds them: on
# Windows the DLL in bin/ and its import library, which a module links, in
# the library folder; elsewhere the shared library, whose SONAME a module
# then names among its NEEDED entries.
set(OSTREL_KIT_LIBRARY_NAME
    ${CMAKE_SHARED_LIBRARY_PREFIX}ostrel_headless${CMAKE_SHARED_LIBRARY_SUFFIX})
if(WIN32)
  set(OSTREL_KIT_LIBRARY_DIR ${CMAKE_INSTALL_BINDIR})
  set(implib ${CMAKE_IMPORT_LIBRARY_PREFIX}ostrel_headless${CMAKE_IMPORT_LIBRARY_SUFFIX})
  set(OSTREL_KIT_LINK_PROPERTY
      "IMPORTED_IMPLIB \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_LIBDIR}/${implib}\"")
  install(FILES $<TARGET_LINKER_FILE:ostrel_headless> DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(OSTREL_KIT_PROGRAM_NAME ostrel-host.exe)
  # By its path: a module linked with -static (its C++ runtime inside) finds
  # no import library through -l.
  set(OSTREL_KIT_PC_LIBS "\${libdir}/${implib}")
else()
  set(OSTREL_KIT_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR})
  set(OSTREL_KIT_LINK_PROPERTY "IMPORTED_SONAME ${OSTREL_KIT_LIBRARY_NAME}")
  set(OSTREL_KIT_PROGRAM_NAME ostrel-host)
  set(OSTREL_KIT_PC_LIBS "-L\${libdir} -lostrel_headless")
endif()
set(OSTREL_KIT_BINDIR ${CMAKE_INSTALL_BINDIR})
set(OSTREL_KIT_MODULEDIR ${OSTREL_INSTALL_MODULEDIR})

configure_package_config_file(
  cmake/kit/OstrelConfig.cmake.in ${CMAKE_BINARY_DIR}/kit/OstrelConfig.cmake
  INSTALL_DESTINATION ${OSTREL_KIT_CMAKEDIR}
  PATH_VARS OSTREL_KIT_INCLUDEDIR OSTREL_KIT_LIBRARY_DIR OSTREL_KIT_BINDIR OSTREL_KIT_MODULEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/OstrelConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/OstrelConfig.cmake
              ${CMAKE_BINARY_DIR}/kit/OstrelConfigVersion.cmake
        DESTINATION ${OSTREL_KIT_CMAKEDIR})

# The .pc file finds the prefix from its own folder.
file(RELATIVE_PATH OSTREL_KIT_PC_TO_PREFIX /${OSTREL_KIT_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" OSTREL_KIT_PC_TO_PREFIX "${OSTREL_KIT_PC_TO_PREFIX}")
configure_file(cmake/kit/ostrel-host.pc.in ${CMAKE_BINARY_DIR}/kit/ostrel-host.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kit/ostrel-host.pc DESTINATION ${OSTREL_KIT_PKGCONFIGDIR})

# The picture scripts import their Python modules from their own folder.
install(PROGRAMS scripts/plot-flight scripts/draw-craft DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY scripts/ DESTINATION ${CMAKE_INSTALL_BINDIR} FILES_MATCHING PATTERN "*.py")

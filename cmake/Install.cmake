# Install rules: the program, the module library, the headless host library,
# the documents, the flights and the sample scenario.
#
# Linux (paths below the prefix):
#   bin/ostrel-host
#   lib/libostrel_headless.so            the headless host library
#   lib/ostrel/Ostrel_1.so               the module library
#   share/doc/ostrel/                    README.md and docs/
#   share/ostrel/flights/, share/ostrel/scenarios/
# Windows: the program and both DLLs in bin/, as Windows finds a program's
# DLLs beside it; the rest as on Linux.
#
# Every path that a file of the installation uses to find another is relative
# ($ORIGIN in the run-time search paths, the module's folder relative to the
# program's), so an installation still works when it is moved as a whole.
include(GNUInstallDirs)

set(OSTREL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ostrel)
set(OSTREL_INSTALL_DATADIR ${CMAKE_INSTALL_DATAROOTDIR}/ostrel)
if(WIN32)
  set(OSTREL_INSTALL_MODULEDIR ${CMAKE_INSTALL_BINDIR})
  install(TARGETS ostrel-host ostrel_headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS Ostrel_1 LIBRARY DESTINATION ${OSTREL_INSTALL_MODULEDIR})
else()
  set(OSTREL_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/ostrel)
  install(TARGETS ostrel-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS ostrel_headless LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS Ostrel_1 LIBRARY DESTINATION ${OSTREL_INSTALL_MODULEDIR})

  # Run-time search paths relative to each installed file's own folder.
  file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH module_to_lib /${OSTREL_INSTALL_MODULEDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(ostrel-host PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  set_target_properties(Ostrel_1 PROPERTIES INSTALL_RPATH "$ORIGIN/${module_to_lib}")

  # The installed program's default module: the module folder, relative to
  # the program's folder.
  file(RELATIVE_PATH bin_to_module /${CMAKE_INSTALL_BINDIR} /${OSTREL_INSTALL_MODULEDIR})
  target_compile_definitions(ostrel_headless PRIVATE
                             OSTREL_INSTALLED_MODULE_DIR="${bin_to_module}")
endif()

install(FILES README.md DESTINATION ${OSTREL_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${OSTREL_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
install(DIRECTORY flights scenarios DESTINATION ${OSTREL_INSTALL_DATADIR})

# The module's class description, beside the module library as in the build.
install(FILES module/Ostrel_1.class.json DESTINATION ${OSTREL_INSTALL_MODULEDIR})

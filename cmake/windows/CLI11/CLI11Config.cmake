# CLI11 for the Windows build: the build machine's header-only package.
#
# The package's own configuration would add /usr/include to the include path
# of the cross compiler, where the build machine's C headers would hide
# MinGW's. This one offers a folder that holds nothing but CLI/.
set(_ostrel_cli11_headers /usr/include/CLI)
if(NOT EXISTS ${_ostrel_cli11_headers}/CLI.hpp)
  set(CLI11_FOUND FALSE)
  set(CLI11_NOT_FOUND_MESSAGE "${_ostrel_cli11_headers}/CLI.hpp not found (apt-get install libcli11-dev)")
  return()
endif()
if(NOT TARGET CLI11::CLI11)
  set(_ostrel_cli11_root ${CMAKE_BINARY_DIR}/_deps/CLI11/include)
  if(NOT EXISTS ${_ostrel_cli11_root}/CLI)
    file(MAKE_DIRECTORY ${_ostrel_cli11_root})
    file(CREATE_LINK ${_ostrel_cli11_headers} ${_ostrel_cli11_root}/CLI SYMBOLIC)
  endif()
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_ostrel_cli11_root})
endif()

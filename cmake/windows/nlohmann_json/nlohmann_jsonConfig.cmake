# nlohmann_json for the Windows build: the build machine's header-only package.
#
# The package's own configuration would add /usr/include to the include path
# of the cross compiler, where the build machine's C headers would hide
# MinGW's. This one offers a folder that holds nothing but nlohmann/.
set(_ostrel_json_headers /usr/include/nlohmann)
if(NOT EXISTS ${_ostrel_json_headers}/json.hpp)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE
      "${_ostrel_json_headers}/json.hpp not found (apt-get install nlohmann-json3-dev)")
  return()
endif()
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_ostrel_json_root ${CMAKE_BINARY_DIR}/_deps/nlohmann_json/include)
  if(NOT EXISTS ${_ostrel_json_root}/nlohmann)
    file(MAKE_DIRECTORY ${_ostrel_json_root})
    file(CREATE_LINK ${_ostrel_json_headers} ${_ostrel_json_root}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_ostrel_json_root})
endif()

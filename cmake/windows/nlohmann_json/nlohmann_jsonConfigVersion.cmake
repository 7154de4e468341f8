# The version of the build machine's nlohmann_json headers.
file(STRINGS /usr/include/nlohmann/detail/abi_macros.hpp _ostrel_json_version_lines
     REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) [0-9]+")
foreach(_part MAJOR MINOR PATCH)
  string(REGEX REPLACE ".*NLOHMANN_JSON_VERSION_${_part} ([0-9]+).*" "\\1"
         _ostrel_json_${_part} "${_ostrel_json_version_lines}")
endforeach()
set(PACKAGE_VERSION "${_ostrel_json_MAJOR}.${_ostrel_json_MINOR}.${_ostrel_json_PATCH}")
if(PACKAGE_FIND_VERSION_MAJOR AND NOT PACKAGE_FIND_VERSION_MAJOR EQUAL _ostrel_json_MAJOR)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
elseif(PACKAGE_VERSION VERSION_LESS PACKAGE_FIND_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_VERSION VERSION_EQUAL PACKAGE_FIND_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()

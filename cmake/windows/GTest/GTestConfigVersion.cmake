# The version of the GoogleTest sources in /usr/src/googletest.
set(PACKAGE_VERSION 0)
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  file(STRINGS /usr/src/googletest/CMakeLists.txt _ostrel_gtest_version_line
       REGEX "set\\(GOOGLETEST_VERSION [0-9.]+\\)")
  string(REGEX REPLACE ".*GOOGLETEST_VERSION ([0-9.]+).*" "\\1" PACKAGE_VERSION
         "${_ostrel_gtest_version_line}")
endif()
if(PACKAGE_VERSION VERSION_LESS PACKAGE_FIND_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_VERSION VERSION_EQUAL PACKAGE_FIND_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()

# GoogleTest for the Windows build, compiled with the cross compiler from
# Debian's source package (googletest, in /usr/src/googletest): the build
# machine's libgtest.a is for Linux only.
#
# Gives the targets of GoogleTest's own package: GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main.
set(_ostrel_gtest_source /usr/src/googletest)
if(NOT EXISTS ${_ostrel_gtest_source}/CMakeLists.txt)
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE
      "${_ostrel_gtest_source} not found (apt-get install googletest)")
  return()
endif()
if(NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${_ostrel_gtest_source} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own build names them GTest::...; older sources do not.
  foreach(_lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${_lib})
      add_library(GTest::${_lib} ALIAS ${_lib})
    endif()
  endforeach()
endif()

# GoogleTest for the build's target, and how test programs are registered with ctest.

# Linux: Debian's GoogleTest. Windows: built here for the target from the sources that
# Debian's googletest package ships (GLINTWELL_GTEST_SOURCE).
macro(glintwell_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    set(GLINTWELL_GTEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest sources, built for the target when cross-compiling")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    add_subdirectory(${GLINTWELL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
      endif()
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endmacro()

# Registers a GoogleTest program. On Linux each test case is a ctest test of its own; under
# Wine, where every start of a program costs, the whole program is one ctest test.
#   glintwell_add_gtest(TARGET [ENVIRONMENT VAR=VALUE...])
function(glintwell_add_gtest target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
    if(ARG_ENVIRONMENT)
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    glintwell_in_wine_session(${target})
  else()
    if(ARG_ENVIRONMENT)
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    else()
      gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()

# Under Wine the tests run in one session of the prefix's Wine server (cmake/wine-run.sh
# --start-server), which tests/CMakeLists.txt opens before the first of them and ends after
# the last: the server never shuts down between two programs, when a program starting
# could be turned away.
#   glintwell_in_wine_session(TEST...)
function(glintwell_in_wine_session)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine_session)
  endif()
endfunction()

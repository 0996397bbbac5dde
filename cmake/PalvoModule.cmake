# palvo_module(<name> [DEPS <targets>...])
# A module is one folder: its *.cc files make the static library palvo_<name>, and its tests/*_test.cc files
# make the GoogleTest executable palvo_<name>_tests, registered with CTest. Headers are included from the
# repository root ("engine/common/log.h").
function(palvo_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cc")
  if(sources)
    add_library(palvo_${name} STATIC ${sources})
  else()
    add_library(palvo_${name} INTERFACE)
  endif()
  get_target_property(kind palvo_${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(palvo_${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_link_libraries(palvo_${name} INTERFACE ${ARG_DEPS})
  else()
    target_include_directories(palvo_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
    target_link_libraries(palvo_${name} PUBLIC ${ARG_DEPS})
  endif()
  palvo_tests(${name} palvo_${name} ${ARG_TEST_DEPS})
endfunction()

# palvo_tests(<name> <libs>...): tests/*_test.cc of the current folder become palvo_<name>_tests.
function(palvo_tests name)
  if(NOT PALVO_TESTS)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cc")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_fixture.cc")
  if(NOT tests)
    return()
  endif()
  add_executable(palvo_${name}_tests ${tests} ${helpers})
  target_link_libraries(palvo_${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest's headers are the largest part of every test file's compile.
  target_precompile_headers(palvo_${name}_tests REUSE_FROM palvo_test_pch)
  palvo_unoptimised_test_code(palvo_${name}_tests)
  add_test(NAME ${name} COMMAND palvo_${name}_tests)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "PALVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# The one precompiled header every test executable reuses.
function(palvo_test_pch)
  if(NOT PALVO_TESTS)
    return()
  endif()
  # An executable, so that the header is compiled as position-independent executable code like the tests.
  file(WRITE ${CMAKE_BINARY_DIR}/palvo_test_pch.cc "int main() { return 0; }\n")
  add_executable(palvo_test_pch ${CMAKE_BINARY_DIR}/palvo_test_pch.cc)
  target_link_libraries(palvo_test_pch PRIVATE GTest::gtest GTest::gmock)
  palvo_unoptimised_test_code(palvo_test_pch)
  target_precompile_headers(palvo_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <string> <string_view> <vector> <optional> <expected> <memory> <cstdint>)
endfunction()

# Test code runs once per test run but is the larger half of the test trees' compile, and GoogleTest's macros
# cost most to optimise: in Debug trees it builds without optimisation, while the code under test keeps the
# level the tree asks for. The precompiled header and every test executable that reuses it must agree.
function(palvo_unoptimised_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

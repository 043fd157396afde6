# raidsuite_test(<name> SOURCES ... [LIBS ...] [LABEL unit|integration|gui]
#                [PROPERTIES <ctest properties>...])
# One GoogleTest executable; every TEST in it becomes its own ctest entry.
set(RAIDSUITE_TEST_LAUNCHER ${CMAKE_BINARY_DIR}/tests/test_launcher)  # tests/support

# What every test file is compiled with: where it finds the programs and the source tree, and
# position-independent code as Qt asks of its users (-fPIC), so that one precompiled header
# (tests/CMakeLists.txt) suits tests with and without Qt.
function(raidsuite_test_compile_settings target)
  target_compile_definitions(${target} PRIVATE
    RAIDSUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    RAIDSUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIC)
endfunction()

function(raidsuite_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  raidsuite_test_compile_settings(${name})
  target_precompile_headers(${name} REUSE_FROM test_framework_pch)  # tests/CMakeLists.txt
  # Listed and run through the launcher: each test on a network of its own (test_launcher.cpp).
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    CROSSCOMPILING_EMULATOR ${RAIDSUITE_TEST_LAUNCHER})
  add_dependencies(${name} test_launcher)
  set(sanitizer_environment)
  if(RAIDSUITE_SANITIZE)
    # Leaks inside system libraries are not ours; the programs a test starts inherit the setting.
    set(sanitizer_environment ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan_system_libraries.supp:print_suppressions=0")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 120 ${T_PROPERTIES} ${sanitizer_environment})
endfunction()

# raidsuite_benchmark(<name> SOURCES ... [LIBS ...]): built, never run by ctest.
function(raidsuite_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE RAIDSUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()

include(GoogleTest)

# The shared test main and allocation watch, compiled once for every test program.
add_library(ovix_test_common OBJECT ${CMAKE_SOURCE_DIR}/tests/common/test_main.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/common/AllocWatch.cpp)
ovix_warnings(ovix_test_common)
target_link_libraries(ovix_test_common PUBLIC GTest::gtest Qt6::Widgets)

# ovix_add_test(NAME SOURCES sources... LIBS libs... [ASAN :more_asan_options])
# One GoogleTest executable per subsystem, run offscreen with the shared test main.
# Each test case is registered with CTest on its own (listed when CTest starts,
# so a slow sanitizer build never times out at build time), so a failure names
# the case; every case gets the environment below.
function(ovix_add_test name)
  cmake_parse_arguments(T "" "ASAN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:ovix_test_common>)
  ovix_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Qt6::Widgets)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    OVIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OVIX_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600)
  # The discovered names are only known when CTest reads the list, so the
  # environment is set by a script CTest includes after it.
  set(env "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1${T_ASAN};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  set(env_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_script})
endfunction()

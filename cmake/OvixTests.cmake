include(GoogleTest)

# The shared test main and allocation watch, compiled once for every test program.
add_library(ovix_test_common OBJECT ${CMAKE_SOURCE_DIR}/tests/common/test_main.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/common/AllocWatch.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/common/HangWatch.cpp)
ovix_warnings(ovix_test_common)
# Page views load the web engine module from the build, not from a program folder.
target_compile_definitions(ovix_test_common PRIVATE OVIX_WEB_MODULE_FILE="$<TARGET_FILE:OvixWeb>")
target_link_libraries(ovix_test_common PUBLIC GTest::gtest Qt6::Widgets)

# ovix_add_test(NAME SOURCES sources... LIBS libs... [ASAN :more_asan_options])
# One GoogleTest executable per subsystem, run offscreen with the shared test main.
# CTest runs it in shards of about eight cases each (GoogleTest's own sharding):
# starting a sanitizer-built program costs a second or more, so one process per
# case would spend more time starting than testing. A failing shard's output
# names the failing cases; run the executable with --gtest_filter to repeat one.
function(ovix_add_test name)
  cmake_parse_arguments(T "" "ASAN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:ovix_test_common>)
  ovix_warnings(${name})
  # A unit's fixtures sit in an anonymous namespace; in a unity batch GCC sees
  # the unit as an included file and warns for every test derived from them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Qt6::Widgets)
  add_dependencies(${name} OvixWeb)
  # Under the sanitizers a position-independent test program carries some 100 MB of
  # relocations; linked at a fixed address it is a third smaller on disk.
  if(OVIX_SANITIZE)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    OVIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OVIX_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  # The shard count follows the number of test cases written in the sources.
  set(cases 0)
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    if(path MATCHES "\\.cpp$" AND EXISTS ${path})
      file(STRINGS ${path} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
      list(LENGTH lines n)
      math(EXPR cases "${cases} + ${n}")
    endif()
  endforeach()
  math(EXPR shards "(${cases} + 7) / 8")
  if(shards LESS 1)
    set(shards 1)
  endif()
  # The machine's printers stay out of the tests (they print to PDF files): CUPS is
  # pointed at a socket that does not exist. So do its scanner back ends: SANE reads
  # an empty configuration folder (a scanner test points it at its own).
  set(sane_none ${CMAKE_BINARY_DIR}/tests/sane-none)
  file(MAKE_DIRECTORY ${sane_none})
  # The sanitizer's __tls_get_addr hook guesses the bounds of a loaded module's
  # thread data and, when a block starts 16 bytes into a page, reads its own chunk
  # header as them: the leak scan at exit then faults ("Tracer caught signal 11").
  # Without the hook those blocks are still scanned as the dynamic linker's memory.
  set(env "QT_QPA_PLATFORM=offscreen;CUPS_SERVER=/nonexistent/ovix-tests-cups.sock;SANE_CONFIG_DIR=${sane_none};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0${T_ASAN};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    math(EXPR number "${i} + 1")
    add_test(NAME ${name}.${number}of${shards} COMMAND ${name})
    set_tests_properties(${name}.${number}of${shards} PROPERTIES
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

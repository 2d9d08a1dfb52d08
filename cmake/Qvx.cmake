# qvx_library(<subsystem> [DEPS libs...]): the library qvx_<subsystem> from every
# .cpp under src/<subsystem>/, with src/ on the include path.
function(qvx_library sub)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${sub}/*.cpp ${CMAKE_SOURCE_DIR}/src/${sub}/*.S)
  if(srcs)
    add_library(qvx_${sub} STATIC ${srcs})
    target_include_directories(qvx_${sub} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(qvx_${sub} PUBLIC ${Q_DEPS})
  else()
    # Headers only so far.
    add_library(qvx_${sub} INTERFACE)
    target_include_directories(qvx_${sub} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(qvx_${sub} INTERFACE ${Q_DEPS})
  endif()
endfunction()

# What the window system's libraries print when the program misuses them or the machine
# lacks a part they need (a missing icon loader, a bad argument): the window tests fail on it.
set(QVX_WINDOW_WARNINGS "(Gtk|Gdk|GLib|GLib-GObject)-(WARNING|CRITICAL)")

# qvx_test(<subsystem> [DEPS libs...] [FAIL_ON_OUTPUT regex]): the test program
# tests_<subsystem> from every .cpp under tests/<subsystem>/, run by CTest one test at a
# time; with FAIL_ON_OUTPUT a test whose output (stderr too) matches the regex fails.
function(qvx_test sub)
  cmake_parse_arguments(Q "" "FAIL_ON_OUTPUT" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${sub}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(tests_${sub} ${srcs})
  target_link_libraries(tests_${sub} PRIVATE qvx_test_support ${Q_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(tests_${sub} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_property(TARGET tests_${sub} PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)
  set(fail_on)
  if(Q_FAIL_ON_OUTPUT)
    set(fail_on FAIL_REGULAR_EXPRESSION "${Q_FAIL_ON_OUTPUT}")
  endif()
  # One variable per property: the discovered tests' properties are a flat list, where a
  # list-valued ENVIRONMENT would fall apart and take the properties after it along.
  gtest_discover_tests(tests_${sub} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=1"
               ENVIRONMENT_MODIFICATION "QVX_TEST_TMP=set:${CMAKE_BINARY_DIR}/test-tmp"
               TIMEOUT 300 ${fail_on})
endfunction()

# qvx_fuzz(<name> <source> DEPS libs...): a libFuzzer target.
function(qvx_fuzz name source)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${Q_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY QVX_FUZZ_TARGETS ${name})
endfunction()

# qvx_add_subfolders(): add every folder below the current one that has a CMakeLists.txt.
function(qvx_add_subfolders)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS dirs)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# The shape and bitmap builders of the tests, compiled straight into tools, benchmarks and
# fuzz targets that must not pull in the test framework; they link qvx_asm (tools/asm-lib)
# for the movie writer and the assembler.
set(QVX_MOVIE_BUILDER_SOURCES
    ${CMAKE_SOURCE_DIR}/tests/support/BitmapWriter.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/ShapeWriter.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestFont.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/ImageFileWriter.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/DemoPicture.cpp)

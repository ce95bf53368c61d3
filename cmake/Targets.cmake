# Target helpers: shared libraries, plug-ins loaded by name, programs, test suites and benchmarks.

# A shared library linked by programs (lib<name>.so in the program folder).
function(pc_shared_library name)
  add_library(${name} SHARED ${ARGN})
  pc_warnings(${name})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
endfunction()

# A plug-in loaded by file name: <Name>.so without the lib prefix, in the program folder.
function(pc_plugin name)
  add_library(${name} MODULE ${ARGN})
  pc_warnings(${name})
  set_target_properties(${name} PROPERTIES PREFIX "" BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
  add_dependencies(pc_plugins ${name})
endfunction()

# A program of the program folder.
function(pc_program name)
  add_executable(${name} ${ARGN})
  pc_warnings(${name})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
endfunction()

# Every plug-in, so that test suites that load plug-ins can depend on all of them.
if(NOT TARGET pc_plugins)
  add_custom_target(pc_plugins)
endif()

# Every suite labelled "threads", which the ThreadSanitizer tree builds and runs (and nothing else).
if(NOT TARGET pc_threads_suites)
  add_custom_target(pc_threads_suites)
endif()

# A suite's own files are the test framework's templates more than anything, and optimising them
# doubles what they cost to compile; the code under test is in the libraries, optimised in build/. So
# suites (and the program making their precompiled headers) compile unoptimised in every tree but the
# ThreadSanitizer tree, which keeps its -O1 for speed.
function(pc_suite_options target)
  if(NOT PC_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# The program whose precompiled headers suites reuse, made by the first suite that asks: GCC takes a
# precompiled header only in files compiled with the options it was made with, so the host is an
# executable linked like a suite.
function(pc_test_pch_host host)
  cmake_parse_arguments(H "" "" "LIBS" ${ARGN})
  if(TARGET ${host})
    return()
  endif()
  add_executable(${host} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/support/pch/host.cpp)
  pc_warnings(${host})
  pc_suite_options(${host})
  set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/gen)
  target_link_libraries(${host} PRIVATE test_support ${H_LIBS} GTest::gtest GTest::gmock)
  target_precompile_headers(${host} PRIVATE ${H_UNPARSED_ARGUMENTS})
endfunction()

# A GoogleTest suite: pc_test(<name> [THREADS] [QT] SOURCES ... LIBS ... [LABELS ...]). Suites build
# into the build tree, not the program folder; fixtures make their own program folder (tests/support).
# THREADS labels a suite whose code under test runs threads of its own: ctest -L threads, and the only
# suites of the ThreadSanitizer tree. QT marks a suite of the Qt face, which reuses the precompiled Qt
# headers. LABELS adds ctest labels of its own (system, soak).
function(pc_test name)
  cmake_parse_arguments(T "THREADS;QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(PC_TSAN AND NOT T_THREADS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  pc_warnings(${name})
  pc_suite_options(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE test_support ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The test framework's headers (and Qt's) are precompiled once per tree, not once per suite: a
  # precompiled header costs as much as a test file, and most suites have only a few.
  if(T_QT)
    # Not QtTest: its headers read the suite's own build folder (QT_TESTCASE_BUILDDIR).
    pc_test_pch_host(pc_qt_test_pch <gtest/gtest.h> <gmock/gmock.h> <QtWidgets> ${PC_STD_PCH_HEADERS} LIBS Qt6::Widgets)
    target_precompile_headers(${name} REUSE_FROM pc_qt_test_pch)
  else()
    pc_test_pch_host(pc_test_pch <gtest/gtest.h> <gmock/gmock.h> ${PC_STD_PCH_HEADERS})
    target_precompile_headers(${name} REUSE_FROM pc_test_pch)
  endif()
  # A suite's files are compiled a few at a time as one: they share their headers and the framework's
  # templates, which is most of what a test file costs.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${PC_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  add_dependencies(${name} pc_plugins pc_program_folder)
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
    add_dependencies(pc_threads_suites ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS "${labels}")
endfunction()

# A Google Benchmark program (built in CI, not run there).
function(pc_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  pc_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  add_dependencies(${name} pc_plugins pc_program_folder)
endfunction()

# A build-time generator of program-folder data; it is a build tool, so it stays out of the program folder.
function(pc_generator name)
  add_executable(${name} ${ARGN})
  pc_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/gen)
endfunction()

# The standard headers most files of the tree include are most of what a file costs to compile (a
# file of ours is over 100 000 lines once preprocessed): precompiled once per tree, once for the
# libraries (-fPIC) and once for the programs (-fPIE), and reused by every target that has no
# precompiled header of its own (under clang, not by those with their own visibility: it refuses the
# header then).
set(PC_STD_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <new> <optional> <span>
  <string> <string_view> <system_error> <thread> <utility> <vector>)
function(pc_std_pch_for_all)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    return()
  endif()
  add_library(pc_std_pch_lib OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch_host.cpp)
  add_executable(pc_std_pch_exe EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch_host.cpp)
  foreach(host pc_std_pch_lib pc_std_pch_exe)
    pc_warnings(${host})
    target_precompile_headers(${host} PRIVATE ${PC_STD_PCH_HEADERS})
  endforeach()
  set_target_properties(pc_std_pch_exe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/gen)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      get_target_property(own ${t} PRECOMPILE_HEADERS)
      get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
      get_target_property(off ${t} DISABLE_PRECOMPILE_HEADERS)
      get_target_property(options ${t} COMPILE_OPTIONS)
      get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
      if(own OR reuse OR off OR t MATCHES "^pc_std_pch_"
         OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND ("${options}" MATCHES "-fvisibility" OR visibility)))
        continue()
      endif()
      if(type MATCHES "^(SHARED|MODULE|STATIC)_LIBRARY$")
        target_precompile_headers(${t} REUSE_FROM pc_std_pch_lib)
      elseif(type STREQUAL "EXECUTABLE")
        target_precompile_headers(${t} REUSE_FROM pc_std_pch_exe)
      else()
        continue()
      endif()
      # GCC 12 sees out-of-bounds and overlapping copies in std::string's own code inlined into
      # "a" + b, but only when <string> comes precompiled; the AddressSanitizer tree checks real
      # bounds at run time.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${t} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
      endif()
      # clang takes a class's members used in other files for unused once a precompiled header is
      # in; GCC, which builds every other tree, has no such warning.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        target_compile_options(${t} PRIVATE -Wno-unused-private-field)
      endif()
    endforeach()
  endwhile()
endfunction()

# Helpers shared by the folders' CMakeLists.txt files.

# vl_unity(<target>): with VL_UNITY, the target's sources are compiled a group at a time. Each group parses the
# headers and emits the shared templates once: most of a cold build's time. cmake/unity_groups.py keeps apart
# the files that declare one name at file level (and the pairs of cmake/unity_apart.txt); a source added to the
# target afterwards is compiled on its own.
function(vl_unity target)
  if(NOT VL_UNITY)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(out ${CMAKE_BINARY_DIR}/unity/${target}.cmake)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/unity)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py ${target}
                          ${VL_UNITY_BATCH} ${CMAKE_SOURCE_DIR}/cmake/unity_apart.txt ${out} ${srcs}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "unity groups of ${target}: ${rc}")
  endif()
  include(${out})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py ${CMAKE_SOURCE_DIR}/cmake/unity_apart.txt ${srcs})
endfunction()

# vl_library(<name> [RECURSE] [LIBS <targets...>]): the static library vl_<name> from every .cpp/.c of src/<name>/
# (main.cpp excepted), with RECURSE those of its subfolders too. Headers are included as "<name>/<file>.h"
# ("<name>/<sub>/<file>.h" in a subfolder).
function(vl_library name)
  cmake_parse_arguments(A "RECURSE" "" "LIBS" ${ARGN})
  set(glob GLOB)
  if(A_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    # A folder of headers only: an interface library, so that others may already name it.
    add_library(vl_${name} INTERFACE)
    target_include_directories(vl_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vl_${name} INTERFACE Threads::Threads ${A_LIBS})
    return()
  endif()
  add_library(vl_${name} STATIC ${srcs})
  vl_unity(vl_${name})
  target_include_directories(vl_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(vl_${name} PUBLIC Threads::Threads ${A_LIBS})
endfunction()

# vl_test_suites(<target> <prefix> <env> <labels> [<split suites>...]): after each build of <target>, registers
# one CTest test per GoogleTest suite in it, "<prefix>.<Suite>", and one per case of the split suites,
# "<prefix>.<Suite>.<Case>" (cmake/test_suites.cmake); each case may take up to 40 minutes. The limit only ends
# a case that hangs: a run of three linked cabinets racing a stage under the sanitizers took nine minutes on a
# loaded machine; such runs have a limit of their own of 30 min, and the runs of one case together stay below
# 40 min, so that a run that hangs is ended first, with its log.
function(vl_test_suites target prefix env labels)
  string(JOIN "|" split ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  # A binary that runs under a wrapper (CMAKE_CROSSCOMPILING_EMULATOR: the GL tests' environment) is listed
  # and run through it.
  get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  string(JOIN "|" emulator ${emulator})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D BINARY=$<TARGET_FILE:${target}> -D PREFIX=${prefix} -D OUT=${out}
            "-D EMULATOR=${emulator}" "-D SPLIT=${split}"
            -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} "-D ENV=${env}" -D LABELS=${labels} -D CASE_TIMEOUT=2400
            -P ${CMAKE_SOURCE_DIR}/cmake/test_suites.cmake
    VERBATIM)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake
       "if(EXISTS [==[${out}]==])\n  include([==[${out}]==])\nelse()\n"
       "  add_test([=[${prefix}.NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
endfunction()

# vl_test_options(<target>): how a test program's own sources compile in the sanitizer trees. The program's
# libraries and the shared fixtures stay at -O1; the test files' bodies (GoogleTest's macros, mostly) run
# little of the time and were half of a cold build: unoptimised, and with the address checks called rather
# than written out at each access (the same checks), they compile in about half the time.
function(vl_test_options target)
  if(NOT VL_SANITIZE)
    return()
  endif()
  target_compile_options(${target} PRIVATE -O0)
  if(VL_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
  endif()
  if(VL_SANITIZE MATCHES "undefined")
    # The undefined-behaviour checks stay on the program's code and the shared fixtures; in the test files'
    # own bodies they cost a quarter of the compile and check nothing of ours.
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# vl_test(<name> [RECURSE] [LIBS <targets...>] [STRESS_LIBS <targets...>] [STRESS_ENV <NAME=value>]
# [SPLIT <suites...>]): one GoogleTest binary <name>_tests from tests/<name>/*.cpp (with RECURSE from its
# subfolders too, stress/ excepted), discovered into CTest as "<name>.Suite" (the SPLIT suites, whose cases are
# independent and long, as "<name>.Suite.Case"); tests/<name>/stress/*.cpp become <name>_stress, labelled "stress", the
# only binaries of the ThreadSanitizer build. A stress binary links its own folder's library (or
# STRESS_LIBS) and the base fixtures only, so that build compiles no more of the program than it runs.
function(vl_test name)
  cmake_parse_arguments(A "RECURSE" "STRESS_ENV" "LIBS;STRESS_LIBS;SPLIT" ${ARGN})
  if(NOT A_LIBS)
    set(A_LIBS vl_all)
  endif()
  if(NOT A_STRESS_LIBS)
    set(A_STRESS_LIBS vl_${name})
  endif()
  if(A_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER srcs EXCLUDE REGEX "^stress/")
    list(TRANSFORM srcs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  file(GLOB stress CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/stress/*.cpp)
  if(srcs AND NOT VL_STRESS_ONLY)
    add_executable(${name}_tests ${srcs})
    vl_unity(${name}_tests)
    target_link_libraries(${name}_tests PRIVATE ${A_LIBS} vl_fixtures GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    vl_test_options(${name}_tests)
    vl_test_suites(${name}_tests "${name}" "VL_TEST_TMP=${CMAKE_BINARY_DIR}/tmp" "" ${A_SPLIT})
  endif()
  if(stress)
    add_executable(${name}_stress ${stress})
    target_link_libraries(${name}_stress PRIVATE ${A_STRESS_LIBS} vl_fixtures_base GTest::gtest GTest::gtest_main)
    target_include_directories(${name}_stress PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    vl_test_suites(${name}_stress "${name}.stress" "${A_STRESS_ENV}" stress)
  endif()
endfunction()

# vl_bench(<file.cpp>): bench/<x>.cpp becomes bench_<x>, linked with the whole program and Google Benchmark.
function(vl_bench src)
  get_filename_component(stem ${src} NAME_WE)
  add_executable(bench_${stem} ${src})
  target_link_libraries(bench_${stem} PRIVATE vl_all vl_fixtures benchmark::benchmark)
  target_include_directories(bench_${stem} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endfunction()

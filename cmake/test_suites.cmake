# Run after a test binary is built: lists its test suites and writes a CTest file with one test per suite
# ("<prefix>.<Suite>", running "<Suite>.*"). One process per suite rather than per case: under the sanitizers
# a test process's start was a third of a short case's time. A failing case is named in the suite's output.
# The suites named in SPLIT, whose cases each run the program for minutes, get one test per case instead
# ("<prefix>.<Suite>.<Case>"), so that a parallel ctest runs their cases side by side.
#   -D BINARY=... -D PREFIX=... -D OUT=... -D WORKDIR=... -D ENV=... -D LABELS=... -D CASE_TIMEOUT=...
#   -D EMULATOR=<wrapper command, its words joined by "|"> -D SPLIT=<suites joined by "|">
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" split "${SPLIT}")
set(command "")
foreach(word IN LISTS emulator)
  string(APPEND command "[==[${word}]==] ")
endforeach()
execute_process(COMMAND ${emulator} "${BINARY}" --gtest_list_tests WORKING_DIRECTORY "${WORKDIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests failed (${rc}): ${err}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(body "")
set(suite "")
set(cases 0)
# One CTest test `name` running the cases of `filter`, with `timeout` seconds.
macro(add_one name filter timeout)
  string(APPEND body "add_test([=[${PREFIX}.${name}]=] ${command}[==[${BINARY}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([=[${PREFIX}.${name}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
         " TIMEOUT ${timeout}")
  if(ENV)
    string(APPEND body " ENVIRONMENT [==[${ENV}]==]")
  endif()
  if(LABELS)
    string(APPEND body " LABELS [==[${LABELS}]==]")
  endif()
  string(APPEND body ")\n")
endmacro()
macro(flush_suite)
  if(suite AND NOT suite IN_LIST split)
    math(EXPR timeout "${CASE_TIMEOUT} * ${cases}")
    add_one("${suite}" "${suite}.*" ${timeout})
  endif()
endmacro()
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")   # a parameter's printout
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "" OR line MATCHES "^Running main")
    continue()
  endif()
  if(NOT line MATCHES "^ ")
    flush_suite()
    string(REGEX REPLACE "\\.$" "" suite "${stripped}")
    set(cases 0)
  else()
    math(EXPR cases "${cases} + 1")
    if(suite IN_LIST split)
      add_one("${suite}.${stripped}" "${suite}.${stripped}" ${CASE_TIMEOUT})
    endif()
  endif()
endforeach()
flush_suite()
file(WRITE "${OUT}.new" "${body}")
file(RENAME "${OUT}.new" "${OUT}")

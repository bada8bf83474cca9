# Run by ostrel_test_suites after a test program is built: lists its suites and writes one
# add_test per suite into OUT, with their names in the list `ostrel_suites`.
#   cmake -D PROGRAM=<test program> -D PREFIX=<name prefix> -D OUT=<file> -P OstrelListSuites.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${PROGRAM} failed (${rc}):\n${errors}")
endif()
# A suite line is unindented and ends with a dot (a typed suite adds "  # TypeParam = ...");
# its tests follow, indented. A suite whose tests are all disabled gets no entry.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(text "")
set(names "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)" AND suite AND NOT suite MATCHES "^DISABLED_|/DISABLED_")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT "${PREFIX}${suite}" IN_LIST names)
      list(APPEND names "${PREFIX}${suite}")
      string(APPEND text "add_test([==[${PREFIX}${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
    endif()
  endif()
endforeach()
string(APPEND text "set(ostrel_suites [==[${names}]==])\n")
file(WRITE "${OUT}" "${text}")

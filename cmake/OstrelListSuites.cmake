# Run by ostrel_test_suites after a test program is built: lists its suites and writes one
# add_test per suite into OUT, with their names in the list `ostrel_suites`. With BY_PARAM set,
# a value-parametrised suite gets one entry per parameter ("<prefix><Suite>/<Param>", run with
# --gtest_filter=Suite.*/Param), so its instances still run side by side.
#   cmake -D PROGRAM=<test program> -D PREFIX=<name prefix> -D OUT=<file> [-D BY_PARAM=ON]
#         -P OstrelListSuites.cmake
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
    # The last MATCHES above set CMAKE_MATCH_1 anew: the test's name is read again.
    string(REGEX REPLACE "^  ([^ ]+).*" "\\1" test "${line}")
    set(name "${PREFIX}${suite}")
    set(filter "${suite}.*")
    # A parametrised test's name ends in "/<Param>" (its suite's instance is "<Prefix>/Suite").
    if(BY_PARAM AND suite MATCHES "/" AND test MATCHES "/([^/]+)$")
      set(name "${name}/${CMAKE_MATCH_1}")
      set(filter "${suite}.*/${CMAKE_MATCH_1}")
    endif()
    if(NOT test MATCHES "^DISABLED_" AND NOT "${name}" IN_LIST names)
      list(APPEND names "${name}")
      string(APPEND text "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n")
    endif()
  endif()
endforeach()
string(APPEND text "set(ostrel_suites [==[${names}]==])\n")
file(WRITE "${OUT}" "${text}")

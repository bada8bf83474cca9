# One CTest test per GoogleTest suite (named "<prefix><Suite>", run with --gtest_filter=Suite.*),
# rather than one per test: each test process pays the program's start-up (its libraries mapped
# and relocated, Qt's platform and fonts loaded), which cost ten times the tests' own work when
# every test ran alone. The suites are listed after each build, as gtest_discover_tests does.
# A suite with a skipped test still counts as passed here; scripts/test lists skipped tests.
#
#   ostrel_test_suites(<target> PREFIX <p> [RUN_SERIAL] [BY_PARAM] [SERIAL_MATCHING <regex>] [TIMEOUT <s>]
#                      [LABELS l...] [ENVIRONMENT e...] [ENVIRONMENT_MODIFICATION m...])
# BY_PARAM: one entry per parameter of a value-parametrised suite (see OstrelListSuites.cmake).
# SERIAL_MATCHING: the entries whose names match run with no other test beside them.
set(OSTREL_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/OstrelListSuites.cmake)

set(OSTREL_TEST_CACHE_HOME ${CMAKE_BINARY_DIR}/tests/xdg-cache)

function(ostrel_test_suites target)
  cmake_parse_arguments(S "RUN_SERIAL;BY_PARAM" "PREFIX;SERIAL_MATCHING;TIMEOUT" "LABELS;ENVIRONMENT;ENVIRONMENT_MODIFICATION" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(suites_file "${dir}/${target}_suites.cmake")
  set(include_file "${dir}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${target}>" -D "PREFIX=${S_PREFIX}"
            -D "OUT=${suites_file}" -D "BY_PARAM=${S_BY_PARAM}" -P ${OSTREL_LIST_SUITES_SCRIPT}
    BYPRODUCTS ${suites_file}
    VERBATIM)
  # The test programs share one cache folder in the build tree: the LV2 scan one of them made is
  # taken by the next (each booted test program would scan every installed plug-in again), and
  # the user's own cache is left alone.
  if(NOT S_ENVIRONMENT MATCHES "XDG_CACHE_HOME=")
    list(APPEND S_ENVIRONMENT "XDG_CACHE_HOME=${OSTREL_TEST_CACHE_HOME}")
  endif()
  # Bracket arguments keep a value's own semicolons (several labels) and backslashes.
  set(props "WORKING_DIRECTORY [==[${dir}]==]")
  foreach(key LABELS ENVIRONMENT ENVIRONMENT_MODIFICATION)
    if(S_${key})
      string(APPEND props " ${key} [==[${S_${key}}]==]")
    endif()
  endforeach()
  if(S_TIMEOUT)
    string(APPEND props " TIMEOUT ${S_TIMEOUT}")
  endif()
  if(S_RUN_SERIAL)
    string(APPEND props " RUN_SERIAL TRUE")
  endif()
  string(CONCAT text "if(EXISTS \"${suites_file}\")\n"
                    "  include(\"${suites_file}\")\n"
                    "  foreach(suite IN LISTS ostrel_suites)\n"
                    "    set_tests_properties(\${suite} PROPERTIES ${props})\n")
  if(S_SERIAL_MATCHING)
    string(APPEND text "    if(suite MATCHES [==[${S_SERIAL_MATCHING}]==])\n"
                       "      set_tests_properties(\${suite} PROPERTIES RUN_SERIAL TRUE)\n"
                       "    endif()\n")
  endif()
  string(APPEND text "  endforeach()\n"
                     "else()\n"
                     "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
                     "endif()\n")
  file(WRITE ${include_file} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# One static library per layer: every .cpp of the layer's folder belongs to it,
# so a new class pair needs no CMake edit.
#
# RENDER_PATH: the layer runs in the render cycle, so the build the application ships
# (RelWithDebInfo) compiles it at -O3, the optimisation the benchmarks (Release) measure.
# Sanitizer builds keep their own level.
include(${CMAKE_CURRENT_LIST_DIR}/OstrelSuites.cmake)

function(ostrel_layer name)
  cmake_parse_arguments(L "RENDER_PATH" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    ostrel_unity_sources(srcs ostrel_${name} ${OSTREL_UNITY_BATCH} ${srcs})
    # The headers are listed too (they are not compiled): Qt's moc finds the classes it must
    # process in the target's listed files, and the unity batches list no header beside a .cpp.
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(ostrel_${name} STATIC ${srcs} ${hdrs})
    if(L_RENDER_PATH AND NOT OSTREL_SANITIZE)
      target_compile_options(ostrel_${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O3>)
      # g++ 12 at -O3 reports overlapping copies inside std::string's own concatenation
      # (libstdc++'s char_traits) that cannot happen: a known false positive of that version.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(ostrel_${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Wno-restrict>)
      endif()
    endif()
    target_include_directories(ostrel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ostrel_${name} PUBLIC ${L_DEPS} Threads::Threads)
  else()
    # A layer whose classes are still to come: it only passes its dependencies on.
    add_library(ostrel_${name} INTERFACE)
    target_include_directories(ostrel_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ostrel_${name} INTERFACE ${L_DEPS} Threads::Threads)
  endif()
endfunction()

# Unity builds (OSTREL_UNITY, on in the CI presets): a library's sources are compiled in batches
# of OSTREL_UNITY_BATCH files and a test program's in batches of OSTREL_UNITY_TEST_BATCH, each
# batch one translation unit, so the standard library,
# GoogleTest and the project's headers are parsed once a batch instead of once a file. The files
# are globbed in sorted order, so a batch holds neighbours from one folder. Names at file scope
# (anonymous namespaces included) must therefore be unique within a program; a file that cannot
# share a translation unit would be left out of the batches here, next to its reason. The
# non-unity build stays the reference: it is what catches a header that compiles only after
# another one.
# The batches are written here rather than by CMake's UNITY_BUILD, which includes each file by
# its absolute path: that path would reach the compile cache's key and the debug information, and
# a clone in another folder would reuse nothing. These include each file by its path relative to
# the batch, the same in every clone whose build folder sits at the same place (build/<preset>).
function(ostrel_unity_sources out target batchSize)
  # A call that forgets the size would take its first source for it and leave that file out.
  if(NOT batchSize MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "ostrel_unity_sources(${target}): batch size '${batchSize}' is not a number")
  endif()
  set(srcs ${ARGN})
  list(LENGTH srcs count)
  if(NOT OSTREL_UNITY OR count LESS 2)
    set(${out} ${srcs} PARENT_SCOPE)
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  set(batches)
  set(text)
  set(inBatch 0)
  set(index 0)
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${dir} ${src})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR inBatch "${inBatch} + 1")
    if(inBatch EQUAL batchSize)
      file(CONFIGURE OUTPUT ${dir}/${target}_${index}.cpp CONTENT "${text}" @ONLY)
      list(APPEND batches ${dir}/${target}_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(text)
      set(inBatch 0)
    endif()
  endforeach()
  if(inBatch GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/${target}_${index}.cpp CONTENT "${text}" @ONLY)
    list(APPEND batches ${dir}/${target}_${index}.cpp)
  endif()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# Tests of one layer: tests/<layer>/**/*.cpp (the folders mirror src/<layer>) form one
# program, tests/<layer>/concurrency/*.cpp another, tests/<layer>/jack/**/*.cpp a third. The ThreadSanitizer build sets OSTREL_CONCURRENCY_TESTS_ONLY and builds only the
# latter.
# Every test is named "<layer>.<Suite>.<Test>" so `ctest -R '^base\.'` runs one layer.
# Test programs compile without optimisation and with line tables only: their own code is
# checks and fixtures, so optimising it costs compile time for nothing (-O0 compiles their
# batches about a fifth faster than -Og); the libraries under test keep the build's own flags.
# Measured on the controllers' test program (two cores, no compile cache): precompiled headers
# for GoogleTest and Qt cost about 3 % more processor time than none (a batch of 32 files parses
# those headers once already, and the header must be built before any batch starts), and -g0
# saves only about 4 % against -g1, not worth the test failures' line numbers.
function(ostrel_test_program target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  # Linked at a fixed address: a position-independent program this size has the loader rebase
  # some 120,000 pointers at every start, each on a page the process then owns a copy of; the
  # interface suites start the controllers' program a few hundred times a pass (measured on it:
  # 2,521 page faults a bare start as PIE, 2,254 without). Nothing in a test depends on where
  # the program itself is loaded; the libraries it uses are still placed at random.
  target_link_options(${target} PRIVATE -no-pie)
  # g++ warns when a type of an anonymous namespace from an included file is the base of one
  # outside it (a header's fault); in a batch every test file is included, and a fixture in an
  # anonymous namespace is the base of its TEST_F classes. The non-unity build keeps the warning.
  if(OSTREL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(ostrel_layer_tests layer)
  cmake_parse_arguments(T "" "" "DEPS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS ${layer})
  endif()
  include(GoogleTest)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/concurrency/|/jack/")
  file(GLOB csrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/concurrency/*.cpp)
  file(GLOB_RECURSE jsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/jack/*.cpp)
  if(srcs AND NOT OSTREL_CONCURRENCY_TESTS_ONLY)
    ostrel_unity_sources(srcs test_${layer} ${OSTREL_UNITY_TEST_BATCH} ${srcs})
    add_executable(test_${layer} ${srcs})
    target_link_libraries(test_${layer} PRIVATE ostrel_test_support ${T_DEPS} GTest::gtest_main GTest::gmock)
    ostrel_test_program(test_${layer})
    ostrel_test_suites(test_${layer} PREFIX "${layer}." LABELS ${T_LABELS})
  endif()
  if(csrcs)
    ostrel_unity_sources(csrcs test_${layer}_concurrency ${OSTREL_UNITY_TEST_BATCH} ${csrcs})
    add_executable(test_${layer}_concurrency ${csrcs})
    target_link_libraries(test_${layer}_concurrency PRIVATE ostrel_test_support ${T_DEPS} GTest::gtest_main)
    ostrel_test_program(test_${layer}_concurrency)
    # Run alone: their threads hand items to each other in tight retry loops, which take a few
    # seconds on free cores and minutes when every core is also busy with other tests (measured:
    # the ten-million-transfer domain test 7 s alone, 247 s beside the suite on a loaded machine).
    ostrel_test_suites(test_${layer}_concurrency PREFIX "${layer}." LABELS concurrency RUN_SERIAL)
  endif()
  # Tests against a real JACK server (each test process starts its own dummy-driver server):
  # in the normal build and under AddressSanitizer, never under ThreadSanitizer (libjack is
  # not instrumented).
  # The engine's and the application's JACK tests boot the whole application; a build that
  # will not run them (the sanitizer's pass on a small machine) leaves them out.
  if(layer MATCHES "^(engine|app)$" AND NOT OSTREL_BOOTED_JACK_TESTS)
    set(jsrcs)
  endif()
  if(jsrcs AND NOT OSTREL_SANITIZE STREQUAL "thread")
    ostrel_unity_sources(jsrcs test_${layer}_jack ${OSTREL_UNITY_TEST_BATCH} ${jsrcs})
    add_executable(test_${layer}_jack ${jsrcs})
    target_link_libraries(test_${layer}_jack PRIVATE ostrel_test_support ${T_DEPS} GTest::gtest_main)
    ostrel_test_program(test_${layer}_jack)
    # One entry per suite (per suite and parameter for a parametrised one), as elsewhere: each
    # process pays the program's start, its suite's server and, for the tests that boot the
    # whole application, the plug-in scan (seconds of reading every installed plug-in's data,
    # remembered for the process's later boots) once for all its tests. Measured on two cores:
    # a Launchpad model's three tests 23 s as three processes, 16 s as one. Each entry's server
    # has a name of its own, so they may run side by side; scripts/test runs them in a pass of
    # their own, a few at a time, away from the busy suite.
    # A suite named "...Alone" runs with no other test beside it: it touches what all servers
    # of one user share (JACK's port-property store), so a test beside it would undo its work.
    # An entry holds several booted tests now: on a machine far busier than its two cores
    # (load 40 on eight) one took 230 s, so the entries get the sanitizer passes' 900 s.
    ostrel_test_suites(test_${layer}_jack PREFIX "${layer}." BY_PARAM LABELS jack TIMEOUT 900
                       SERIAL_MATCHING "^[^.]+\\.([A-Za-z0-9_]+/)?[A-Za-z0-9_]*Alone(/|$)")
  endif()
endfunction()

# ostrel_build_path(<target> <name> <value>): defines ostrel_test::<name> (declared in
# tests/support/BuildPaths.h) as the string <value>, which may hold generator expressions, in a
# small file generated for <target>. Paths of the build stay out of the large test files, so
# those compile the same in every clone and a fresh clone's build takes them from the cache.
function(ostrel_build_path target name value)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/build_paths/${target}_${name}.cpp)
  file(GENERATE OUTPUT ${file} CONTENT
       "#include \"support/BuildPaths.h\"\nconst char ostrel_test::${name}[] = \"${value}\";\n")
  target_sources(${target} PRIVATE ${file})
endfunction()

# Tests of a Qt layer (tests/<layer>/**/*.cpp): one program with its own main, which creates the
# QApplication on the offscreen platform, loads the Debian font files and fixes the widget style,
# so GoogleTest's main is not linked. CTest label "gui"; no X server is needed. Screenshots go
# below <build>/screenshots/<layer>/ (ostrel_test::kShotDir). Not built under the sanitizers: Qt and
# fontconfig are not instrumented and the kit has no threads of its own.
function(ostrel_gui_tests layer)
  cmake_parse_arguments(T "" "SUPPORT_SOURCE" "DEPS" ${ARGN})
  if(OSTREL_CONCURRENCY_TESTS_ONLY OR OSTREL_SANITIZE)
    return()
  endif()
  include(GoogleTest)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  # The support file is compiled on its own, outside the batches: the controllers' one includes
  # the views' one's source.
  if(T_SUPPORT_SOURCE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/${T_SUPPORT_SOURCE})
    ostrel_unity_sources(srcs test_${layer} ${OSTREL_UNITY_TEST_BATCH} ${srcs})
    list(APPEND srcs ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/${T_SUPPORT_SOURCE})
  else()
    ostrel_unity_sources(srcs test_${layer} ${OSTREL_UNITY_TEST_BATCH} ${srcs})
  endif()
  add_executable(test_${layer} ${srcs})
  ostrel_build_path(test_${layer} kShotDir "${CMAKE_BINARY_DIR}/screenshots/${layer}")
  target_link_libraries(test_${layer} PRIVATE ostrel_test_support ${T_DEPS} Qt6::Widgets Qt6::Test
                        GTest::gtest GTest::gmock)
  set_target_properties(test_${layer} PROPERTIES AUTOMOC ON)
  ostrel_test_program(test_${layer})
  ostrel_test_suites(test_${layer} PREFIX "${layer}." LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

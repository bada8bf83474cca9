# One static library per layer: every .cpp of the layer's folder belongs to it,
# so a new class pair needs no CMake edit.
#
# RENDER_PATH: the layer runs in the render cycle, so the build the application ships
# (RelWithDebInfo) compiles it at -O3, the optimisation the benchmarks (Release) measure.
# Sanitizer builds keep their own level.
# Unity builds (OSTREL_UNITY): a target's sources are compiled in batches of N files, each batch
# one translation unit, so the standard library, GoogleTest and the project's headers are parsed
# once a batch instead of once a file. The files are globbed in sorted order, so a batch holds
# neighbours from one folder. Names at file scope (anonymous namespaces included) must therefore
# be unique within a target; a file that cannot share a translation unit is marked
# SKIP_UNITY_BUILD_INCLUSION next to its reason. The non-unity build stays the reference: it is
# what catches a header that compiles only after another one.
function(ostrel_unity target batch)
  if(OSTREL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${batch})
    # g++ warns when a type of an anonymous namespace from an included file is the base of one
    # outside it (a header's fault); in a batch every test file is "included", and its fixture
    # in an anonymous namespace is the base of its TEST_F classes. The non-unity build keeps
    # the warning where it means something.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

function(ostrel_layer name)
  cmake_parse_arguments(L "RENDER_PATH" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(ostrel_${name} STATIC ${srcs})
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

# Tests of one layer: tests/<layer>/**/*.cpp (the folders mirror src/<layer>) form one
# program, tests/<layer>/concurrency/*.cpp another, tests/<layer>/jack/**/*.cpp a third. The ThreadSanitizer build sets OSTREL_CONCURRENCY_TESTS_ONLY and builds only the
# latter.
# Every test is named "<layer>.<Suite>.<Test>" so `ctest -R '^base\.'` runs one layer.
# Test programs compile at -Og with line tables only: their own code is checks and fixtures, so
# full optimisation and debug information would double their compile time for nothing; the
# libraries under test keep the build's own flags.
function(ostrel_test_program target)
  target_compile_options(${target} PRIVATE -Og -g1)
  ostrel_unity(${target} ${OSTREL_UNITY_BATCH})
endfunction()

function(ostrel_layer_tests layer)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  include(GoogleTest)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/concurrency/|/jack/")
  file(GLOB csrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/concurrency/*.cpp)
  file(GLOB_RECURSE jsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/jack/*.cpp)
  if(srcs AND NOT OSTREL_CONCURRENCY_TESTS_ONLY)
    add_executable(test_${layer} ${srcs})
    target_link_libraries(test_${layer} PRIVATE ostrel_test_support ${T_DEPS} GTest::gtest_main GTest::gmock)
    ostrel_test_program(test_${layer})
    gtest_discover_tests(test_${layer} TEST_PREFIX "${layer}." DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${layer}")
  endif()
  if(csrcs)
    add_executable(test_${layer}_concurrency ${csrcs})
    target_link_libraries(test_${layer}_concurrency PRIVATE ostrel_test_support ${T_DEPS} GTest::gtest_main)
    ostrel_test_program(test_${layer}_concurrency)
    gtest_discover_tests(test_${layer}_concurrency TEST_PREFIX "${layer}." DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "concurrency")
  endif()
  # Tests against a real JACK server (each test process starts its own dummy-driver server):
  # in the normal build and under AddressSanitizer, never under ThreadSanitizer (libjack is
  # not instrumented).
  if(jsrcs AND NOT OSTREL_SANITIZE STREQUAL "thread")
    add_executable(test_${layer}_jack ${jsrcs})
    target_link_libraries(test_${layer}_jack PRIVATE ostrel_test_support ${T_DEPS} GTest::gtest_main)
    ostrel_test_program(test_${layer}_jack)
    gtest_discover_tests(test_${layer}_jack TEST_PREFIX "${layer}." DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "jack" RUN_SERIAL TRUE)
  endif()
endfunction()

# Build rules shared by every module, test, fuzz target and benchmark.

# Compile options of our own code. Floating-point contraction stays off and
# fast-math is never used: the game's arithmetic must round exactly as the old
# program's single-precision steps did.
add_library(kv3_options INTERFACE)
target_compile_options(kv3_options INTERFACE
  -ffp-contract=off -fno-fast-math
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wimplicit-fallthrough -Wvla>)
if(KV3_WERROR)
  target_compile_options(kv3_options INTERFACE -Werror)
endif()

if(KV3_SANITIZE)
  set(_kv3_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_kv3_san})
  add_link_options(${_kv3_san})
endif()

if(KV3_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KV3_FUZZ needs clang (use the 'fuzz' preset)")
  endif()
  set(_kv3_fz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_kv3_fz})
  add_link_options(-fsanitize=address,undefined)
endif()

# kv3_library(<name> SOURCES ... [PUBLIC deps...] [PRIVATE deps...])
# One static library for one module folder. Headers are included by their path
# from the repository root ("draxel/qutil/compat.h").
function(kv3_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE kv3_options ${A_PRIVATE})
endfunction()

# kv3_test(<name> SOURCES ... DEPS ...)
# A GoogleTest program beside its module; each test case becomes one CTest test
# so that ctest -j runs them in parallel.
function(kv3_test name)
  if(NOT KV3_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kv3_options kv3_testing ${A_DEPS} GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KV3_SEED_DIR=${PROJECT_BINARY_DIR}/seed-corpus")
endfunction()

# kv3_fuzz(<name> SOURCES ... DEPS ...)
# A libFuzzer target; scripts/fuzz.sh runs it for a bounded time over the seed
# corpus that the unit tests wrote into <build>/seed-corpus/<name>.
function(kv3_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kv3_options ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# kv3_bench(<name> SOURCES ... DEPS ...)
function(kv3_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kv3_options ${A_DEPS} benchmark::benchmark)
endfunction()

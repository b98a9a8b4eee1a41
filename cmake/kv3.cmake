# Build rules shared by every module, test, fuzz target and benchmark.

# Compile options of our own code. Floating-point contraction stays off and
# fast-math is never used: the game's arithmetic must round exactly as the old
# program's single-precision steps did.
add_library(kv3_options INTERFACE)
target_compile_options(kv3_options INTERFACE
  -ffp-contract=off -fno-fast-math
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wimplicit-fallthrough -Wvla>)
# GCC 12's optimiser (-O2 and above) reports a copy that "may overlap up to
# 9223372036854775813 bytes" inside libstdc++'s own string replace, which every
# `"text" + std::string(...)` and string insert inlines (GCC bug 105651, mended in GCC 13):
# the optimised build drew some 180 such lines from correct code and none from a real
# overlap. The warning stays on for other compilers and the unoptimised builds, and
# AddressSanitizer in the sanitizer build catches a real overlapping copy.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kv3_options INTERFACE
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-Wno-restrict>)
endif()
if(KV3_WERROR)
  target_compile_options(kv3_options INTERFACE -Werror)
endif()
if(WIN32)
  # MinGW's time.h declares localtime_r and gmtime_r only when asked.
  target_compile_definitions(kv3_options INTERFACE _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
endif()

if(KV3_LINKER)
  add_link_options(-fuse-ld=${KV3_LINKER})
endif()

# A build with tests links some hundreds of programs, each carrying most of the
# engine's libraries: a program keeps only the functions and data it reaches, and
# its debug information is stored compressed, so that a whole sanitizer build fits
# on a small disk. The fuzz targets keep every function their coverage counts.
if(NOT KV3_FUZZ)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(LINKER:--gc-sections)
endif()
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$" AND NOT WIN32)
  add_link_options(LINKER:--compress-debug-sections=zlib)
endif()
# The sanitizer builds are never shipped: their test programs are linked at a fixed
# address, which spares each one some tens of megabytes of load-time relocations.
if(KV3_SANITIZE OR KV3_TSAN)
  add_link_options(-no-pie)
endif()

if(KV3_SANITIZE)
  set(_kv3_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_kv3_san})
  add_link_options(${_kv3_san})
endif()

if(KV3_TSAN)
  set(_kv3_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_kv3_tsan})
  add_link_options(${_kv3_tsan})
endif()

if(KV3_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KV3_FUZZ needs clang (use the 'fuzz' preset)")
  endif()
  set(_kv3_fz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_kv3_fz})
  add_link_options(-fsanitize=address,undefined)
endif()

# kv3_windows_program(<target>...): on Windows, the programs carry the
# manifest that makes UTF-8 their process's code page (cmake/windows/program.manifest).
function(kv3_windows_program)
  if(NOT WIN32)
    return()
  endif()
  set(manifest ${PROJECT_SOURCE_DIR}/cmake/windows/program.manifest)
  set(rc ${PROJECT_BINARY_DIR}/generated/windows/program_manifest.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
  foreach(target ${ARGN})
    target_sources(${target} PRIVATE ${rc})
  endforeach()
endfunction()

# kv3_install_program(<target>): the program goes to the top of the install
# folder and finds the libraries it brings along beside itself ($ORIGIN). CMake's
# own rewrite of the search path at install would pad the build tree's path with
# an empty entry, which the loader takes for the current folder: a program run
# from the build tree would load a library of a system's name from whatever
# folder it was started in. So the build tree's path is the dependency prefix
# alone, and the install sets $ORIGIN in its place.
function(kv3_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION .)
  if(WIN32)
    return()
  endif()
  # The install writes $ORIGIN into the room the build tree's path leaves.
  set(path "${KV3_DEPS_PREFIX}/lib")
  string(LENGTH "${path}" length)
  while(length LESS 7)
    string(APPEND path "/.")
    string(LENGTH "${path}" length)
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${path}")
  install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${target}>\"
                    NEW_RPATH \"\\\$ORIGIN\")")
endfunction()

# kv3_link_on_first_use(<target> <library file>...): <target> loads each of
# these shared libraries the first time it calls into one of its functions,
# not at its start (platform/os/first_use_library.h): the build writes an
# entry of the program's own for each of the library's functions
# (cmake/first_use_stubs.cmake), and the program is linked with only the
# libraries it still calls directly among those it needs. Linux on x86-64;
# elsewhere the libraries stay linked as usual.
if(NOT WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(KV3_FIRST_USE_LINKING ON)
else()
  set(KV3_FIRST_USE_LINKING OFF)
endif()
function(kv3_link_on_first_use target)
  if(NOT KV3_FIRST_USE_LINKING)
    return()
  endif()
  set(index 0)
  foreach(library ${ARGN})
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_first_use_${index}.cpp")
    add_custom_command(OUTPUT "${out}"
                       COMMAND ${CMAKE_COMMAND} "-DNM=${CMAKE_NM}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DLIBRARY=${library}"
                               "-DID=${target}_${index}" "-DOUT=${out}" -P ${PROJECT_SOURCE_DIR}/cmake/first_use_stubs.cmake
                       DEPENDS "${library}" ${PROJECT_SOURCE_DIR}/cmake/first_use_stubs.cmake
                       COMMENT "The first-use entries of ${target} into ${library}" VERBATIM)
    target_sources(${target} PRIVATE "${out}")
    math(EXPR index "${index} + 1")
  endforeach()
  # The entries' resolver is platform_os's.
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  target_link_libraries(${target} PRIVATE platform_os)
endfunction()

# kv3_own_runtime(<target>)
# The C++ runtime goes into the program itself, as on Windows: a short run then
# maps and binds no runtime library (binding the program's thousands of
# references into it cost more than the rest of a version query). A library
# loaded later that is written in C++ brings the system's runtime along for
# itself; none shares a C++ object with the program. The sanitizer builds keep
# the shared one their own runtimes are made for.
function(kv3_own_runtime target)
  if(NOT WIN32 AND NOT KV3_SANITIZE AND NOT KV3_TSAN AND NOT KV3_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# kv3_library(<name> SOURCES ... [PUBLIC deps...] [PRIVATE deps...])
# One static library for one module folder. Headers are included by their path
# from the repository root ("draxel/qutil/compat.h").
function(kv3_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE kv3_options ${A_PRIVATE})
  if(KV3_PCH)
    target_precompile_headers(${name} REUSE_FROM kv3_pch_code)
  endif()
endfunction()

# kv3_test(<name> [SDL] [POINTER] [SERIAL] [DOORS] [PREFIX <text>] SOURCES ... DEPS ...)
# A GoogleTest program beside its module; each test case becomes one CTest test
# so that ctest -j runs them in parallel. SDL marks programs that open SDL's
# video, GPU or audio: they get testing/sdl_test_env.cpp (the dummy sound
# driver) and sdlfe/kv3/system_leaks.cpp (the leak checker's view of the
# system libraries, which kv3 itself carries too). POINTER marks programs
# that move or grab the display's one pointer, or fill its screen with a
# full-screen window: they never run at the same time
# as each other, and where the test run gives them a display of their own
# (KV3_POINTER_DISPLAY) they use it, so that no other test's window can take the
# focus from them in the middle of a check. DOORS marks programs whose tests
# need the test doors (KV3_TEST_DOORS): they are built only where the doors are
# compiled in. SERIAL marks programs whose tests run with no other test beside
# them (real clicks on a real window, which a busy machine can make the window
# miss). PREFIX is put before
# each CTest name, so that a module's tests can be picked together with -R.
# LABELS puts CTest labels on every test of the program ("slow" for the few
# that wait out a real time limit, so that a quick run can leave them out).
# POINTER_TESTS is a gtest filter (names joined by ':', '*' allowed) of the
# tests of a program that is not POINTER as a whole but whose few matching
# tests move the pointer: those get the same lock as POINTER programs.
# ENV_MOD is one CTest environment change for every test of the program
# (ENVIRONMENT_MODIFICATION's form, such as
# "ASAN_OPTIONS=string_append::detect_leaks=0"): it is applied after the test
# preset's own environment, so it can override what the preset sets.
# WINDOWS marks a program of a Windows side's own tests (a tests/windows/
# folder): only the Windows build builds it, also in the game's and the front
# end's folders, whose other tests it leaves to the Linux builds.
function(kv3_test name)
  if(NOT KV3_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "SDL;POINTER;SERIAL;DOORS;WINDOWS" "PREFIX;LABELS;ENV_MOD;POINTER_TESTS" "SOURCES;DEPS" ${ARGN})
  if(A_DOORS AND NOT KV3_TEST_DOORS)
    return()
  endif()
  if(A_WINDOWS AND NOT WIN32)
    return()
  endif()
  # The Windows build tests the system's side (the platform layer, the kit, the
  # upgrades); the engine's modules hold no code of the system's and are tested
  # by the Linux builds, but for the few named in cmake/windows_tests.cmake.
  if(WIN32 AND CMAKE_CURRENT_SOURCE_DIR MATCHES "/draxel/" AND NOT name IN_LIST KV3_WINDOWS_ENGINE_TESTS)
    return()
  endif()
  # The game, its front end, its tools and their test helpers reach the system
  # through the platform layer and are tested by the Linux builds; the Windows
  # build runs the programs themselves (sdlfe/kv3/CMakeLists.txt).
  file(RELATIVE_PATH _kv3_dir "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(WIN32 AND NOT A_WINDOWS AND (name IN_LIST KV3_WINDOWS_LEFT_OUT OR _kv3_dir MATCHES "^(korv3|sdlfe|tools|testing)(/|$)"))
    # Kept as a target for the rules that name it, never built (cmake/windows_tests.cmake).
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
    target_link_libraries(${name} PRIVATE kv3_options kv3_testing ${A_DEPS} GTest::gtest_main)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  # The test programs' own code (the checks and their fixtures, not the code
  # under test) may build with other flags than the libraries: the sanitizer
  # builds compile it unoptimised, which halves their compile time and costs the
  # test run little, since the work a test waits for runs in the libraries.
  target_compile_options(${name} PRIVATE ${KV3_TEST_CODE_FLAGS})
  if(WIN32)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/testing/windows_shims.h)
    # The code under test runs in the programs' code page.
    kv3_windows_program(${name})
  endif()
  if(KV3_PCH)
    target_precompile_headers(${name} REUSE_FROM kv3_pch_test)
  endif()
  if(A_SDL)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/sdl_test_env.cpp
                                   ${PROJECT_SOURCE_DIR}/sdlfe/kv3/system_leaks.cpp)
    target_link_libraries(${name} PRIVATE ${KV3_SDL_TEST_LIBS})
    target_link_options(${name} PRIVATE LINKER:--no-as-needed)
  endif()
  target_link_libraries(${name} PRIVATE kv3_options kv3_testing ${A_DEPS} GTest::gtest_main)
  set(lock)
  if(A_POINTER)
    set(lock RESOURCE_LOCK display_pointer)
    target_compile_definitions(${name} PRIVATE KV3_POINTER_TEST=1)
  endif()
  if(A_SERIAL)
    list(APPEND lock RUN_SERIAL TRUE)
  endif()
  if(A_LABELS)
    list(APPEND lock LABELS ${A_LABELS})
  endif()
  if(A_ENV_MOD)
    list(APPEND lock ENVIRONMENT_MODIFICATION "${A_ENV_MOD}")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Each program's cases run in one go under the emulator (Wine), which takes
    # half a second to start a program: one start per case would multiply the run.
    set(args)
    if(KV3_WINDOWS_NOT_YET_${name})
      list(JOIN KV3_WINDOWS_NOT_YET_${name} ":" cases)
      set(args "--gtest_filter=-${cases}")
    endif()
    add_test(NAME ${A_PREFIX}${name} COMMAND ${name} ${args})
    set_tests_properties(${A_PREFIX}${name} PROPERTIES ENVIRONMENT "KV3_SEED_DIR=${PROJECT_BINARY_DIR}/seed-corpus" ${lock})
    return()
  endif()
  set(filter)
  if(A_POINTER_TESTS)
    set(filter TEST_FILTER "-${A_POINTER_TESTS}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${A_PREFIX}" TEST_FILTER "${A_POINTER_TESTS}"
      PROPERTIES ENVIRONMENT "KV3_SEED_DIR=${PROJECT_BINARY_DIR}/seed-corpus" ${lock}
      RESOURCE_LOCK display_pointer)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${A_PREFIX}" ${filter}
    PROPERTIES ENVIRONMENT "KV3_SEED_DIR=${PROJECT_BINARY_DIR}/seed-corpus" ${lock})
endfunction()

# kv3_game_test_helper(<target>...): programs and libraries that only the
# game's, the front end's or the tools' tests run. The Windows build, which
# leaves those tests to the Linux builds, keeps them for the rules that name
# them and never builds them.
function(kv3_game_test_helper)
  if(WIN32)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# kv3_fuzz(<name> SOURCES ... DEPS ...)
# A libFuzzer target; scripts/fuzz.sh runs it for a bounded time over the seed
# corpus that the unit tests wrote into <build>/seed-corpus/<name>.
function(kv3_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kv3_options ${A_DEPS})
  if(KV3_PCH)
    target_precompile_headers(${name} REUSE_FROM kv3_pch_code)
  endif()
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # The fuzz preset builds only what scripts/fuzz.sh runs (kv3_fuzz_targets).
  set_property(GLOBAL APPEND PROPERTY KV3_FUZZ_TARGETS ${name})
endfunction()

# kv3_bench(<name> [DISPLAY] SOURCES ... DEPS ...)
# A Google Benchmark program. Every one is built by the target kv3_benchmarks
# and listed in <build>/bench/benchmarks.txt (name, program, and "display" for
# those that need a display), which scripts/bench.sh runs.
function(kv3_bench name)
  cmake_parse_arguments(A "DISPLAY" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kv3_options ${A_DEPS} benchmark::benchmark)
  if(NOT TARGET kv3_benchmarks)
    add_custom_target(kv3_benchmarks)
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _kv3_write_bench_list)
  endif()
  add_dependencies(kv3_benchmarks ${name})
  set(needs "")
  if(A_DISPLAY)
    set(needs " display")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY KV3_BENCH_LIST "${name} $<TARGET_FILE:${name}>${needs}\n")
endfunction()

function(_kv3_write_bench_list)
  get_property(list GLOBAL PROPERTY KV3_BENCH_LIST)
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/bench/benchmarks.txt" CONTENT "${list}")
endfunction()

# kv3_spirv(<target> SHADERS <file:entry> ...)
# Compiles GLSL shaders to SPIR-V at build time with glslang and embeds the
# words in generated headers: <build>/generated/<folder of the target>/shaders/
# <entry>_spirv.h holding `const uint32_t kv3_<entry>_spirv[]`. Each program's
# entry point is named after it, as the drivers that take other formats expect.
function(kv3_spirv target)
  cmake_parse_arguments(A "" "" "SHADERS;DEPENDS" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(out_dir "${PROJECT_BINARY_DIR}/generated/${rel}/shaders")
  set(outputs)
  foreach(item IN LISTS A_SHADERS)
    string(REPLACE ":" ";" parts "${item}")
    list(GET parts 0 file)
    list(GET parts 1 entry)
    set(out "${out_dir}/${entry}_spirv.h")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
      COMMAND ${KV3_GLSLANG} -V --target-env vulkan1.0 -e ${entry} --source-entrypoint main
              --vn kv3_${entry}_spirv -o "${out}" "${CMAKE_CURRENT_SOURCE_DIR}/${file}"
      DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${file}" ${A_DEPENDS}
      COMMENT "SPIR-V ${entry}"
      VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE "${PROJECT_BINARY_DIR}/generated")
endfunction()

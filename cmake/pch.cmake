# Precompiled headers (KV3_PCH, set by the ci and fuzz presets): the
# standard headers that most of our files include are parsed once per build
# instead of once per file, which is most of a small file's compile time. The
# test programs' own code compiles with other flags (KV3_TEST_CODE_FLAGS), so it
# shares a second header with GoogleTest's added. The dev and release builds
# leave them off, so that a file that forgets one of its own includes still
# fails there; so does the thread-sanitizer build, where GCC 12 warns falsely
# (-Warray-bounds) inside the precompiled string code.
if(NOT KV3_PCH)
  return()
endif()

set(KV3_PCH_HEADERS
  <algorithm> <array> <atomic> <bit> <cerrno> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <limits> <map> <memory>
  <mutex> <optional> <set> <span> <string> <string_view> <system_error> <thread> <utility>
  <vector>)

# Each host is an empty library whose only work is its header; the libraries and
# programs reuse its compiled form, which needs their flags to match the host's
# (the compiler refuses a stale or foreign one, and -Werror makes that an error).
file(WRITE ${PROJECT_BINARY_DIR}/kv3_pch/empty.cpp "")
add_library(kv3_pch_code STATIC ${PROJECT_BINARY_DIR}/kv3_pch/empty.cpp)
target_link_libraries(kv3_pch_code PRIVATE kv3_options)
target_precompile_headers(kv3_pch_code PRIVATE ${KV3_PCH_HEADERS})

if(KV3_TESTS)
  add_library(kv3_pch_test STATIC ${PROJECT_BINARY_DIR}/kv3_pch/empty.cpp)
  target_compile_options(kv3_pch_test PRIVATE ${KV3_TEST_CODE_FLAGS})
  target_link_libraries(kv3_pch_test PRIVATE kv3_options GTest::gtest)
  target_precompile_headers(kv3_pch_test PRIVATE ${KV3_PCH_HEADERS} <gtest/gtest.h>)
endif()

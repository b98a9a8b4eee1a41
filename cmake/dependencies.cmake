# Third-party libraries, all from Debian's packages or from the prefix that
# scripts/setup.sh builds. Targets that use one link the imported target.

find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

if(KV3_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KV3_BENCH)
  find_package(benchmark REQUIRED)
endif()

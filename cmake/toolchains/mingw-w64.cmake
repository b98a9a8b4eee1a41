# Cross-builds the Windows programs with Debian's MinGW-w64 compilers (the
# posix thread model: the code uses std::thread and std::mutex, which the win32
# model lacks), against the Windows libraries scripts/setup.sh builds into
# $KV3_WINDOWS_DEPS_PREFIX. Every program is linked statically, so that it runs
# under Wine, or on Windows, with no DLL beside it; Wine runs the test programs
# (CMAKE_CROSSCOMPILING_EMULATOR, scripts/wine_run.sh) in a prefix of the build's own.
# The 32-bit codec helper's build sets KV3_MINGW_ARCH to i686 first
# (mingw-w64-i686.cmake), with its own libraries' prefix.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT KV3_MINGW_ARCH)
  set(KV3_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${KV3_MINGW_ARCH})
set(_kv3_triple ${KV3_MINGW_ARCH}-w64-mingw32)
if(KV3_MINGW_ARCH STREQUAL "i686")
  set(_kv3_prefix_env KV3_WINDOWS32_DEPS_PREFIX)
  set(_kv3_prefix_dir deps-windows-i686)
else()
  set(_kv3_prefix_env KV3_WINDOWS_DEPS_PREFIX)
  set(_kv3_prefix_dir deps-windows)
endif()
set(CMAKE_C_COMPILER ${_kv3_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kv3_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_kv3_triple}-windres)

if(NOT KV3_WINDOWS_DEPS_PREFIX)
  if(DEFINED ENV{${_kv3_prefix_env}})
    set(KV3_WINDOWS_DEPS_PREFIX "$ENV{${_kv3_prefix_env}}")
  else()
    include(${CMAKE_CURRENT_LIST_DIR}/../kv3_cache.cmake)
    set(KV3_WINDOWS_DEPS_PREFIX "${KV3_CACHE_DIR}/${_kv3_prefix_dir}")
  endif()
endif()
set(KV3_WINDOWS_DEPS_PREFIX "${KV3_WINDOWS_DEPS_PREFIX}" CACHE PATH "Prefix of the Windows libraries built by scripts/setup.sh")

# Headers and libraries come from the Windows prefix and Debian's mingw tree
# (zlib), never from the build machine's own; programs (pkg-config, glslang)
# are the build machine's.
set(CMAKE_FIND_ROOT_PATH "${KV3_WINDOWS_DEPS_PREFIX}" /usr/${_kv3_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The static zlib, not the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
set(ENV{PKG_CONFIG_LIBDIR} "${KV3_WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine_run.sh;${CMAKE_BINARY_DIR}/wine-prefix")

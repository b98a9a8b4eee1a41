# The 32-bit codec helper (tools/kv3indeo), which loads the old game's 32-bit
# codec library: the same cross-build as mingw-w64.cmake with Debian's i686
# compilers, against the libraries scripts/setup.sh builds for it into
# $KV3_WINDOWS32_DEPS_PREFIX.
set(KV3_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

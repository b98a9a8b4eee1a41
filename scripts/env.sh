# Sourced by the other scripts: where the cached dependency prefix and the
# compiler cache live. The folder is outside the repo, so a fresh clone on the
# same machine reuses them, and outside HOME, so a fresh HOME (another login, a
# container's, a test's) finds what scripts/setup.sh left; KV3_CACHE moves it.
KV3_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export KV3_CACHE=${KV3_CACHE:-/var/cache/kv3}
export KV3_DEPS_PREFIX=${KV3_DEPS_PREFIX:-$KV3_CACHE/deps}
# The Windows build's libraries (cross-built by scripts/setup.sh).
export KV3_WINDOWS_DEPS_PREFIX=${KV3_WINDOWS_DEPS_PREFIX:-$KV3_CACHE/deps-windows}
# Those of its 32-bit codec helper.
export KV3_WINDOWS32_DEPS_PREFIX=${KV3_WINDOWS32_DEPS_PREFIX:-$KV3_CACHE/deps-windows-i686}
export CCACHE_DIR=${CCACHE_DIR:-$KV3_CACHE/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Objects are shared between clones in different folders.
export CCACHE_BASEDIR=$KV3_ROOT
export CCACHE_NOHASHDIR=1
# The sanitizer and fuzz builds precompile their common headers: the cache keeps
# the compiled header itself, so that a fresh clone gets the same bytes back and
# the files that use it hit the cache too.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
export PKG_CONFIG_PATH=$KV3_DEPS_PREFIX/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
KV3_JOBS=${KV3_JOBS:-$(nproc)}

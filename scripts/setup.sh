#!/usr/bin/env bash
# Installs everything kv3 needs on a fresh Debian 12 machine. Safe to run again:
# a second run checks what is there and finishes in seconds.
#
#  1. Debian 12 packages (apt-get install, only the missing ones).
#  2. What Debian 12 lacks, built from Debian's own source packages of a newer
#     suite into a cached prefix outside the repo and outside HOME
#     ($KV3_DEPS_PREFIX, in $KV3_CACHE: /var/cache/kv3 unless set):
#       SDL3 and SDL3_ttf from Debian 13, Dear ImGui from the unstable suite.
#     The sources come through `apt-get source` with a private apt state folder
#     and a private source list, so the system's apt sources stay unchanged; the
#     mirror is the one the machine's own apt configuration names, and apt checks
#     every download against the suite's signed release file.
#  3. The Windows build's libraries, cross-built with MinGW-w64 from Debian 12's
#     source packages the same way, into $KV3_WINDOWS_DEPS_PREFIX.
#  4. Its 32-bit codec helper's library, the same way, into $KV3_WINDOWS32_DEPS_PREFIX.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

say() { printf 'setup: %s\n' "$*"; }
die() { printf 'setup: %s\n' "$*" >&2; exit 1; }

SUDO=
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "run as root or install sudo"
    SUDO=sudo
fi

# ---------------------------------------------------------------------------
# 1. Debian 12 packages
PACKAGES=(
    # build tools
    build-essential cmake ninja-build pkg-config ccache git dpkg-dev ca-certificates
    clang libclang-rt-14-dev            # libFuzzer targets
    lld                                 # the sanitizer builds link with it (many test programs)
    glslang-tools spirv-tools           # shaders compiled to SPIR-V at build time
    g++-mingw-w64-x86-64                # the Windows build (cmake/toolchains/mingw-w64.cmake)
    g++-mingw-w64-i686                  # its 32-bit codec helper (cmake/toolchains/mingw-w64-i686.cmake)
    libz-mingw-w64-dev                  # zlib for the Windows build
    wine wine64                         # run the Windows build's tests (scripts/wine_run.sh)
    wine32:i386                         # and its 32-bit helper, beside the 64-bit programs
    nasm                                # FFmpeg's assembly, for the Windows build's FFmpeg
    autoconf automake libtool           # libsodium's source package ships no configure script
    # libraries the program links
    libarchive-dev zlib1g-dev liblzma-dev libbz2-dev
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
    libenet-dev libminiupnpc-dev libfreetype-dev libharfbuzz-dev
    libsodium-dev libsndfile1-dev libstb-dev
    curl                                # the kit downloads through the system's curl
    libgtest-dev libgmock-dev libbenchmark-dev
    # what SDL3 needs to build (X11 video, ALSA and PulseAudio sound, Vulkan GPU)
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
    libxss-dev libxtst-dev libxkbcommon-dev libxinerama-dev
    libdrm-dev libgbm-dev libegl-dev libgl-dev libgles-dev libvulkan-dev
    libasound2-dev libpulse-dev libudev-dev libdbus-1-dev libusb-1.0-0-dev
    mesa-vulkan-drivers
    # tools the tests use to make fixtures and to present windows without a display
    xvfb xauth zip unzip xorriso p7zip-full tar gzip xz-utils bzip2 python3
    xdotool                             # the window tests click the real launcher and lab with it
    # fonts the text tests draw with (never the old game's); sox makes the music tests' tracks
    fonts-liberation fonts-dejavu-core sox libsox-fmt-all
    fonts-dejavu-extra                  # the setup menu's built-in fonts, embedded at build time
    ffmpeg                              # makes the movie converter's tests' tiny movies
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${#missing[@]} Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Wine's 32-bit side comes from Debian's i386 packages.
    if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---------------------------------------------------------------------------
# The cache folder, made once and owned by the user who builds. A machine set up
# before kept it in HOME (~/.cache/kv3): the new place links to it there rather
# than moving gigabytes from under builds that may be running.
if [ ! -d "$KV3_CACHE" ]; then
    [ -L "$KV3_CACHE" ] && { $SUDO rm -f "$KV3_CACHE" || die "cannot remove the dangling link $KV3_CACHE"; }
    former=${XDG_CACHE_HOME:-$HOME/.cache}/kv3
    if [ -d "$former" ] && [ ! -L "$former" ]; then
        say "linking $KV3_CACHE to the cache an earlier set-up left in $former"
        ln -s "$former" "$KV3_CACHE" 2>/dev/null || $SUDO ln -s "$former" "$KV3_CACHE" ||
            die "cannot make the link $KV3_CACHE"
    else
        mkdir -p "$KV3_CACHE" 2>/dev/null ||
            { $SUDO mkdir -p "$KV3_CACHE" && $SUDO chown "$(id -u):$(id -g)" "$KV3_CACHE"; } ||
            die "cannot make the cache folder $KV3_CACHE (set KV3_CACHE to a folder you can write)"
    fi
    unset former
fi

# ---------------------------------------------------------------------------
# 2. Dependencies built from source packages of a newer suite.
#    name | source package | pinned version | suite | recipe
SOURCE_DEPS=(
    "sdl3|libsdl3|3.2.10+ds-1|trixie|build_sdl3"
    "sdl3-ttf|libsdl3-ttf|3.2.2+ds-1|trixie|build_sdl3_ttf"
    "imgui|imgui|1.92.2b+ds-1|sid|build_imgui"
)

APT_DIR=$KV3_CACHE/apt
SRC_DIR=$KV3_CACHE/src
# A change to this script's recipes rebuilds the dependencies.
RECIPE_HASH=$( { sed -n '/^# --- recipes/,/^# --- end of recipes/p' "${BASH_SOURCE[0]}"
                 cat "$KV3_ROOT"/scripts/deps/*/CMakeLists.txt; } | sha256sum | cut -c1-12)

# The Debian mirror the machine already uses (first deb822 URIs or sources.list
# line of the main archive, not the security one).
machine_mirror() {
    local f uri
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        uri=$(awk 'tolower($1)=="uris:" {for (i=2;i<=NF;i++) print $i}' "$f" | grep -v -- '-security' | grep '/debian/\?$' | head -n1 || true)
        [ -n "$uri" ] && { echo "${uri%/}"; return; }
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        uri=$(awk '$1=="deb" || $1=="deb-src" {for (i=2;i<=NF;i++) if ($i ~ /^[a-z+]+:\/\//) {print $i; break}}' "$f" \
              | grep -v -- '-security' | grep '/debian/\?$' | head -n1 || true)
        [ -n "$uri" ] && { echo "${uri%/}"; return; }
    done
    return 1
}

APT_OPTS=()
apt_ready=0
apt_private() {
    [ $apt_ready = 1 ] && return
    local mirror
    mirror=$(machine_mirror) || die "no Debian mirror found in the machine's apt sources"
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/etc"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
        echo "deb-src [signed-by=$keyring] $mirror bookworm main"
        echo "deb-src [signed-by=$keyring] $mirror trixie main"
        echo "deb-src [signed-by=$keyring] $mirror sid main"
    } > "$APT_DIR/etc/sources.list"
    APT_OPTS=(-o "Dir::State=$APT_DIR" -o "Dir::State::Lists=$APT_DIR/lists"
              -o "Dir::Cache=$APT_DIR/cache" -o "Dir::Etc::SourceList=$APT_DIR/etc/sources.list"
              -o "Dir::Etc::SourceParts=/dev/null" -o "Dir::State::status=/var/lib/dpkg/status"
              -o "APT::Sandbox::User=root")
    say "reading the source indexes of bookworm, trixie and sid from $mirror"
    apt-get "${APT_OPTS[@]}" update -qq
    apt_ready=1
}

# Picks the pinned version, or the newest one left in the suite (said in one line).
pick_version() {
    local pkg=$1 pin=$2 suite=$3 versions
    versions=$(apt-cache "${APT_OPTS[@]}" showsrc "$pkg" 2>/dev/null | awk '/^Version:/ {print $2}')
    if grep -qxF "$pin" <<<"$versions"; then echo "$pin"; return; fi
    local newest
    newest=$(apt-cache "${APT_OPTS[@]}" madison "$pkg" 2>/dev/null | awk -F'|' -v s="$suite" '$3 ~ s"/main Sources" {gsub(/ /,"",$2); print $2}' | head -n1)
    [ -n "$newest" ] || die "$pkg is not in $suite"
    say "$pkg $pin has left $suite; using $newest, the newest there" >&2
    echo "$newest"
}

fetch_source() {
    # The exact version names one source package, whichever suite holds it (apt's
    # -t refuses a suite that has become oldstable). A version's epoch ("7:")
    # stays out of the folder's name: make cannot build under a path with a colon.
    local pkg=$1 version=$2 suite=$3 dir=$SRC_DIR/$pkg-${2//:/_}
    if [ ! -f "$dir/.unpacked" ]; then
        rm -rf "$dir"; mkdir -p "$dir"
        say "fetching $pkg $version ($suite)" >&2
        (cd "$dir" && apt-get "${APT_OPTS[@]}" source -qq "$pkg=$version" >/dev/null) ||
            { rm -rf "$dir"; die "could not fetch the source of $pkg $version"; }
        touch "$dir/.unpacked"
    fi
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# --- recipes (a change here rebuilds the dependencies)
# X11 is this build's one video system, so SDL links its libraries rather than
# loading them as its video starts: the game loads its GPU driver meanwhile,
# and SDL's lookups of the X11 functions would wait on that load.
build_sdl3() {
    local src=$1 b=$1/_build
    cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$KV3_DEPS_PREFIX" \
        -DCMAKE_INSTALL_LIBDIR=lib -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
        -DSDL_X11=ON -DSDL_X11_SHARED=OFF -DSDL_WAYLAND=OFF -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF -DSDL_SNDIO=OFF -DSDL_IBUS=OFF \
        -DSDL_ALSA=ON -DSDL_PULSEAUDIO=ON -DSDL_VULKAN=ON -DSDL_GPU=ON >/dev/null
    cmake --build "$b" -j "$KV3_JOBS" >/dev/null
    cmake --install "$b" >/dev/null
}

build_sdl3_ttf() {
    local src=$1 b=$1/_build
    cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$KV3_DEPS_PREFIX" \
        -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$KV3_DEPS_PREFIX" -DBUILD_SHARED_LIBS=ON \
        -DSDLTTF_VENDORED=OFF -DSDLTTF_HARFBUZZ=ON -DSDLTTF_PLUTOSVG=OFF -DSDLTTF_SAMPLES=OFF \
        -DSDLTTF_TESTS=OFF >/dev/null
    cmake --build "$b" -j "$KV3_JOBS" >/dev/null
    cmake --install "$b" >/dev/null
}

# Dear ImGui ships no build of its own: compile the core and the SDL3 and SDL GPU
# backends into one static library with the small CMake file kept beside this script.
build_imgui() {
    local src=$1 b=$1/_build
    cmake -S "$KV3_ROOT/scripts/deps/imgui" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DIMGUI_SOURCE_DIR="$src" -DCMAKE_INSTALL_PREFIX="$KV3_DEPS_PREFIX" \
        -DCMAKE_PREFIX_PATH="$KV3_DEPS_PREFIX" >/dev/null
    cmake --build "$b" -j "$KV3_JOBS" >/dev/null
    cmake --install "$b" >/dev/null
}
# --- end of recipes

# build_rows <prefix> <recipe hash> <row>...: builds each row's dependency into
# the prefix unless its stamp (version and recipe hash) is there. A hash of
# "chain" is each row's own: of its recipe (recipe_hash) and of the row before,
# so that a changed recipe rebuilds its library and those after it, which may
# link it, and leaves the ones before alone. The build tree goes once the
# library is installed; the source stays for a rebuild.
build_rows() {
    local prefix=$1 hash_arg=$2 hash=$2 row name pkg pin suite recipe stamp version src
    shift 2
    mkdir -p "$prefix/.stamps"
    for row in "$@"; do
        IFS='|' read -r name pkg pin suite recipe <<<"$row"
        [ "$hash_arg" = chain ] &&
            hash=$(printf '%s %s\n' "$hash" "$(recipe_hash "$recipe")" | sha256sum | cut -c1-12)
        stamp=$prefix/.stamps/$name-${pin//:/_}-$hash
        [ -f "$stamp" ] && continue
        apt_private
        version=$(pick_version "$pkg" "$pin" "$suite")
        stamp=$prefix/.stamps/$name-${version//:/_}-$hash
        [ -f "$stamp" ] && continue
        src=$(fetch_source "$pkg" "$version" "$suite")
        say "building $name $version into $prefix"
        rm -rf "$src/_build"
        local started=$SECONDS
        "$recipe" "$src"
        rm -rf "$src/_build"
        say "built $name in $((SECONDS - started)) s"
        rm -f "$prefix/.stamps/$name-"*
        touch "$prefix/.stamps/$name-${pin//:/_}-$hash" "$stamp"
    done
}
build_rows "$KV3_DEPS_PREFIX" "$RECIPE_HASH" "${SOURCE_DEPS[@]}"

# ---------------------------------------------------------------------------
# 3. The Windows build's libraries, cross-built with MinGW-w64 from Debian's
#    source packages (the versions the Linux build links: Debian 12's, and the
#    newer suites' where the Linux side builds those) into
#    $KV3_WINDOWS_DEPS_PREFIX, as static libraries, so that the Windows programs
#    run under Wine with no DLL beside them; only FFmpeg's libraries are DLLs,
#    which the game loads at its first movie as it loads the system's on Linux.
#    zlib is Debian's own mingw build (libz-mingw-w64-dev). Each library is
#    built with only the parts the programs use. No prebuilt Windows binary is
#    fetched. A library comes after those it links.
#    name | source package | pinned version | suite | recipe
WINDOWS_DEPS=(
    "googletest|googletest|1.12.1-0.2|bookworm|win_build_googletest"
    "bzip2|bzip2|1.0.8-5|bookworm|win_build_bzip2"
    "xz|xz-utils|5.4.1-1+deb12u1|bookworm|win_build_xz"
    "libsodium|libsodium|1.0.18-1+deb12u1|bookworm|win_build_sodium"
    "libarchive|libarchive|3.6.2-1+deb12u4|bookworm|win_build_libarchive"
    "freetype|freetype|2.12.1+dfsg-5+deb12u4|bookworm|win_build_freetype"
    "harfbuzz|harfbuzz|6.0.0+dfsg-3|bookworm|win_build_harfbuzz"
    "sdl3|libsdl3|3.2.10+ds-1|trixie|win_build_sdl3"
    "sdl3-ttf|libsdl3-ttf|3.2.2+ds-1|trixie|win_build_sdl3_ttf"
    "imgui|imgui|1.92.2b+ds-1|sid|win_build_imgui"
    "ffmpeg|ffmpeg|7:5.1.9-0+deb12u1|bookworm|win_build_ffmpeg"
    "libsndfile|libsndfile|1.2.0-1+deb12u1|bookworm|win_build_sndfile"
    # Debian 12's 1.3.17 has left the archive's pool; 1.3.18 speaks the same protocol.
    "enet|enet|1.3.18+ds-1|trixie|win_build_enet"
    "miniupnpc|miniupnpc|2.2.4-1|bookworm|win_build_miniupnpc"
    "curl|curl|7.88.1-10+deb12u15|bookworm|win_build_curl"
)
WIN_TOOLCHAIN=$KV3_ROOT/cmake/toolchains/mingw-w64.cmake
WIN_HOST=x86_64-w64-mingw32

# One row's recipe hash: its function, the helpers every recipe calls, the
# toolchain file and the small CMake files kept beside this script that it names.
recipe_hash() {
    local body step
    body=$(declare -f win_cmake "$1")
    # and the shared steps it calls (FFmpeg's two builds)
    for step in $(grep -o '[a-z0-9_]*_steps' <<<"$body" | sort -u); do body+=$'\n'$(declare -f "$step"); done
    { echo "$body"
      cat "$WIN_TOOLCHAIN"
      # the 32-bit toolchain is the 64-bit one's with another processor
      grep -q '/mingw-w64.cmake)' "$WIN_TOOLCHAIN" && cat "$KV3_ROOT/cmake/toolchains/mingw-w64.cmake"
      grep -o 'scripts/deps/[A-Za-z0-9_/-]*' <<<"$body" | sort -u |
          while read -r d; do cat "$KV3_ROOT/$d/CMakeLists.txt"; done; } | sha256sum | cut -c1-12
}

win_cmake() {  # <source> <build> [cmake options...]: configure, build and install one CMake project
    local src=$1 b=$2
    shift 2
    cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" \
        -DKV3_WINDOWS_DEPS_PREFIX="$KV3_WINDOWS_DEPS_PREFIX" -DCMAKE_INSTALL_PREFIX="$KV3_WINDOWS_DEPS_PREFIX" \
        -DCMAKE_PREFIX_PATH="$KV3_WINDOWS_DEPS_PREFIX" \
        -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build "$b" -j "$KV3_JOBS" >/dev/null
    cmake --install "$b" >/dev/null
}

win_build_googletest() {
    win_cmake "$1" "$1/_build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# bzip2 ships only a Makefile for the build machine: its library is compiled by
# the small CMake file kept beside this script.
win_build_bzip2() {
    win_cmake "$KV3_ROOT/scripts/deps/windows/bzip2" "$1/_build" -DBZIP2_SOURCE_DIR="$1"
}

win_build_xz() {
    win_cmake "$1" "$1/_build"
}

win_build_sodium() {
    local src=$1 b=$1/_build
    mkdir -p "$b"
    (cd "$src" && autoreconf -fi >/dev/null 2>&1)
    (cd "$b" && "$src/configure" -q --host=$WIN_HOST --prefix="$KV3_WINDOWS_DEPS_PREFIX" \
        --disable-shared --enable-static --disable-dependency-tracking >/dev/null &&
        make -s -j "$KV3_JOBS" >/dev/null && make -s install >/dev/null)
}

# The formats and filters the kit reads and writes (zip, 7z, tar, ISO 9660;
# gzip, bzip2, xz), hashes by Windows' own cryptography API, no programs.
win_build_libarchive() {
    win_cmake "$1" "$1/_build" \
        -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=OFF -DENABLE_LZ4=OFF \
        -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
        -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_ICONV=OFF -DENABLE_CNG=ON \
        -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF
}

# The fonts the game draws are TrueType files: no PNG glyphs, no bzip2 or
# brotli packed fonts; harfbuzz (built next, over this) shapes through
# SDL3_ttf. zlib is the shared one (without it the library carries a copy of
# its own, whose names clash with it in the programs).
win_build_freetype() {
    win_cmake "$1" "$1/_build" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

win_build_harfbuzz() {
    win_cmake "$1" "$1/_build" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF \
        -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_INTROSPECTION=OFF
}

# Windows' own video, sound and input; the GPU API and the 2D renderer through
# Vulkan, as on Linux. Debian's source leaves out the compiled Direct3D
# shaders, which only Windows' shader compilers make: no Direct3D drivers.
win_build_sdl3() {
    win_cmake "$1" "$1/_build" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
        -DSDL_TEST_LIBRARY=OFF -DSDL_VULKAN=ON -DSDL_GPU=ON \
        -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF
}

win_build_sdl3_ttf() {
    win_cmake "$1" "$1/_build" -DSDLTTF_VENDORED=OFF -DSDLTTF_HARFBUZZ=ON -DSDLTTF_PLUTOSVG=OFF \
        -DSDLTTF_SAMPLES=OFF -DSDLTTF_TESTS=OFF
}

# The same core and backends as the Linux build's, by the same CMake file.
win_build_imgui() {
    win_cmake "$KV3_ROOT/scripts/deps/imgui" "$1/_build" -DIMGUI_SOURCE_DIR="$1"
}

# FFmpeg's DLLs with only what the programs use: the old movies' decoders and
# containers (AVI and WAV; Indeo, the Windows codecs of the time, PCM and
# ADPCM sound), the MPEG-1 video the converter writes and the game decodes, PNG
# both ways (the frames written out, the MPNG frames the Indeo helper serves),
# the scaler, files only. Built by the win32-threads compiler (plain C, Windows'
# own threads) and linked to the static zlib, so the DLLs need nothing beside
# them but the system's.
win_build_ffmpeg() {
    ffmpeg_cross_steps "$1" "$KV3_WINDOWS_DEPS_PREFIX" x86_64 --extra-ldflags=-static-libgcc \
        --enable-shared --disable-static --disable-avdevice --disable-avfilter --disable-swresample \
        --disable-postproc \
        --enable-decoder=mpeg1video,indeo2,indeo3,indeo4,indeo5,cinepak,msvideo1,msrle,rawvideo,png \
        --enable-decoder=pcm_s16le,pcm_u8,adpcm_ima_wav,adpcm_ms,mp3 \
        --enable-encoder=mpeg1video,png --enable-demuxer=avi,wav,mpegvideo --enable-muxer=mpeg1video \
        --enable-parser=mpegvideo --enable-protocol=file
}

# FFmpeg's configure and build for one prefix and processor, with the options
# both builds share (no programs, nothing the configure finds by itself, the
# static zlib, Windows' own threads) and the build's own after them.
ffmpeg_cross_steps() {
    local src=$1 prefix=$2 arch=$3 b=$1/_build
    shift 3
    mkdir -p "$b/zlib"
    ln -sf "/usr/$WIN_HOST/lib/libz.a" "$b/zlib/libz.a"
    (cd "$b" && "$src/configure" --prefix="$prefix" --enable-cross-compile \
        --target-os=mingw32 --arch="$arch" --cross-prefix=$WIN_HOST- --cc=$WIN_HOST-gcc-win32 \
        --extra-ldflags="-L$b/zlib" --disable-programs --disable-doc --disable-debug \
        --disable-autodetect --disable-everything --disable-network --enable-w32threads --enable-zlib \
        "$@" >/dev/null &&
        make -s -j "$KV3_JOBS" >/dev/null && make -s install >/dev/null)
}

# Windows' PCM formats only: the compressed ones (Ogg Vorbis, FLAC, Opus, MPEG
# sound) would need four more libraries built for Windows.
win_build_sndfile() {
    win_cmake "$1" "$1/_build" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF \
        -DINSTALL_PKGCONFIG_MODULE=ON
}

win_build_enet() {
    win_cmake "$1" "$1/_build"
}

win_build_miniupnpc() {
    win_cmake "$1" "$1/_build" -DUPNPC_BUILD_STATIC=ON -DUPNPC_BUILD_SHARED=OFF -DUPNPC_BUILD_TESTS=OFF \
        -DUPNPC_BUILD_SAMPLE=OFF
}
# The tests' curl.exe: the kit downloads through the one Windows keeps in
# System32, and Wine brings none. Plain addresses and file ones are all the
# tests ask of it (a server on the machine's loopback): no TLS, no programs'
# libraries beside it.
win_build_curl() {
    win_cmake "$1" "$1/_build" -DBUILD_CURL_EXE=ON -DCURL_ENABLE_SSL=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_DISABLE_LDAP=ON -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_ZLIB=ON -DENABLE_UNICODE=ON \
        -DENABLE_MANUAL=OFF -DBUILD_TESTING=OFF
}
build_rows "$KV3_WINDOWS_DEPS_PREFIX" chain "${WINDOWS_DEPS[@]}"

# ---------------------------------------------------------------------------
# 4. The library of the 32-bit codec helper (kv3indeo, which loads the old
#    game's 32-bit codec): FFmpeg's decoders of the old movies and its scaler,
#    built the same way for i686 into $KV3_WINDOWS32_DEPS_PREFIX. Static: the
#    helper stands beside the 64-bit programs and their 64-bit FFmpeg DLLs of
#    the same names, so it must load none of them.
WINDOWS32_DEPS=(
    "ffmpeg|ffmpeg|7:5.1.9-0+deb12u1|bookworm|win32_build_ffmpeg"
)
WIN_TOOLCHAIN=$KV3_ROOT/cmake/toolchains/mingw-w64-i686.cmake
WIN_HOST=i686-w64-mingw32
win32_build_ffmpeg() {
    ffmpeg_cross_steps "$1" "$KV3_WINDOWS32_DEPS_PREFIX" x86_32 --enable-static --disable-shared \
        --disable-avformat --disable-avdevice --disable-avfilter --disable-swresample --disable-postproc \
        --enable-decoder=indeo3,indeo4,indeo5,png
}
build_rows "$KV3_WINDOWS32_DEPS_PREFIX" chain "${WINDOWS32_DEPS[@]}"

say "ready (dependencies in $KV3_DEPS_PREFIX, $KV3_WINDOWS_DEPS_PREFIX and $KV3_WINDOWS32_DEPS_PREFIX, compiler cache in $CCACHE_DIR)"

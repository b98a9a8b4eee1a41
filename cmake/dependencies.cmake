# Third-party libraries, all from Debian's packages or from the prefix that
# scripts/setup.sh builds. Targets that use one link the imported target.

find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
if(WIN32)
  # The Windows build links the static libraries scripts/setup.sh cross-builds
  # (their pkg-config files describe the DLL builds), under the targets' usual names.
  find_package(BZip2 REQUIRED)
  find_library(KV3_WIN_ARCHIVE NAMES archive_static REQUIRED)
  find_library(KV3_WIN_LZMA NAMES lzma REQUIRED)
  find_library(KV3_WIN_SODIUM NAMES sodium REQUIRED)
  find_path(KV3_WIN_INCLUDE archive.h REQUIRED)
  add_library(PkgConfig::LIBARCHIVE INTERFACE IMPORTED)
  target_include_directories(PkgConfig::LIBARCHIVE INTERFACE ${KV3_WIN_INCLUDE})
  target_compile_definitions(PkgConfig::LIBARCHIVE INTERFACE LIBARCHIVE_STATIC)
  target_link_libraries(PkgConfig::LIBARCHIVE INTERFACE ${KV3_WIN_ARCHIVE} BZip2::BZip2 ${KV3_WIN_LZMA} ZLIB::ZLIB bcrypt)
  add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
  target_include_directories(PkgConfig::SODIUM INTERFACE ${KV3_WIN_INCLUDE})
  target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)
  target_link_libraries(PkgConfig::SODIUM INTERFACE ${KV3_WIN_SODIUM})
else()
  pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
  # libsodium checks the Ed25519 signatures of what the kit fetches.
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
if(KV3_GAME)
  # libsndfile decodes the music tracks (ogg, flac, wav, mp3).
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  # ENet carries network play; miniupnpc maps the game port on the home router.
  pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
  pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
  # FFmpeg's libraries convert the old movies (kv3import) and decode the
  # imported MPEG-1 copies (the main program).
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)
endif()

if(KV3_TESTS OR KV3_BENCH)
  # libbz2 makes the bzip2 streams that the decoder's tests and benchmark read.
  find_package(BZip2 REQUIRED)
endif()
if(KV3_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KV3_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(NOT KV3_GAME)
  return()
endif()

# SDL3 (built by scripts/setup.sh) for the front end; glslang compiles the
# renderer's shaders to SPIR-V at build time.
find_package(SDL3 CONFIG REQUIRED)
find_package(SDL3_ttf CONFIG REQUIRED)
# Dear ImGui with its SDL3 and SDL GPU backends (one static library built by
# scripts/setup.sh) draws the in-game editor's windows.
find_package(imgui CONFIG REQUIRED)
find_program(KV3_GLSLANG NAMES glslangValidator glslang REQUIRED)

# The X libraries SDL loads at run time: test programs that open SDL link them
# so that they stay loaded and the leak checker can name what they keep.
if(KV3_TESTS AND NOT WIN32)
  find_package(X11 REQUIRED)
  set(KV3_SDL_TEST_LIBS X11::X11 X11::Xext X11::Xrandr X11::Xcursor X11::Xfixes X11::Xi X11::Xss
      X11::xkbcommon X11::Xrender X11::Xinerama)
endif()

# Third-party libraries, all from Debian's packages or from the prefix that
# scripts/setup.sh builds. Targets that use one link the imported target.

find_package(PkgConfig REQUIRED)
# The codec helper's own build takes FFmpeg's libraries alone (tools/kv3indeo).
if(KV3_HELPER_ONLY)
  return()
endif()
find_package(ZLIB REQUIRED)
if(WIN32)
  # The Windows build links the static libraries scripts/setup.sh cross-builds
  # (their pkg-config files describe the DLL builds), under the targets' usual names.
  find_package(BZip2 REQUIRED)
  find_library(KV3_WIN_ARCHIVE NAMES archive_static REQUIRED)
  find_library(KV3_WIN_LZMA NAMES lzma REQUIRED)
  find_library(KV3_WIN_SODIUM NAMES sodium REQUIRED)
  find_path(KV3_WIN_INCLUDE archive.h REQUIRED)
  # The archive library is a target of its own, so that the link line puts the
  # compressors it calls after it wherever else they are named.
  add_library(kv3_win_archive STATIC IMPORTED)
  set_target_properties(kv3_win_archive PROPERTIES IMPORTED_LOCATION ${KV3_WIN_ARCHIVE})
  target_link_libraries(kv3_win_archive INTERFACE BZip2::BZip2 ${KV3_WIN_LZMA} ZLIB::ZLIB bcrypt)
  add_library(PkgConfig::LIBARCHIVE INTERFACE IMPORTED)
  target_include_directories(PkgConfig::LIBARCHIVE INTERFACE ${KV3_WIN_INCLUDE})
  target_compile_definitions(PkgConfig::LIBARCHIVE INTERFACE LIBARCHIVE_STATIC)
  target_link_libraries(PkgConfig::LIBARCHIVE INTERFACE kv3_win_archive)
  # The archive library's table (tolvek/archive/archive_library.h) holds the
  # linked functions here.
  add_library(kv3_archive_api INTERFACE)
  target_link_libraries(kv3_archive_api INTERFACE PkgConfig::LIBARCHIVE)
  add_library(PkgConfig::SODIUM INTERFACE IMPORTED)
  target_include_directories(PkgConfig::SODIUM INTERFACE ${KV3_WIN_INCLUDE})
  target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC)
  target_link_libraries(PkgConfig::SODIUM INTERFACE ${KV3_WIN_SODIUM})
else()
  pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
  # The program loads the archive library on first use through its table
  # (tolvek/archive/archive_library.h): its users take the headers only, and
  # no program names the library among those it needs at its start.
  add_library(kv3_archive_api INTERFACE)
  target_include_directories(kv3_archive_api INTERFACE ${LIBARCHIVE_INCLUDE_DIRS})
  target_compile_options(kv3_archive_api INTERFACE ${LIBARCHIVE_CFLAGS_OTHER})
  target_link_libraries(kv3_archive_api INTERFACE ${CMAKE_DL_LIBS})
  # libsodium checks the Ed25519 signatures of what the kit fetches.
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
if(KV3_GAME)
  # libsndfile decodes the music tracks (ogg, flac, wav, mp3; the Windows
  # build's, Windows' PCM formats only).
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  # ENet carries network play; miniupnpc maps the game port on the home router.
  if(WIN32)
    # Neither static build leaves a pkg-config file that serves.
    find_library(KV3_WIN_ENET NAMES enet PATH_SUFFIXES static REQUIRED)
    find_library(KV3_WIN_MINIUPNPC NAMES miniupnpc REQUIRED)
    add_library(PkgConfig::ENET INTERFACE IMPORTED)
    target_include_directories(PkgConfig::ENET INTERFACE ${KV3_WIN_INCLUDE})
    target_link_libraries(PkgConfig::ENET INTERFACE ${KV3_WIN_ENET} ws2_32 winmm)
    add_library(PkgConfig::MINIUPNPC INTERFACE IMPORTED)
    target_include_directories(PkgConfig::MINIUPNPC INTERFACE ${KV3_WIN_INCLUDE})
    target_compile_definitions(PkgConfig::MINIUPNPC INTERFACE MINIUPNP_STATICLIB)
    target_link_libraries(PkgConfig::MINIUPNPC INTERFACE ${KV3_WIN_MINIUPNPC} ws2_32 iphlpapi)
  else()
    pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
    pkg_check_modules(MINIUPNPC REQUIRED IMPORTED_TARGET miniupnpc)
  endif()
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

# Vulkan's headers (the renderer asks the device about its formats and
# filters) are the same for every system: the Windows build takes Debian's
# through a folder of links, without the rest of the machine's include folder
# (whose C library headers are Linux's).
if(WIN32)
  set(_kv3_system_headers "${PROJECT_BINARY_DIR}/system-headers")
  file(MAKE_DIRECTORY "${_kv3_system_headers}")
  foreach(_h vulkan vk_video)
    if(NOT EXISTS "/usr/include/${_h}")
      message(FATAL_ERROR "/usr/include/${_h} is missing: install libvulkan-dev (scripts/setup.sh does)")
    endif()
    file(CREATE_LINK "/usr/include/${_h}" "${_kv3_system_headers}/${_h}" SYMBOLIC)
  endforeach()
  include_directories(SYSTEM "${_kv3_system_headers}")
endif()

# The game loads FFmpeg's DLLs at its first movie, from its own folder as
# Windows looks first: they are copied beside the programs in the build folder.
if(WIN32)
  file(GLOB _kv3_ffmpeg_dlls "${KV3_WINDOWS_DEPS_PREFIX}/bin/av*.dll" "${KV3_WINDOWS_DEPS_PREFIX}/bin/sw*.dll")
  if(NOT _kv3_ffmpeg_dlls)
    message(FATAL_ERROR "FFmpeg's DLLs are missing from ${KV3_WINDOWS_DEPS_PREFIX}/bin: run scripts/setup.sh")
  endif()
  file(COPY ${_kv3_ffmpeg_dlls} DESTINATION "${PROJECT_BINARY_DIR}")
  set(KV3_FFMPEG_DLLS ${_kv3_ffmpeg_dlls})
endif()

# The X libraries SDL loads at run time: test programs that open SDL link them
# so that they stay loaded and the leak checker can name what they keep.
if(KV3_TESTS AND NOT WIN32)
  find_package(X11 REQUIRED)
  set(KV3_SDL_TEST_LIBS X11::X11 X11::Xext X11::Xrandr X11::Xcursor X11::Xfixes X11::Xi X11::Xss
      X11::xkbcommon X11::Xrender X11::Xinerama)
endif()

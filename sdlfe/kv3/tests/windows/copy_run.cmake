# cmake -DRUN="<emulator;...>" -DPROGRAM=<kv3.exe> -DWORK=<folder> -DCASE=<case> -P copy_run.cmake
# Runs a copy of the Windows program in a folder of its own, with a least
# install beside it (a folder holding qbd/reader.qbd) and a video driver that
# does not exist, so that the start goes as far as opening the window and
# fails there; then checks what the case is about:
#   portable  a portable.txt beside the copy keeps the run's files in the
#             copy's own user-data folder: the log is there
#   window    the failure to open the window names the graphics Windows is
#             drawn with, on standard error
#   old_names a pilot file whose UTF-8 name an earlier setup stored as
#             Windows-1252 characters ("Ã©" for "é") gets its right name: the
#             program runs in UTF-8 (its manifest), the system's code page is
#             1252 (Wine's prefix), and the start puts the name right
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/copy" "${WORK}/game/qbd")
file(COPY "${PROGRAM}" DESTINATION "${WORK}/copy")
get_filename_component(_name "${PROGRAM}" NAME)
file(WRITE "${WORK}/game/qbd/reader.qbd" "reader")
set(_where)
if(CASE STREQUAL "portable")
  file(WRITE "${WORK}/copy/portable.txt" "")
else()
  # The run's files in a folder of the test's own, not the Wine prefix's user's.
  set(_where --write-dir "Z:${WORK}/write")
endif()
if(CASE STREQUAL "old_names")
  file(WRITE "${WORK}/write/pilots/Ã©quipe.kv3" "pilot")
endif()

# Wine sees the build machine's root as drive Z:.
set(ENV{SDL_VIDEO_DRIVER} no-such-driver)
execute_process(COMMAND ${RUN} "${WORK}/copy/${_name}" "Z:${WORK}/game" ${_where} --hidden --nosound --frames 2
                WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc STREQUAL "1")
  message(FATAL_ERROR "exit code ${rc} (1 expected); it printed:\n${out}${err}")
endif()

if(CASE STREQUAL "portable")
  set(_log "${WORK}/copy/user-data/kv3.log")
  if(NOT EXISTS "${_log}")
    message(FATAL_ERROR "no log in the copy's user-data folder; it printed:\n${out}${err}")
  endif()
  file(READ "${_log}" _text)
  if(NOT _text MATCHES "kv3: closed, result 1")
    message(FATAL_ERROR "the copy's log does not end the run:\n${_text}")
  endif()
elseif(CASE STREQUAL "window")
  set(_line "kv3: Korvash 3 could not open its window or graphics (Vulkan on Windows): ")
  string(FIND "${err}" "\n${_line}" _at)
  if(_at LESS 0)
    string(FIND "${err}" "${_line}" _at)
    if(NOT _at EQUAL 0)
      message(FATAL_ERROR "no line beginning \"${_line}\" on standard error; it printed:\n${out}${err}")
    endif()
  endif()
elseif(CASE STREQUAL "old_names")
  file(GLOB _names RELATIVE "${WORK}/write/pilots" "${WORK}/write/pilots/*")
  if(NOT _names STREQUAL "équipe.kv3")
    message(FATAL_ERROR "the pilots folder holds [${_names}], not [équipe.kv3]; it printed:\n${out}${err}")
  endif()
else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()
file(REMOVE_RECURSE "${WORK}")

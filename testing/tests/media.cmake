# The synthetic game's media, read back through the game's own readers: the
# sound module, the movie scripts, the imported-movie reader, and the tools
# kv3indeo (with its test codec library and its libavcodec back end) and
# kv3import run as programs.
kv3_test(synthetic_media_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/synthetic_media_test.cpp
  DEPS kv3_synthetic_game qsnd qreader qarchive qpaths qerror qutil qfmv korv3_sound korv3_fmvimport
       kv3indeo_helper platform_record draxel_switches)
if(KV3_TESTS)
  target_compile_definitions(synthetic_media_test PRIVATE
    KV3INDEO_BINARY="$<TARGET_FILE:kv3indeo>"
    KV3IMPORT_BINARY="$<TARGET_FILE:kv3import>"
    KV3_FAKE_CODEC="$<TARGET_FILE:fakecodec>")
  add_dependencies(synthetic_media_test kv3indeo kv3import fakecodec)
endif()

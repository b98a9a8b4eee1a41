# The synthetic game's worlds beyond c1's first missions, read back through the
# game's readers: the install check, the campaign and training missions, the
# mission maps, the HUD layout and the shared reader files.
kv3_test(synthetic_content_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/synthetic_content_test.cpp
  DEPS kv3_synthetic_game korv3_setup korv3_datafix korv3_missionmap korv3_objectives qarchive qreader qimage qtwod qloc)

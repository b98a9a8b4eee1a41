# The synthetic game's mission, read back through the game's own readers: the
# world file, textures and world parameters, the objectives, the AI files, the
# briefing, the message library and the campaign's lookup of its missions.
kv3_test(synthetic_mission_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/synthetic_mission_test.cpp
  DEPS kv3_synthetic_game qclass qeffect qmodel qimage qvid qarchive qerror qreader qloc qtwod
       korv3_ai korv3_objectives korv3_briefing korv3_engine korv3_mission korv3_mods korv3_pilot
       korv3_mechtables draxel_switches)
# Its document's figures are read against the mission's data.
if(TARGET synthetic_mission_test)
  target_compile_definitions(synthetic_mission_test PRIVATE KV3_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")
endif()

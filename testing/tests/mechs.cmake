# The synthetic game's mechs, read back through the game's own readers: the
# mech library, the mech textures, the definitions, the weapons table, the
# motions and the pilot.
kv3_test(synthetic_mechs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/synthetic_mechs_test.cpp
  DEPS kv3_synthetic_game korv3_mech korv3_mechdef korv3_mechconfig korv3_mechtables korv3_mechanim korv3_weapon
       korv3_pilot korv3_paths qpaths qreader qarchive qerror qimage qclass qmodel qmath qloc qsis draxel_switches)
# Its document's weapon numbers are read against the weapons table.
if(TARGET synthetic_mechs_test)
  target_compile_definitions(synthetic_mechs_test PRIVATE KV3_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")
endif()

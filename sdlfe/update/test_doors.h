#pragma once
// The launcher's address overrides for tests: KV3_CATALOG_URL,
// KV3_ORIGINAL_CATALOG, KV3_ORIGINAL_KEY and KV3_UPDATE_API point the launcher
// at file:// homes and catalogs. Only test builds read them (the CMake option
// KV3_TEST_DOORS); a release build asks its built-in homes whatever the
// environment says.

namespace sdlfe {

// Whether this build reads the overrides.
bool launcher_test_doors_built();

// The variable's value when this build reads the overrides and it is set;
// null otherwise.
const char* launcher_test_door(const char* name);

}  // namespace sdlfe

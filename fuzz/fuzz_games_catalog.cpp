// The games catalog as it arrives from outside: the strict and tolerant reads,
// the name check, the merge over the built-in catalog and the run record made
// from the result (made here without publishing, as adoption would).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upgrades/update/catalog.h"
#include "upgrades/update/run_games.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace upgrades::update;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    GamesCatalog strict;
    std::string error;
    (void)parse_games_catalog(text, strict, error);

    CheckedCatalog checked;
    std::vector<std::string> problems;
    if (!check_catalog_names(text, "1.5.2", checked, problems, error)) return 0;
    std::vector<std::string> merge_problems;
    const CheckedCatalog merged = merge_catalogs(builtin_games_catalog(), checked, &merge_problems);
    // Whatever the outside text held, every game that survived keeps to the
    // plain-name rules the launcher builds paths and addresses from.
    for (const CatalogGame& g : merged.catalog().games) {
        if (g.repo.find('/') != std::string::npos || g.program.find("..") != std::string::npos ||
            g.badge.find('/') != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}

// The names --mission and --fly read: a world and mission number, a world
// folder, an Instant Action or a network start, or a refusal. Arbitrary text
// as the name and as the variant, with and without a network session, over a
// game that holds every archive asked for and one that holds none.

#include <cstddef>
#include <cstdint>
#include <string>

#include "sdlfe/viewers/world_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const std::string name = text.substr(0, cut);
    const std::string variant = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const sdlfe::ArchiveExists all = [](const std::string&) { return true; };
    const sdlfe::ArchiveExists none = [](const std::string&) { return false; };
    for (const sdlfe::ArchiveExists* exists : {&all, &none}) {
        const sdlfe::WorldName world = sdlfe::parse_world_name(name, variant, *exists);
        // A name never reads as an empty world.
        if (!name.empty() && world.world.empty()) __builtin_trap();
        for (const bool net : {false, true}) {
            const sdlfe::MissionName read = sdlfe::read_mission_name(name, variant, net, *exists);
            if (read.refusal.empty() && !sdlfe::built_in_world(read.world)) __builtin_trap();
        }
    }
    return 0;
}

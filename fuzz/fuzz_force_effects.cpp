// Loads any bytes as the force device's effect file, then makes, starts and
// stops every effect it names: the parse and the rumble arithmetic must hold
// on whatever the file says.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sdlfe/force/force_device.h"

namespace {

constexpr int kMostStarts = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<sdlfe::EffectDefinition> defs =
        sdlfe::parse_effect_file(std::span<const std::uint8_t>(data, size));
    for (const sdlfe::EffectDefinition& d : defs) {
        const auto id = d.properties.find("ID");
        if (d.identifier != (id == d.properties.end() ? std::string() : id->second)) __builtin_trap();
        if (d.properties.count("ContainedObjects") == 0 && !d.contained_objects.empty()) __builtin_trap();
    }

    const std::string& path = kv3fuzz::input_path("fuzz_force_effects");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::uint64_t now = 5;
    sdlfe::SdlForceDevice device([] { return nullptr; }, [&now] { return now; });
    if (device.load(path) != !defs.empty()) __builtin_trap();
    if (device.definitions().size() != defs.size()) __builtin_trap();
    // Each start or stop looks at every effect made so far, so an input's
    // time grows with the square of their number: 64 starts and as many
    // stops keep a run short however many effects the file makes (at 300 the
    // rumble's sums were most of every input's time).
    int updates = 0;
    for (const sdlfe::EffectDefinition& d : device.definitions()) {
        for (std::int32_t id : device.create_effects(d.name.c_str())) {
            if (++updates > kMostStarts) break;
            device.set_gain(id, static_cast<std::int32_t>(now * 2654435761u));
            device.start(id);
            now += 7;
        }
    }
    const auto& r = device.last_rumble();
    if (r.low == 0 && r.high == 0 && r.duration != 0) __builtin_trap();
    for (std::size_t id = 0; id < device.effects().size() && id < 2 * kMostStarts; id += 2) {
        device.stop(static_cast<std::int32_t>(id));
    }
    device.update_rumble();
    return 0;
}

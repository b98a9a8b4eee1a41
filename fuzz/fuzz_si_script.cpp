// Feeds arbitrary bytes to the binary motion script reader, unbounded and
// bounded by the input's length, then samples every object.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qsis/si_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const std::int64_t end : {std::int64_t{-1}, static_cast<std::int64_t>(size)}) {
        std::FILE* f = fmemopen(bytes.data(), bytes.size() ? bytes.size() : 1, "rb");
        if (!f) return 0;
        qsis::Script script;
        if (script.read_binary(f, bytes.empty() ? 0 : end)) {
            for (auto& object : script.objects) {
                qsis::Vec3 p;
                qsis::Quat q;
                object->make_velocities();
                object->position_at(0.3f, &p);
                object->rotation_at(-0.7f, &q);
                object->velocity_at(1.1f, &p);
            }
        }
        std::fclose(f);
    }
    return 0;
}

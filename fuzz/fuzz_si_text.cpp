// Feeds arbitrary bytes to the text form of the motion scripts and samples
// every object read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qsis/si_script.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_si_text");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    qsis::Script script;
    (void)script.read_text_file(path.c_str());
    for (auto& object : script.objects) {
        qsis::Vec3 p;
        qsis::Quat q;
        object->make_velocities();
        object->position_at(0.01f, &p);
        object->rotation_at(0.02f, &q);
    }
    std::remove(path.c_str());
    return 0;
}

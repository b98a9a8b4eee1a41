// Any bytes as interpreter lines: each line (the bytes split at line feeds)
// goes through qint::execute_line with an empty engine table, macros and a
// registered variable of each type, and a current node chosen by the first
// byte (none, or one of each class the commands check for).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "draxel/qclass/node.h"
#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qinterp/interp.h"
#include "fuzz/fuzz_input.h"
#include "draxel/qpaths/mounts.h"

namespace {

qcls::Node g_nodes[4];

void setup() {
    static bool done = [] {
        const std::string dir = kv3fuzz::input_path("fuzz_interp_line") + ".d";
        std::filesystem::create_directories(dir);
        korv3::Mounts m;
        m.folders = {dir};
        m.confined = true;
        korv3::set_mount_list(m);
        qint::engine() = qint::EngineApi{};
        const std::uint32_t classes[4] = {qcls::kClassWorld, qcls::kClassWindow, qcls::kClassLight,
                                          qcls::kClassLod};
        for (int i = 0; i < 4; ++i) {
            std::memset(&g_nodes[i], 0, sizeof g_nodes[i]);
            std::strcpy(g_nodes[i].name, "node");
            g_nodes[i].class_type = classes[i];
        }
        return true;
    }();
    (void)done;
}

void discard(const char*, va_list) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setup();
    qint::Interp interp;
    qint::interp_init(interp, "interp.qbd", ".");
    interp.print_callback = &discard;
    std::int32_t number = 0;
    float value = 0.0f;
    const char* text = "t";
    qint::register_variable(interp, "N", qint::kVarInt, &number);
    qint::register_variable(interp, "F", qint::kVarFloat, &value);
    qint::register_variable(interp, "T", qint::kVarText, &text);
    qint::set_macro(interp, "A", "true");
    if (size > 0) {
        const unsigned pick = data[0] % 5;
        interp.current_node = pick == 0 ? nullptr : &g_nodes[pick - 1];
        ++data;
        --size;
    }
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    int lines = 0;
    while (start <= all.size() && lines++ < 256) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        // A line ends at its first zero byte, as a C string does.
        const std::string line = all.substr(start, end - start);
        qint::execute_line(interp, line.c_str());
        start = end + 1;
    }
    qint::skipped_calls().clear();
    qint::interp_globals() = qint::InterpGlobals{};
    return 0;
}

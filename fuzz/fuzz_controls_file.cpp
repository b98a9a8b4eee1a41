// Feeds arbitrary bytes to the controls-file reader as a file on disk, then
// writes the bindings and reads and writes them again: the second reading
// must give the same bindings and the same file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/default_commands.h"
#include "fuzz/fuzz_input.h"

namespace {

std::string read_back(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Bindings {
    std::vector<std::uint32_t> words;
    std::vector<float> axes;
    bool operator==(const Bindings&) const = default;
};

Bindings bindings() {
    Bindings b;
    const qin::CmdMap* map = qin::command_map_current();
    for (std::int32_t c = 0; map != nullptr && c < map->count; ++c)
        b.words.push_back(qin::command_word(*map, c));
    for (const qin::AxisBinding& a : qin::axis_bindings().axes) {
        b.axes.insert(b.axes.end(), {static_cast<float>(a.code), a.slope, a.intercept, a.dead_zone});
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        qin::command_map_create(167, nullptr);
        return qin::command_map_defaults() == 1;
    }();
    if (!ready) return 0;
    // Each input ends with the default names: names it added would be written
    // into every later input's files, which grew with every input (and left
    // allocations that made each input with new coverage look like a leak).
    struct Forget {
        ~Forget() { qin::command_names_forget_added(); }
    } forget;
    const std::string& path = kv3fuzz::input_path("fuzz_controls_file");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    const std::string first = path + ".first";
    const std::string second = path + ".second";
    qin::controls_read(path.c_str());
    if (!qin::controls_write(first.c_str())) return 0;
    qin::controls_read(first.c_str());
    const Bindings once = bindings();
    if (!qin::controls_write(second.c_str())) return 0;
    qin::controls_read(second.c_str());
    if (!(bindings() == once) || read_back(first) != read_back(second)) std::abort();
    std::remove(first.c_str());
    std::remove(second.c_str());
    return 0;
}

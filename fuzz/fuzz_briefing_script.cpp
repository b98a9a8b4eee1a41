// Feeds arbitrary bytes, read as the reader's text form, to the briefing
// script's reader as a briefing section, then runs and replays the script for
// a few frames with a voice that is found and passes every marker.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "fuzz/fuzz_input.h"
#include "korv3/briefing/briefing_script.h"

namespace {

class FuzzServices : public korv3::BriefingServices {
public:
    std::uint32_t sound_by_name(const char*) override { return 1; }
    std::uint32_t mission_waynet() override { return 1; }
    std::uint32_t nav_by_label(std::uint32_t, const char*) override { return 2; }
    std::uint32_t mission_map() override { return 3; }
    bool map_has_waypoints(std::uint32_t) override { return true; }
    bool project_nav(std::uint32_t, std::uint32_t, std::int32_t* x, std::int32_t* y) override {
        *x = 10;
        *y = 20;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_briefing_script");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    std::remove(path.c_str());
    if (tree == nullptr) return 0;
    {
        FuzzServices services;
        korv3::BriefingScript script(services, tree, nullptr, nullptr);
        korv3::briefing_marker_reached(999);
        for (int i = 0; i < 8; ++i) {
            script.update(1.0f / 30.0f);
            for (auto& item : script.map_items) item->tick(1.0f / 30.0f);
        }
        script.replay();
    }
    qrdr::free_node(tree);
    return 0;
}

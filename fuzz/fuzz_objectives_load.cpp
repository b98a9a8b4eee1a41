// Feeds arbitrary bytes, read as the reader's text form, to the objectives
// file's loader, the training sets and one judging pass of the lists built.
// The world answers 1 to every lookup, so every condition finds its nodes,
// entities and valves and the deeper paths of the loader run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "fuzz/fuzz_input.h"
#include "korv3/objectives/objectives.h"

namespace {

class FuzzHooks : public korv3::ObjectiveHooks {
public:
    qrdr::Node* tree = nullptr;
    korv3::Store store{0};

    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 1; }
    qrdr::Node* load_reader(const char*) override { return tree; }
    void free_reader(qrdr::Node*) override {}
    const char* translate(const char* key) override { return key; }
    const char* entity_display_name(std::uint32_t) override { return "unit"; }
    korv3::Store* salvage_store() override { return &store; }
};

void judge(korv3::Objectives& record, FuzzHooks& hooks) {
    for (korv3::ObjectiveGroup* g : {record.primary, record.secondary, record.final, record.fail}) {
        if (g) g->update(hooks, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_objectives_load");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    qrdr::text_directive_nesting() = 0;
    FuzzHooks hooks;
    hooks.tree = qrdr::read_text_file(f);
    std::fclose(f);
    std::remove(path.c_str());
    if (hooks.tree == nullptr) return 0;
    {
        korv3::Objectives record;
        korv3::objectives_load("objectives.qrd", "m1", record, hooks, "c2");
        judge(record, hooks);
    }
    {
        korv3::Objectives record;
        korv3::ObjectiveSets sets;
        korv3::load_objective_sets("objectives.qrd", "t1", record, hooks, sets);
        judge(record, hooks);
        korv3::next_objective_set(sets, record);
        record.clear();
    }
    qrdr::free_node(hooks.tree);
    return 0;
}

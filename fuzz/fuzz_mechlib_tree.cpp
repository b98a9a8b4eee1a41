// Reads any bytes as a mech library model entry under its bound: the node
// tree, its models and their lists, then the material index test, and frees
// what was read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qclass/list.h"
#include "draxel/qmodel/model.h"
#include "fuzz/fuzz_input.h"
#include "korv3/mech/mechlib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        qcls::scene_reset();
        qmod::models_reset();
        return true;
    }();
    (void)ready;
    const std::string& path = kv3fuzz::input_path("fuzz_mechlib_tree");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    korv3::MechlibReader reader;
    reader.bind(f, static_cast<long>(size));
    qcls::Node* root = korv3::mechlib_tree_read(reader, nullptr);
    if (reader.depth != 0) __builtin_trap();
    if (std::ftell(f) > static_cast<long>(size)) __builtin_trap();
    if (root != nullptr && !reader.broken) (void)korv3::mechlib_tree_indices_ok(root, 4);
    korv3::mechlib_tree_free(root);
    // Every model read goes back to the pool.
    if (qmod::model_table().used != 0) __builtin_trap();
    std::fclose(f);
    std::remove(path.c_str());
    return 0;
}

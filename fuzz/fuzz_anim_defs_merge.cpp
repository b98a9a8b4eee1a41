// Feeds arbitrary bytes to the merge of mods' animation definitions: the
// first two bytes give the length of a definition document read by the
// definition reader, the rest is the world's animation file. A merge that
// succeeds must give a file whose layout reads, with every definition span
// inside it and the count one more at most.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qeffect/qeff_anim_json.h"
#include "korv3/mods/check/anim_defs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t json_size = static_cast<std::size_t>(data[0] | data[1] << 8);
    if (json_size > size - 2) json_size = size - 2;
    const std::string_view json(reinterpret_cast<const char*>(data + 2), json_size);
    const std::string archive(reinterpret_cast<const char*>(data + 2 + json_size), size - 2 - json_size);

    std::vector<korv3::anim_defs::DefFile> files;
    std::vector<std::uint8_t> bytes;
    std::string key, error;
    if (qeff::anim_def_from_json(json, {}, bytes, key, error))
        files.push_back({key, "fuzz.json", std::string(bytes.begin(), bytes.end())});

    korv3::anim_defs::AnimFileLayout before;
    const bool read = korv3::anim_defs::read_layout(reinterpret_cast<const std::uint8_t*>(archive.data()),
                                                    archive.size(), before);
    for (const korv3::anim_defs::DefSpan& s : before.defs)
        if (s.offset > archive.size() || s.size > archive.size() - s.offset) std::abort();

    std::string why;
    const std::string merged = korv3::anim_defs::merge_defs(archive, files, &why);
    if (merged.empty()) return 0;
    if (!read) std::abort();  // the merge reads the same layout
    korv3::anim_defs::AnimFileLayout after;
    // A definition the reader made reads as one definition, so the result reads.
    if (!files.empty() &&
        !korv3::anim_defs::read_layout(reinterpret_cast<const std::uint8_t*>(merged.data()), merged.size(), after))
        std::abort();
    if (!files.empty() && after.defs.size() > before.defs.size() + 1) std::abort();
    return 0;
}

// Feeds arbitrary bytes to the game's JSON reader and writes what it reads
// back with the compact writer: the text written must read again, give the
// same tree, and write to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "draxel/qutl_json/qutl_json.h"
#include "korv3/mods/check/json_text.h"

namespace {

bool same(const qutl_json::Value& a, const qutl_json::Value& b) {
    if (a.kind != b.kind || a.truth != b.truth || a.text() != b.text()) return false;
    if (a.items().size() != b.items().size() || a.members().size() != b.members().size()) return false;
    for (std::size_t i = 0; i < a.items().size(); ++i)
        if (!same(a.items()[i], b.items()[i])) return false;
    for (std::size_t i = 0; i < a.members().size(); ++i)
        if (a.members()[i].name() != b.members()[i].name() || !same(a.members()[i].value, b.members()[i].value))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qutl_json::Value value;
    if (!qutl_json::parse(text, value, nullptr)) return 0;
    const std::string written = korv3::anim_defs::json_text(value);
    qutl_json::Value again;
    std::string error;
    if (!qutl_json::parse(written, again, &error)) std::abort();
    if (!same(value, again)) std::abort();
    if (korv3::anim_defs::json_text(again) != written) std::abort();
    return 0;
}

#include "tolvek/updater/setup_message.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tolvek/updater/flat_json.h"

namespace tolvek {

bool read_setup_message(std::string_view line, SetupMessage& message) {
    FlatJsonReader reader(line);
    std::string why;
    if (!read_flat_object(reader, why)) return false;
    const auto flag = [&](const char* key) { return reader.value(key) == "true"; };
    SetupMessage m;
    m.done = flag("done");
    const std::string at = reader.value("at");
    if (!at.empty()) {
        // strtod of a bounded token: the reader hands bare tokens over as text.
        const double millionths = std::strtod(at.c_str(), nullptr);
        m.at = std::clamp(millionths / 1e6, 0.0, 1.0);
        if (!(m.at >= 0.0)) m.at = 0.0;  // NaN
    }
    m.stage = reader.value("stage");
    m.message = reader.value("message");
    m.ok = flag("ok");
    m.cancelled = flag("cancelled");
    m.path = reader.value("path");
    m.words = reader.value("words");
    m.into = reader.value("into");
    m.in_place = flag("in_place");
    m.where = reader.value("where");
    m.summary = reader.value("summary");
    m.title = reader.value("title");
    m.pick_words = reader.value("pick_words");
    m.find_sub = reader.value("find_sub");
    m.find_words = reader.value("find_words");
    m.copy = reader.value("copy");
    m.data = reader.value("data");
    m.in_use = flag("in_use");
    const auto it = reader.lists.find("missing");
    if (it != reader.lists.end()) m.missing = it->second;
    message = std::move(m);
    return true;
}

}  // namespace tolvek

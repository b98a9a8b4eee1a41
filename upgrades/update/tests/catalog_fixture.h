#pragma once
// Test-only writer of games.json texts from tables: a game is a list of members
// given as raw JSON, so a case changes or drops one member of a good game.

#include <string>
#include <utility>
#include <vector>

namespace catalog_fixture {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// A game that passes every rule, in family "f" unless told otherwise.
inline Fields game(const std::string& key, int order = 1, const std::string& family = "f") {
    return {
        {"key", quoted(key)},
        {"family", quoted(family)},
        {"order", std::to_string(order)},
        {"state", "\"released\""},
        {"name", quoted(key + " name")},
        {"title", "\"TITLE\""},
        {"heading", "\"HEADING\""},
        {"button", "\"BUTTON\""},
        {"description", "\"One sentence.\""},
        {"repo", quoted(key + "-repo")},
        {"tag_prefix", quoted(key + "-v")},
        {"program", quoted(key)},
        {"badge", "\"badge.png\""},
        {"min_launcher", "\"1.5.2\""},
        {"assets", R"({"windows":"W-{tag}.zip","mac":"M-{tag}.dmg","linux":"L-{tag}.AppImage"})"},
    };
}

// Replaces the member's raw JSON, appends it when absent, or drops it when
// `raw` is empty.
inline Fields with(Fields f, const std::string& name, const std::string& raw) {
    for (auto it = f.begin(); it != f.end(); ++it) {
        if (it->first == name) {
            if (raw.empty()) {
                f.erase(it);
            } else {
                it->second = raw;
            }
            return f;
        }
    }
    if (!raw.empty()) f.emplace_back(name, raw);
    return f;
}

inline std::string object(const Fields& f) {
    std::string s = "{";
    for (const auto& [name, raw] : f) {
        if (s.size() > 1) s += ",";
        s += quoted(name) + ":" + raw;
    }
    return s + "}";
}

inline std::string list(const std::vector<std::string>& items) {
    std::string s = "[";
    for (const std::string& i : items) {
        if (s.size() > 1) s += ",";
        s += i;
    }
    return s + "]";
}

inline std::string family(const std::string& key, int order = 1) {
    return object({{"key", quoted(key)}, {"name", quoted(key + " family")}, {"order", std::to_string(order)}});
}

inline std::string catalog(const std::vector<Fields>& games, int revision = 2,
                           const std::vector<std::string>& families = {family("f")}) {
    std::vector<std::string> g;
    for (const Fields& f : games) g.push_back(object(f));
    return R"({"catalog":1,"revision":)" + std::to_string(revision) + R"(,"families":)" + list(families) +
           R"(,"games":)" + list(g) + "}";
}

}  // namespace catalog_fixture

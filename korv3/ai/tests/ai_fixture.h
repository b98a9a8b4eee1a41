#pragma once
// Shared pieces of the AI data tests: AI reader files served by name through
// the reader's missing-entry hook, the engine reports they make, and node
// entries of net files.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/region.h"
#include "korv3/ai/valve.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace kv3test::ai {

using namespace kv3test::qrd;

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};

inline std::vector<Report>& reports() {
    static std::vector<Report> r;
    return r;
}

// An AI reader file: a one-item list holding the entry list.
inline Item ai_file(std::vector<Item> entries) {
    return list({list(std::move(entries))});
}

// A net file's header items: version and name.
inline std::vector<Item> net_header(std::int32_t version, const char* name = nullptr) {
    std::vector<Item> items{text("version"), list({whole(version)})};
    if (name != nullptr) {
        items.push_back(text("name"));
        items.push_back(list({text(name)}));
    }
    return items;
}

// A placed node entry at (x, y, z) with its links and extra key items.
inline Item placed(float x, float z, std::vector<std::int32_t> links, std::vector<Item> keys = {}, float y = 0) {
    std::vector<Item> link_items;
    for (std::int32_t l : links) link_items.push_back(whole(l));
    std::vector<Item> items{whole(0), list({decimal(x), decimal(y), decimal(z)}), list(std::move(link_items))};
    for (Item& k : keys) items.push_back(std::move(k));
    return list(std::move(items));
}

// Appends "node_%02d" and its entry.
inline void add_node(std::vector<Item>& entries, std::int32_t number, Item entry) {
    char name[32];
    std::snprintf(name, sizeof name, "node_%02d", number);
    entries.push_back(text(name));
    entries.push_back(std::move(entry));
}

class AiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        reports().clear();
        korv3::ai::valves_reset();
        qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
            reports().push_back({kind, source ? source : "", line, message ? message : ""});
        });
    }
    void TearDown() override {
        korv3::ai::regions_clear();
        qnet::clear_nets();
        qerr::set_handler(nullptr);
        korv3::ai::valves_reset();
    }
    // Serves the file under `name` (".qrd" added); seeds the AI fuzz target.
    void put(const std::string& name, const Item& file, const char* seed = nullptr) {
        const std::string bytes = encode(file);
        if (seed != nullptr) kv3test::save_seed("fuzz_ai_nets", seed, bytes);
        source_.put(name + ".qrd", bytes);
    }
    kv3test::QrdEntrySource source_;
};

}  // namespace kv3test::ai

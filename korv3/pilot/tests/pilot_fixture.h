/*
 * Puts the process-wide state that the pilot code reads into a known condition before each test
 * and takes it down again afterwards. SetUp installs the tables, paths, texts and hooks, and the
 * code under test then reaches the recording hooks through the installed pointer. What those hooks
 * see lands in one shared list, and their answers are read from globals that a test may change
 * before it calls. TearDown has to run before the fixture's members go, since the message table
 * and the hooks object are members installed by address.
 */
#pragma once
// A scratch write folder, the invented stock tables, a small message table and
// recording stand-ins for the calls the games make of the rest of the program.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/net/message_layer.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/testing.h"

namespace kv3test {

struct RecordedCall {
    std::string what;
    std::string path;
    std::int32_t value = 0;
};

// One list for all translation units, as the variables are inline; SetUp empties it and restores
// the answers, so a test sees just its own calls.
inline std::vector<RecordedCall> g_calls;
inline bool g_save_answer = true;
inline bool g_load_answer = true;
inline std::int32_t g_box_answer = 0;
inline korv3::Store* g_salvage = nullptr;

// Keeps the hooks' own bodies but for the saves, the question box and the
// salvage store, which it records and answers from the globals above.
class RecordingHooks : public korv3::PilotHooks {
public:
    bool save_game(const char* path, std::int32_t value) override {
        g_calls.push_back({"save", path, value});
        return g_save_answer;
    }
    bool load_game(const char* path, std::int32_t value) override {
        g_calls.push_back({"load", path, value});
        return g_load_answer;
    }
    // Title and text ids share the path field and the flags go in value: a box of flags 36, title
    // 480 and text -2 is recorded as path 480/-2 with value 36.
    std::int32_t message_box(std::int32_t flags, std::int32_t title, std::int32_t text) override {
        g_calls.push_back({"box", std::to_string(title) + "/" + std::to_string(text), flags});
        return g_box_answer;
    }
    korv3::Store* salvage_store() override { return g_salvage; }
};

// The text is opened for reading only, so casting its const away writes nothing. The caller gets
// the root node.
inline qrdr::Node* parse_reader_text(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

class PilotTest : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::set_stock_tables(&invented_stock_tables());
        korv3::set_mount_list({});
        korv3::set_write_folder(dir_.path().string());
        korv3::install_game_paths();
        korv3::set_pilots_folder("");
        korv3::reset_switches();
        korv3::switches().fixes = 1;
        for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
                 {267, "Training"}, {268, "Instant Action"}, {269, "Multiplayer"}, {541, "Operation %1 mission %2"},
                 {542, "L1"}, {543, "D1"}, {546, "L2"}, {547, "D2"}, {548, "L3"}, {549, "D3"}, {550, "L4"},
                 {551, "D4"}, {804, "Map 804"}, {3445, "Other map"}, {3872, "Primary"}}) {
            table_.texts[id] = text;
        }
        qloc::install_table(&table_);
        g_calls.clear();
        g_save_answer = true;
        g_load_answer = true;
        g_box_answer = 0;
        g_salvage = nullptr;
        korv3::set_pilot_hooks(&hooks_);
        qnet::session_state().desc.name = "Lobby";
        // The stock mech 3 with the loadout the new campaign starts with.
        qrdr::set_entry_missing_hook([](const char* entry) -> qrdr::Node* {
            if (std::string(entry) == "dfn_dagger.qrd") {
                return parse_reader_text(
                    "version 2\nconfigurations (Primary (weapons ((gun1 fp) (gun2 fp))) Second ())\n");
            }
            return nullptr;
        });
    }
    void TearDown() override {
        // The current pilot is reset before the list is emptied, so that it cannot be left naming
        // a pilot that is gone.
        korv3::current_pilot() = nullptr;
        for (auto& p : korv3::pilot_list()) p->changed = false;
        korv3::pilot_list().clear();
        qrdr::set_entry_missing_hook(nullptr);
        korv3::free_mech_definitions();
        korv3::set_pilot_hooks(nullptr);
        qnet::session_state().desc.name.clear();
        korv3::set_campaign_factory(nullptr);
        qloc::install_table(nullptr);
        korv3::set_mount_list({});
        korv3::set_stock_tables(nullptr);
        korv3::reset_switches();
        korv3::switches().fixes = 1;
    }
    TempDir dir_;
    qloc::TextTable table_;
    RecordingHooks hooks_;
};

}  // namespace kv3test

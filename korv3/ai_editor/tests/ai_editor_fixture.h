/*
 * Stands in for the game around the Mech AI window, so tests can run it without a mission. The
 * window asks the hooks object for entities and parameters, and its requests to move a vehicle,
 * set teams or pause are appended to vectors that tests read back. SetUp writes and opens an
 * archive before it installs the window and the hooks. TearDown closes the window before it takes
 * the hooks away, since both are held in process-wide state. A save leaves the opened archive
 * alone and writes its result to copy_path(), which a test can reopen.
 */
#pragma once
// The Mech AI window's test fixture: a running mission of three vehicles
// behind a recording VehicleEditorHooks, a mission archive whose aiv.qrd has
// records for two of them, and a Save Changes that writes the campaign copy
// of that archive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qreader/entries.h"
#include "korv3/ai/aiv_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/valve.h"
#include "korv3/ai_editor/ai_editor.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mechdef/mech_definition.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"
#include "upgrades/editor/archive_image.h"
#include "upgrades/editor/editor.h"

namespace kv3test::ai_editor {

using namespace kv3test::qrd;
using korv3::AivBytes;

// Three vehicles of a running mission; every call that changes the mission
// is recorded.
class FakeVehicles : public korv3::VehicleEditorHooks {
public:
    // Team 2 matches the team that record() writes, so the running vehicles and their stored
    // records start out in agreement.
    FakeVehicles() {
        for (korv3::ai::AiParams& p : params) {
            p.reset();
            p.team = 2;
        }
    }
    // Names and objects are paired by index, so `names` may grow to four entries at most, the size
    // of the `objects` and `params` arrays.
    std::vector<korv3::EditableEntity> editable_entities() override {
        std::vector<korv3::EditableEntity> out;
        for (std::size_t i = 0; i < names.size(); ++i) out.push_back({names[i].c_str(), &objects[i]});
        return out;
    }
    // Parameters belong to the slot, not to the name: after a test reorders `names`, the entity at
    // index 2 still gets params[2]. An address that is not listed gives null.
    void* brain_member(void* entity) override {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (entity == &objects[i]) return &params[i];
        return nullptr;
    }
    void set_teams(void* entity, std::uint32_t own, std::uint32_t to, std::uint32_t against) override {
        teams.push_back({entity, own, to, against});
    }
    std::uint32_t player_friends() override { return friends; }
    std::uint32_t player_foes() override { return foes; }
    void* app_call(std::int32_t index, std::int32_t) override {
        app_calls.push_back(index);
        return nullptr;
    }
    // The second vehicle alone has a loadout list; the others give null.
    void* loadout_list(void* entity) override { return entity == &objects[1] ? &configs : nullptr; }
    // The three coordinates are copied out, so the entry stays valid after the caller's array is
    // gone.
    void move_entity(void* entity, void* net, const float* point, float heading) override {
        moves.push_back({entity, net, {point[0], point[1], point[2]}, heading});
    }

    struct Teams {
        void* entity;
        std::uint32_t own, friends, foes;
    };
    struct Move {
        void* entity;
        void* net;
        float point[3];
        float heading;
    };
    std::vector<std::string> names{"player", "tank", "scout"};
    // The addresses serve as entity handles; the integers themselves are not read. The fourth slot
    // is there for a test that lengthens the list.
    int objects[4] = {};
    korv3::ai::AiParams params[4];
    std::uint32_t friends = 0x2;
    std::uint32_t foes = 0x4;
    korv3::ChassisConfigs configs;
    std::vector<Teams> teams;
    std::vector<std::int32_t> app_calls;
    std::vector<Move> moves;
};

// Net 0, (10, 0, 20), yaw 90, team 2 and the items given.
inline Item record(std::vector<Item> tail = {}) {
    std::vector<Item> items{whole(0), list({decimal(10), decimal(0), decimal(20)}), decimal(90), whole(2)};
    // The optional items follow the four positional ones; the tank's tail, for instance, is the
    // pair ("skin", 3).
    for (Item& t : tail) items.push_back(std::move(t));
    return list(std::move(items));
}

// The campaign copy: Save Changes puts the entry into a copy of the archive.
inline std::string& copy_path() {
    // The save service is a free function with no fixture to ask, so the path is kept in one
    // shared static that SetUp sets anew.
    static std::string p;
    return p;
}
inline bool save_ready(korv3::EditorSaveOperation) {
    return true;
}
// Each call starts from the archive on disk, so a second save replaces the copy instead of adding
// to it. Success sets status 1 and texts[2]; a refused entry, seen as empty output, fills texts[3]
// and writes nothing.
inline korv3::ai::NetSave save_changes(const std::string& archive, const std::string& entry,
                                       const AivBytes& bytes, bool may_add) {
    const std::string image = kv3test::read_file(archive);
    const std::vector<std::uint8_t> in(image.begin(), image.end());
    const std::vector<std::uint8_t> out = korv3::archive_set_entry(in, entry, bytes, may_add);
    korv3::ai::NetSave r;
    if (out.empty()) {
        r.texts[3] = "the archive does not take the entry";
        return r;
    }
    kv3test::write_file(copy_path(), std::string(out.begin(), out.end()));
    r.status = 1;
    r.texts[2] = "saved into the copy";
    return r;
}

class AiEditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Names and records alternate in the inner list. The scout is left out, which gives tests
        // a vehicle without a stored record.
        const std::string aiv = encode(
            list({list({text("player"), record(), text("tank"), record({text("skin"), list({whole(3)})})})}));
        path_ = (dir_ / "mission.qbd").string();
        copy_path() = (dir_ / "copy.qbd").string();
        kv3test::write_file(path_, kv3test::build_qbd({{"aiv.qrd", aiv}}));
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open(path_.c_str(), false));
        // Records and edits cached by an earlier test would otherwise hide the archive just
        // opened.
        korv3::ai::aiv_file().unload();
        korv3::aiv_clear_edits();
        korv3::install_ai_editor();
        // A wired game: the command table's entry opens the window.
        korv3::wire_ai_editor(&link_);
        // Starts from the current services, so the ones not replaced here stay as they were.
        korv3::EditorServices s = korv3::editor_services();
        s.save_ready = save_ready;
        s.save_changes = save_changes;
        korv3::set_editor_services(s);
        korv3::set_vehicle_editor_hooks(&fake_);
    }
    // The hooks pointer refers to a member of this fixture, so it has to be cleared before the
    // fixture is destroyed.
    void TearDown() override {
        korv3::ai_editor_close();
        korv3::set_vehicle_editor_hooks(nullptr);
        korv3::set_editor_services({});
        korv3::editor_vehicle_commands() = {};
        korv3::game_command_callbacks().vehicle_ai_editor = nullptr;
        korv3::aiv_clear_edits();
        korv3::ai::aiv_file().clear_edits();
        korv3::ai::aiv_file().unload();
        qrdr::archives_end();
        qnet::clear_nets();
        korv3::ai::valves_reset();
        korv3::editor_windows().clear();
    }

    kv3test::TempDir dir_;
    std::string path_;
    FakeVehicles fake_;
    korv3::EngineLink link_{};
};

}  // namespace kv3test::ai_editor

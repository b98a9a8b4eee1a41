/*
 * Gives each test its own user and game folders under a temporary directory and points the global
 * mount list at them, putting the earlier list back afterwards. A derived SetUp calls this one
 * first, and a derived TearDown calls it last.
 */
#pragma once
// A write folder with a game install mounted, mods under it, and the editor's
// process-wide save records emptied around each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "platform/os/regular_file.h"
#include "testing/mod_tree.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/editor_message.h"

namespace korv3::testing {

class SaveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_mounts_ = mount_list();
        Mounts m;
        m.write_folder = write().string();
        m.folders = {game().string()};
        set_mount_list(m);
        reset_records();
        current_campaign() = "kv3";
    }
    void TearDown() override {
        reset_records();
        current_campaign() = "kv3";
        platform::set_file_fault({});
        set_mount_list(saved_mounts_);
    }
    // Runs before and after each test, because a save begun, a chosen name or an answer hook left
    // over would redirect the next test's saves.
    static void reset_records() {
        editor_save_end();
        editor_save_name().clear();
        editor_save_answer() = nullptr;
        mods_edit_state() = ModsEditState{};
        editor_windows().clear();
    }

    std::filesystem::path write() const { return dir_ / "user"; }
    std::filesystem::path game() const { return dir_ / "game"; }
    std::filesystem::path mods() const { return write() / "mods"; }
    std::string wf() const { return write().string(); }
    kv3test::ModTree& tree() { return tree_; }

    std::vector<std::string> list_of(const std::filesystem::path& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error code makes a missing folder give an empty list instead of an exception.
        // Directory order is unspecified, hence the sort.
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    kv3test::TempDir dir_;
    // Must stay below dir_, since members are initialised in declaration order and this one uses
    // its path.
    kv3test::ModTree tree_{dir_ / "user"};
    Mounts saved_mounts_;
};

}  // namespace korv3::testing

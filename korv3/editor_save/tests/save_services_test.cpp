#include "korv3/editor_save/save_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "korv3/ai/aiv_edit.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "save_fixture.h"
#include "testing/qrd_writer.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;
using kv3test::read_file;
using kv3test::write_file;

std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// The bytes of the archive's entry of that name; "-" when it has none.
std::string entry_of(const std::string& image, const std::string& name) {
    if (image.size() < 8) return "-";
    const std::uint32_t count = u32(image, image.size() - 4);
    const std::size_t index = image.size() - 8 - count * 148u;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t r = index + i * 148u;
        if (std::strncmp(image.c_str() + r + 8, name.c_str(), 64) == 0)
            return image.substr(u32(image, r), u32(image, r + 4));
    }
    return "-";
}

std::string as_string(const AivBytes& b) {
    return std::string(b.begin(), b.end());
}

// The game's vehicle file: one tank.
const std::string& game_aiv() {
    static const std::string bytes =
        encode(list({list({text("tank"), list({whole(3), list({decimal(10), decimal(0), decimal(20)}),
                                               decimal(90), whole(2)})})}));
    return bytes;
}

// The vehicle AI editor's reading and keeping of the file stand in for the
// program's: "qbd\world.qbd" holds it, and a saved file is read from then on.
class SaveServices : public testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        write_file(game() / "qbd" / "world.qbd", kv3test::build_qbd({{"aiv.qrd", game_aiv()}}));
        tree().mod_txt("tour", {"name=The Tour", "kind=campaign"});
        archive() = "qbd\\world.qbd";
        kept().clear();
        aiv_clear_edits();
        set_editor_services({read, nullptr, nullptr, keep});
    }
    void TearDown() override {
        leave_editor_saves();
        set_editor_services({});
        aiv_clear_edits();
        SaveFixture::TearDown();
    }

    static std::string& archive() {
        static std::string a;
        return a;
    }
    static std::vector<AivBytes>& kept() {
        static std::vector<AivBytes> k;
        return k;
    }
    static bool read(std::string& path, AivBytes& bytes) {
        path = archive();
        bytes = kept().empty() ? AivBytes(game_aiv().begin(), game_aiv().end()) : kept().back();
        return true;
    }
    static void keep(const std::string&, const AivBytes& bytes) { kept().push_back(bytes); }

    // A new vehicle applied and saved through the services.
    static ai::NetSave save_a_scout() {
        ai::AivRecord scout;
        scout.team = 2;
        aiv_apply_edit("scout", scout, 0, 0);
        return aiv_save_edits();
    }
    // The vehicles of a vehicle file, in file order.
    static std::vector<std::string> vehicles(const std::string& file) {
        std::vector<AivRecordPlace> places;
        std::size_t end = 0;
        std::vector<std::string> names;
        if (aiv_index_records(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), places, end))
            for (const AivRecordPlace& p : places) names.push_back(p.name);
        return names;
    }
};

// A game started into a campaign from MODS: opening the editor begins the
// save state, and the vehicle editor's save makes the copy and goes into it.
TEST_F(SaveServices, AJoinedSaveOfACampaignGameGoesIntoItsCopy) {
    current_campaign() = "tour";
    join_editor_saves(wf(), true);
    editor_saves_opened();
    EXPECT_EQ(editor_save_state().campaign_key, "tour");
    EXPECT_EQ(editor_save_state().write_folder, wf());
    editor_save_answer() = [](std::string&) { return true; };

    const ai::NetSave r = save_a_scout();
    ASSERT_EQ(r.status, 1) << r.texts[3];
    const fs::path copy = mods() / "The Tour, my edit";
    EXPECT_EQ(r.texts[0], "The Tour, my edit");
    EXPECT_EQ(r.texts[1], (copy / "qbd" / "world.qbd").string());
    EXPECT_EQ(r.texts[2], "Saved to mods/The Tour, my edit/qbd/world.qbd: in your copy, played from MODS");
    EXPECT_TRUE(r.texts[3].empty());
    ASSERT_EQ(kept().size(), 1u);
    const std::string written = entry_of(read_file(copy / "qbd" / "world.qbd"), "aiv.qrd");
    EXPECT_EQ(written, as_string(kept()[0]));
    EXPECT_EQ(vehicles(written), (std::vector<std::string>{"tank", "scout"}));
    EXPECT_EQ(entry_of(read_file(game() / "qbd" / "world.qbd"), "aiv.qrd"), game_aiv());

    // Opening the editor again keeps the running state and its copy.
    editor_saves_opened();
    EXPECT_EQ(editor_save_state().copy_folder, "The Tour, my edit");
    EXPECT_TRUE(editor_save_state().copy_made);

    // Leaving ends the state; the copy stays the campaign played, the
    // vehicle file's own services stay, and saving needs a join again.
    leave_editor_saves();
    EXPECT_TRUE(editor_save_state().campaign_key.empty());
    EXPECT_EQ(current_campaign(), "The Tour, my edit");
    const ai::NetSave after = save_a_scout();
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.texts[3], "no editor to save with");
}

// Without an answer the prompt comes up; its Save makes the copy and runs the
// vehicle save again, which then writes into the copy.
TEST_F(SaveServices, ThePromptsSaveRunsTheVehicleSaveAgain) {
    current_campaign() = "tour";
    join_editor_saves(wf(), true);
    editor_saves_opened();
    const ai::NetSave asked = save_a_scout();
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.texts[3], "the copy's name is asked first");
    ASSERT_TRUE(editor_window_is_open(&editor_save_prompt()));
    EXPECT_TRUE(kept().empty());

    editor_save_prompt_name() = "Mine";
    EXPECT_TRUE(editor_save_prompt().press("Save"));
    EXPECT_FALSE(editor_window_is_open(&editor_save_prompt()));
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(entry_of(read_file(mods() / "Mine" / "qbd" / "world.qbd"), "aiv.qrd"), as_string(kept()[0]));
    EXPECT_EQ(read_file(mods() / "Mine" / "mod.txt"), "name=Mine\nkind=campaign\nbase=tour\nfor=kv3 1.2\n");
}

// A game not started into a campaign: opening the editor begins nothing, the
// save goes into the edits mod without a question, and Save Changes' refusal
// comes back as the save's reason with nothing kept.
TEST_F(SaveServices, WithoutACampaignChosenSavesGoToTheEditsModAndRefusalsKeepTheirReason) {
    join_editor_saves(wf(), false);
    editor_saves_opened();
    EXPECT_TRUE(editor_save_state().campaign_key.empty());

    ai::NetSave r = save_a_scout();
    ASSERT_EQ(r.status, 1) << r.texts[3];
    EXPECT_EQ(r.texts[0], "editor edits");
    EXPECT_EQ(r.texts[2], "Saved to mods/editor edits/qbd/world.qbd: on for Korvash 3: play it from MODS");
    EXPECT_FALSE(editor_window_is_open(&editor_save_prompt()));
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(entry_of(read_file(mods() / "editor edits" / "qbd" / "world.qbd"), "aiv.qrd"),
              as_string(kept()[0]));

    archive() = "..\\world.qbd";
    r = save_a_scout();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.texts[3].find("is not a path inside the game's folders"), std::string::npos) << r.texts[3];
    EXPECT_EQ(kept().size(), 1u);

    // A campaign chosen but no write folder known: nothing begins either.
    current_campaign() = "tour";
    join_editor_saves("", true);
    editor_saves_opened();
    EXPECT_TRUE(editor_save_state().campaign_key.empty());
}

}  // namespace
}  // namespace korv3

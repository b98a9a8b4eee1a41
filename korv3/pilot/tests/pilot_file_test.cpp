// Pilot files: layout, round trip, refusals, the pilot list and campaign keeping.

#include "korv3/pilot/pilot_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "korv3/pilot/tests/pilot_fixture.h"

namespace {

namespace fs = std::filesystem;
using kv3test::g_calls;

// A file that cannot be opened reads as an empty string, so a size or content check on the result
// also catches a missing file.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream is a temporary, closed at the end of its statement,
// so the bytes can be read back on the next line.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies four bytes in the machine's own byte order, from any offset, aligned or not. The caller
// must make sure that at + 4 lies within the string.
std::int32_t word_at(const std::string& bytes, std::size_t at) {
    std::int32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

// Fixture for the tests below: they build pilots in memory, save them, drop them with forget_all()
// and register them again, so that what comes back was read from disk. The path helpers use root_
// at the time of the call, so a test can move to another folder by assigning it.
class PilotFileTest : public kv3test::PilotTest {
protected:
    // The player's own configurations come back marked user-made.
    static std::unique_ptr<korv3::MechConfig> user_config(std::int32_t chassis, const char* name) {
        auto c = std::make_unique<korv3::MechConfig>(chassis, name);
        c->user_made = 1;
        return c;
    }
    fs::path pilot_path(const std::string& name) const { return root_ / "pilots" / (name + ".kv3"); }
    fs::path save_file(const std::string& name) const { return root_ / "pilots" / "games" / name; }

    // A pilot with a lab, an instant-action and two saved campaign games.
    korv3::PilotFile* full_pilot(const char* name) {
        // Creation already writes a bare file. What is filled in below reaches the disk only when
        // the caller saves.
        korv3::PilotFile* p = korv3::pilot_create(name);
        p->lab->player.mech = 5;
        p->lab->player.set_config(user_config(5, "labcfg"));
        p->action->settings[7] = 12;
        korv3::action_screen_choices().words[16] = 99;
        p->training->lesson = 3;
        p->multiplayer->world = 2;
        // A created pilot's list already holds one entry, so these two stand at index 1 (mission
        // 2) and index 2 (mission 3), and the list counts three.
        for (std::int32_t m : {2, 3}) {
            auto g = korv3::make_campaign_game(p, 1, m);
            g->store.add_ammo(4, 100 + m);
            g->salvage.add_weapon(6, 2);
            g->carried_bytes[m] = static_cast<std::uint8_t>(m);
            auto slot = std::make_unique<korv3::MechSlot>(8);
            slot->set_config(user_config(8, "lance"));
            g->lance.push_back(std::move(slot));
            // A slot with mech -1 and no configuration, so that an empty place in the lance goes
            // through the file too.
            g->lance.push_back(std::make_unique<korv3::MechSlot>(-1));
            // The entry in the pilot's file and the saved game are separate files. Without this
            // one, reading the pilot prints a note that the save is missing. Mission 2 of Ann
            // gives Ann0102.kv3.
            put(save_file(std::string(name) + "010" + std::to_string(m) + ".kv3"), "save");
            p->campaign_games.push_back(std::move(g));
        }
        return p;
    }

    // Lowers the changed flags and empties the list, which owns the pilots: pointers taken from it
    // earlier are dead afterwards. The next pilot_register of a name then has to read the file
    // instead of finding the pilot in memory.
    void forget_all() {
        for (auto& p : korv3::pilot_list()) p->changed = false;
        korv3::pilot_list().clear();
    }

    // The write folder the pilots' files go under.
    fs::path root_ = dir_.path();
};

TEST_F(PilotFileTest, ANewPilotIsTheHeaderFourGamesAndNoCampaign) {
    ASSERT_TRUE(korv3::pilot_create("Ann"));
    const std::string bytes = bytes_of(pilot_path("Ann"));
    // 12 header, training 28, multiplayer 53, instant action 132, lab 20, count 4.
    ASSERT_EQ(bytes.size(), 249u);
    // The header is three words. The training game starts right after it at 12, and the campaign
    // count is the last word, at 249 - 4 = 245.
    EXPECT_EQ(word_at(bytes, 0), 1);
    EXPECT_EQ(word_at(bytes, 4), 47);
    EXPECT_EQ(word_at(bytes, 8), 0);
    EXPECT_EQ(word_at(bytes, 12), 3) << "the training game's player slot";
    EXPECT_EQ(word_at(bytes, 245), 0);
    // The file is written under a temporary name first, and that must not stay behind.
    EXPECT_FALSE(fs::exists(dir_ / "pilots" / "Ann.kv3.tmp"));
    EXPECT_EQ(korv3::pilot_create("Ann"), korv3::pilot_list().front().get()) << "a known name writes nothing";
    EXPECT_EQ(korv3::pilot_create(""), nullptr);
    EXPECT_EQ(korv3::pilot_create(nullptr), nullptr);
}

TEST_F(PilotFileTest, SavesReadsBackAndSavesAgainByteForByte) {
    korv3::PilotFile* p = full_pilot("Ann");
    ASSERT_TRUE(p->save());
    const std::string first = bytes_of(pilot_path("Ann"));
    kv3test::save_seed("fuzz_pilot_file", "full", first);
    forget_all();

    korv3::PilotFile* back = korv3::pilot_register("Ann");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->campaign_games.size(), 3u);
    // Index 2 is the second game full_pilot() added, mission 3, whose carried byte 3 was set to 3.
    const korv3::CampaignGame& g = *back->campaign_games[2];
    EXPECT_EQ(g.mission, 3);
    EXPECT_EQ(g.carried_bytes[3], 3);
    ASSERT_EQ(g.lance.size(), 2u);
    EXPECT_EQ(g.lance[0]->config->name, "lance") << "the record's own name replaces the reading name";
    EXPECT_EQ(back->lab->player.mech, 5);
    EXPECT_EQ(back->training->lesson, 3);
    EXPECT_EQ(back->multiplayer->world, 2);
    EXPECT_EQ(back->action->settings[7], 12);
    EXPECT_EQ(korv3::action_screen_choices().words[16], 99);
    // Saving what was read must give the same bytes. This also catches a field that is written but
    // not read back properly, without a check for each one.
    ASSERT_TRUE(back->save());
    EXPECT_EQ(bytes_of(pilot_path("Ann")), first);
}

TEST_F(PilotFileTest, ReadingCommitsTheMissionStockIntoTheStore) {
    korv3::PilotFile* p = korv3::pilot_create("Ann");
    auto g = korv3::make_campaign_game(p, 2, 2);
    // Two units of equipment go into store_d and five of ammunition into mission_stock, while the
    // store itself stays empty. After reading, the store must hold both items and the two sources
    // nothing.
    g->store_d.add_equipment(9, 1, 2);
    g->mission_stock.add_ammo(4, 5);
    g->field_bases_at_start = 1;
    p->campaign_games.push_back(std::move(g));
    ASSERT_TRUE(p->save());
    forget_all();
    ::testing::internal::CaptureStderr();
    // No saved game was put on disk for this entry, so reading prints a note. The capture keeps it
    // out of the test's output.
    korv3::PilotFile* back = korv3::pilot_register("Ann");
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(back);
    const korv3::CampaignGame& read = *back->campaign_games[1];
    EXPECT_TRUE(read.store_d.items.empty());
    EXPECT_TRUE(read.mission_stock.items.empty());
    ASSERT_EQ(read.store.items.size(), 2u);
    EXPECT_EQ(read.store.items[0]->count, 5);
    EXPECT_EQ(read.store.items[1]->count, 2);
    // The count at the start of the mission becomes the current one.
    EXPECT_EQ(read.field_bases, 1);
}

TEST_F(PilotFileTest, EveryTruncationIsRefusedAndLeftAsItIs) {
    korv3::PilotFile* p = full_pilot("Ann");
    ASSERT_TRUE(p->save());
    const std::string whole = bytes_of(pilot_path("Ann"));
    forget_all();
    ::testing::internal::CaptureStderr();
    // Cuts the file at each length from 0 to one byte short of whole. None may load, and the
    // refused file must keep its bytes: no repair, no deletion, no new pilot written over it.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        put(pilot_path("Cut"), whole.substr(0, n));
        EXPECT_EQ(korv3::pilot_register("Cut"), nullptr) << n;
        ASSERT_EQ(bytes_of(pilot_path("Cut")), whole.substr(0, n)) << n;
    }
    ::testing::internal::GetCapturedStderr();
    // The same name loads once the file is whole, so the refusals came from the cuts and an
    // earlier refusal does not stick to the name.
    put(pilot_path("Cut"), whole);
    EXPECT_NE(korv3::pilot_register("Cut"), nullptr);
}

TEST_F(PilotFileTest, HeadersOtherThanOneAndFortySevenAreRefusedNeverOverwritten) {
    struct Case {
        std::int32_t a, b, c;
        bool loads;
    };
    // The first word must be 1 and the second 47. The third is free: 123 loads as well as 0.
    const Case cases[] = {{1, 47, 0, true}, {1, 47, 123, true}, {1, 46, 0, false}, {2, 47, 0, false}};
    korv3::PilotFile* model = korv3::pilot_create("Model");
    // All that follows the 12-byte header is taken from a real pilot, so the header alone decides
    // each case.
    const std::string body = bytes_of(pilot_path("Model")).substr(12);
    model->changed = false;
    int i = 0;
    for (const Case& c : cases) {
        const std::string name = "P" + std::to_string(i++);
        std::string bytes(12, '\0');
        std::memcpy(bytes.data(), &c.a, 4);
        std::memcpy(bytes.data() + 4, &c.b, 4);
        std::memcpy(bytes.data() + 8, &c.c, 4);
        put(pilot_path(name), bytes + body);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(korv3::pilot_register(name.c_str()) != nullptr, c.loads) << name;
        if (!c.loads) {
            // Creating a pilot under a refused file's name still gives one in memory, but its save
            // must fail, or it would replace a file the game could not read.
            korv3::PilotFile* made = korv3::pilot_create(name.c_str());
            ASSERT_TRUE(made);
            EXPECT_FALSE(made->save());
        }
        ::testing::internal::GetCapturedStderr();
        if (!c.loads) {
            EXPECT_EQ(bytes_of(pilot_path(name)), bytes + body) << name;
        }
    }
}

TEST_F(PilotFileTest, NamesAreCutFoldedAndRefusedWhenNotPlain) {
    // Seventy characters, of which the first 63 are kept.
    const std::string long_name(70, 'a');
    korv3::PilotFile* p = korv3::pilot_create(long_name.c_str());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name(), long_name.substr(0, 63));

    ::testing::internal::CaptureStderr();
    // Separators, a drive colon and two dots in a row, even in the middle of a name, could lead
    // out of the pilots folder. Creating, registering and renaming must each refuse them.
    for (const char* bad : {"a/b", "a\\b", "c:x", "..", "x..y", "/abs"}) {
        EXPECT_EQ(korv3::pilot_create(bad), nullptr) << bad;
        EXPECT_EQ(korv3::pilot_register(bad), nullptr) << bad;
        EXPECT_FALSE(p->rename(bad)) << bad;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kv3: pilot name \"a/b\" refused"), std::string::npos) << err;
    EXPECT_EQ(p->name(), long_name.substr(0, 63));
    // Had "a/b" been used as a path, a folder named a could have been made.
    EXPECT_FALSE(fs::exists(dir_ / "a"));

    // The bytes C9 and E9 are 0x20 apart, like the two cases of an ASCII letter. With fixes on
    // they count as the same letter, while F7 matches neither.
    korv3::pilot_create("ann\xC9");
    korv3::switches().fixes = 1;
    EXPECT_NE(korv3::pilot_find("ANN\xE9"), nullptr);
    EXPECT_EQ(korv3::pilot_find("ANN\xF7"), nullptr);
    // With fixes off the name is still found in its exact spelling, but no longer with ANN in
    // capitals, even though the last byte is the same.
    korv3::switches().fixes = 0;
    EXPECT_EQ(korv3::pilot_find("ANN\xC9"), nullptr);
    EXPECT_NE(korv3::pilot_find("ann\xC9"), nullptr);
    EXPECT_EQ(korv3::pilot_find(nullptr), nullptr);
}

TEST_F(PilotFileTest, NamesWindowsCannotHoldAreRefusedOnEverySystem) {
    struct Case {
        const char* name;
        bool allowed;
    };
    // Device names are refused in any case and also with an extension, as in lpt9.kv3. A longer
    // word that merely begins with one, such as console or com10, is fine. A dot or space is
    // refused at the end of a name but allowed inside it.
    const Case cases[] = {
        {"NUL", false},      {"con", false},       {"Com1", false}, {"lpt9.kv3", false}, {"aux.x", false},
        {"prn", false},      {"ann.", false},      {"ann ", false}, {"a<b", false},      {"a|b", false},
        {"a*b", false},      {"a?b", false},       {"a\"b", false}, {"console", true},   {"com10", true},
        {"nul-pilot", true}, {"ann smith", true},  {"Ann.B", true},
    };
    // Gives rename something to act on. It must still be called Keeper after all the refusals.
    korv3::PilotFile* keeper = korv3::pilot_create("Keeper");
    ASSERT_TRUE(keeper);
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // The check by itself, creation and renaming must agree on each name.
        EXPECT_EQ(korv3::pilot_name_allowed(c.name), c.allowed) << c.name;
        korv3::PilotFile* made = korv3::pilot_create(c.name);
        EXPECT_EQ(made != nullptr, c.allowed) << c.name;
        if (!c.allowed) {
            EXPECT_FALSE(keeper->rename(c.name)) << c.name;
        }
        if (made != nullptr) {
            EXPECT_TRUE(korv3::pilot_delete(c.name)) << c.name;
        }
    }
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(keeper->name(), "Keeper");
    EXPECT_FALSE(fs::exists(pilot_path("NUL")));
    EXPECT_FALSE(fs::exists(pilot_path("ann.")));
}

TEST_F(PilotFileTest, LoadingAllRegistersTheListedFiles) {
    korv3::pilot_create("Bob");
    korv3::pilot_create("Cy");
    forget_all();
    // A valid pilot file whose name has 64 characters, one more than a pilot's name can keep, so
    // only the length of the name can keep it out.
    put(dir_ / "pilots" / (std::string(64, 'x') + ".kv3"), bytes_of(pilot_path("Bob")));
    put(dir_ / "pilots" / "notes.txt", "x");
    put(pilot_path("Bad"), "nope");
    korv3::pilots_load_all();
    // Of the five files put here, only Bob and Cy load. The long name, the text file and the
    // unreadable pilot are passed over.
    ASSERT_EQ(korv3::pilot_list().size(), 2u);
    EXPECT_EQ(korv3::pilot_list()[0]->name(), "Bob");
    EXPECT_TRUE(fs::is_directory(dir_ / "pilots" / "games"));
    EXPECT_EQ(bytes_of(pilot_path("Bad")), "nope");
}

// Registers one mod mech "<name>mech" for each name, in order.
void enable_mod_mechs(std::initializer_list<const char*> mods) {
    // Clearing first makes the numbers start again at kFirstModMech in the order given: b alone
    // gets the first number, but after a it gets the second.
    korv3::clear_mod_mechs();
    for (const char* mod : mods) {
        korv3::ModMechRow row;
        std::string error;
        // A failed ASSERT returns from this helper only, and the calling test runs on.
        ASSERT_TRUE(
            korv3::mech_row_parse(std::string(mod) + "mech tech=clan mass=50 class=medium", row, error));
        ASSERT_TRUE(korv3::add_mod_mech(row, error)) << error;
    }
}

TEST_F(PilotFileTest, ModMechNumbersGoToTheRowsFileAndComeBackByKey) {
    enable_mod_mechs({"b"});
    const std::int32_t b_mech = korv3::kFirstModMech;
    korv3::PilotFile* p = korv3::pilot_create("Ann");
    // The number depends on which mods are enabled, so the pilot's file alone could not say which
    // mech is meant. The rows file beside it records the key, bmech.
    p->lab->player.mech = b_mech;
    ASSERT_TRUE(p->save());
    const fs::path rows = dir_ / "pilots" / "Ann.kv3.rows";
    ASSERT_TRUE(fs::exists(rows));
    EXPECT_NE(bytes_of(rows).find("bmech"), std::string::npos) << bytes_of(rows);
    const std::string saved = bytes_of(pilot_path("Ann"));
    forget_all();

    struct Case {
        std::initializer_list<const char*> mods;
        bool loads;
        std::int32_t lab_mech;
    };
    // The file was saved with b's mech as kFirstModMech. With a and b enabled that number belongs
    // to a's mech, so reading must look the key up and give kFirstModMech + 1.
    const Case cases[] = {
        {{"a", "b"}, true, korv3::kFirstModMech + 1},  // another mod mounted first: mapped by key
        {{"b"}, true, korv3::kFirstModMech},
        {{"a"}, false, 0},  // the mod is not enabled: the pilot is not loaded
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        enable_mod_mechs(c.mods);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        korv3::PilotFile* back = korv3::pilot_register("Ann");
        // The refusal is announced on standard output, not on the error stream.
        const std::string out = ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(back != nullptr, c.loads) << c.mods.size();
        if (back) {
            EXPECT_EQ(back->lab->player.mech, c.lab_mech) << c.mods.size();
        } else {
            EXPECT_NE(out.find("not loaded"), std::string::npos) << out;
        }
        EXPECT_EQ(bytes_of(pilot_path("Ann")), saved) << "reading never writes";
        // Without this the next case would find the pilot in memory and never look at its own set
        // of mods.
        forget_all();
    }

    enable_mod_mechs({"b"});
    korv3::PilotFile* again = korv3::pilot_register("Ann");
    ASSERT_TRUE(again);
    // Mech 5 is not a mod's, so the save has to remove the rows file left from before.
    again->lab->player.mech = 5;
    ASSERT_TRUE(again->save());
    EXPECT_FALSE(fs::exists(rows)) << "a pilot without mod numbers has no number file";
    // The registered mod mechs are shared by the whole program, so they are cleared for the tests
    // that follow.
    korv3::clear_mod_mechs();
}

TEST_F(PilotFileTest, AMountedPilotIsCopiedAndOnlyTheCopyIsWritten) {
    kv3test::TempDir game;
    korv3::pilot_create("Mo");
    const std::string bytes = bytes_of(pilot_path("Mo"));
    forget_all();
    // With the write folder's own file gone, the name can only be found through the mount.
    fs::remove(pilot_path("Mo"));
    put(game.path() / "pilots" / "Mo.kv3", bytes);
    korv3::add_mount(game.path().string());
    korv3::PilotFile* p = korv3::pilot_register("Mo");
    ASSERT_TRUE(p);
    p->training->lesson = 4;
    ASSERT_TRUE(p->save());
    // The save goes to the write folder and the mounted file keeps its bytes.
    EXPECT_EQ(bytes_of(game.path() / "pilots" / "Mo.kv3"), bytes);
    EXPECT_NE(bytes_of(pilot_path("Mo")), bytes);
}

TEST_F(PilotFileTest, AFailedWriteKeepsTheOldFile) {
    korv3::PilotFile* p = korv3::pilot_create("Ann");
    const std::string before = bytes_of(pilot_path("Ann"));
    // A folder with the temporary file's name makes the write fail before the real file is
    // touched.
    fs::create_directories(dir_ / "pilots" / "Ann.kv3.tmp");  // the temporary name cannot be made
    p->training->lesson = 4;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(p->save());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bytes_of(pilot_path("Ann")), before);
    fs::remove(dir_ / "pilots" / "Ann.kv3.tmp");
    // The same pilot saves once the obstacle is gone, so the failed attempt lost neither the
    // change nor the ability to save.
    EXPECT_TRUE(p->save());
    EXPECT_NE(bytes_of(pilot_path("Ann")), before);
}

TEST_F(PilotFileTest, AMissingCampaignSaveKeepsItsEntryWithANote) {
    full_pilot("Ann")->save();
    forget_all();
    // Only the saved game goes. The pilot's own file still lists mission 2.
    fs::remove(save_file("Ann0102.kv3"));
    ::testing::internal::CaptureStderr();
    korv3::PilotFile* p = korv3::pilot_register("Ann");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->campaign_games.size(), 3u);
    EXPECT_NE(err.find("pilots//games//Ann0102.kv3 is missing; the entry is kept"), std::string::npos) << err;
}

TEST_F(PilotFileTest, SelectingGames) {
    korv3::PilotFile* p = full_pilot("Ann");
    // The argument is a kind of game: 1 is the last campaign game, 2 the instant action, 3
    // multiplayer and 4 training. Another number such as 9 leaves the selection alone. The
    // accessor for a kind that is not selected gives null.
    p->select_game(1);
    EXPECT_EQ(p->current, p->campaign_games.back().get());
    EXPECT_EQ(p->campaign_game(), p->campaign_games.back().get());
    EXPECT_EQ(p->action_game(), nullptr);
    p->select_game(9);
    EXPECT_EQ(p->current, p->campaign_games.back().get());
    p->select_game(2);
    EXPECT_EQ(p->action_game(), p->action.get());
    EXPECT_EQ(p->current_store(), &p->action->store);
    p->select_game(4);
    EXPECT_EQ(p->training_game(), p->training.get());
    p->select_game(3);
    EXPECT_EQ(p->multiplayer_game(), p->multiplayer.get());
    // Here the argument is an index into the list of three, so 0 to 2 are accepted, while 3 and -1
    // are refused and change nothing.
    EXPECT_TRUE(p->select_campaign_game(0));
    EXPECT_FALSE(p->select_campaign_game(3));
    EXPECT_FALSE(p->select_campaign_game(-1));
    EXPECT_EQ(p->current, p->campaign_games[0].get());
}

TEST_F(PilotFileTest, KeepingACampaignStateAsksOnceForAMissionAlreadyListed) {
    korv3::PilotFile* p = full_pilot("Ann");  // holds 1/2 and 1/3
    p->select_campaign_game(1);               // 1/2 won: 1/3 is there already
    struct Case {
        std::int32_t answer;
        std::size_t current_index;
    };
    // Either answer makes the 1/3 entry at index 2 current. The answer decides only whether the
    // old game there stays or the newly won state replaces it.
    for (const Case& c : {Case{0, 2}, Case{1, 2}}) {
        // Each pass ends with 1/3 current, so 1/2 has to be selected again before it can be won
        // again.
        p->select_campaign_game(1);
        korv3::CampaignGame* existing = p->campaign_games[2].get();
        g_calls.clear();
        kv3test::g_box_answer = c.answer;
        // False does not mean failure here: true is returned only when the campaign is finished.
        EXPECT_FALSE(p->keep_campaign_game(true));
        ASSERT_EQ(p->campaign_games.size(), 3u);
        std::size_t boxes = 0;
        for (const auto& call : g_calls) boxes += call.what == "box" ? 1 : 0;
        EXPECT_EQ(boxes, 1u);
        EXPECT_EQ(p->current, p->campaign_games[c.current_index].get());
        if (c.answer == 1) {
            EXPECT_NE(p->campaign_games[2].get(), existing) << "yes puts the new game in its place";
            EXPECT_EQ(g_calls.back().what, "save");
            EXPECT_EQ(g_calls.back().path, "pilots//games//Ann0103.kv3");
        } else {
            EXPECT_EQ(p->campaign_games[2].get(), existing);
        }
    }
    // A new mission is appended without a question; lost, the game stays current.
    p->select_game(1);
    // The current game is now 1/3, and winning it leads to mission 4, which is not listed yet. The
    // single recorded call must therefore be the save, with no question box.
    g_calls.clear();
    EXPECT_FALSE(p->keep_campaign_game(true));
    EXPECT_EQ(p->campaign_games.size(), 4u);
    EXPECT_EQ(p->campaign_game()->mission, 4);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].what, "save");
    korv3::CampaignGame* now = p->campaign_game();
    EXPECT_FALSE(p->keep_campaign_game(false));
    EXPECT_EQ(p->current, now);
    p->select_game(0);
    EXPECT_FALSE(p->keep_campaign_game(true)) << "not a campaign game";
    // The newest entry is turned into operation 4, mission 6. A win there has no mission to
    // follow, so this is the call that returns true.
    korv3::CampaignGame* last = p->campaign_games.back().get();
    last->operation = 4;
    last->mission = 6;
    p->select_game(1);
    EXPECT_TRUE(p->keep_campaign_game(true)) << "the campaign is finished";
}

TEST_F(PilotFileTest, RenamingMovesTheFilesAndDeletingAnswers) {
    korv3::PilotFile* p = full_pilot("Ann");
    p->save();
    korv3::pilot_create("Bob");
    // The pilot Bob is in the list, and bob is the same name once case is folded.
    EXPECT_FALSE(p->rename("bob")) << "another pilot has it (folded)";
    // A pilot's own name is not a clash with itself.
    EXPECT_TRUE(p->rename("Ann"));
    ASSERT_TRUE(p->rename("Cat"));
    EXPECT_EQ(p->name(), "Cat");
    EXPECT_TRUE(fs::exists(pilot_path("Cat")));
    EXPECT_FALSE(fs::exists(pilot_path("Ann")));
    EXPECT_TRUE(fs::exists(save_file("Cat0102.kv3")));
    EXPECT_FALSE(fs::exists(save_file("Ann0102.kv3")));

    // Deleting frees the pilot, so the current pilot must be reset as well or it would point at
    // freed memory. The pointer p is dead from then on too.
    korv3::current_pilot() = p;
    EXPECT_FALSE(korv3::pilot_delete("Nobody"));
    EXPECT_TRUE(korv3::pilot_delete("Cat"));
    EXPECT_EQ(korv3::current_pilot(), nullptr);
    EXPECT_FALSE(fs::exists(pilot_path("Cat")));
    EXPECT_FALSE(fs::exists(save_file("Cat0103.kv3")));
    EXPECT_EQ(korv3::pilot_list().size(), 1u);
    // The name is gone from the list, so a second deletion finds nothing.
    EXPECT_FALSE(korv3::pilot_delete("Cat"));
}

// The write folder travels as a UTF-8 text to every file call of the pilots:
// one named in Greek, Japanese or accented letters takes a pilot's file and
// its saves, gives them back whole and moves them on a rename.
TEST_F(PilotFileTest, AWriteFolderNamedBeyondAsciiTakesThePilotAndGivesItBack) {
    for (const char8_t* folder : {u8"Πιλότοι", u8"操縦士の記録", u8"Café Ünter"}) {
        // The fixture names the folder in the system's own terms; the game is
        // handed its UTF-8 text.
        root_ = dir_.path() / fs::path(std::u8string(folder));
        // u8string() gives char8_t text, which does not convert to std::string by itself, so the
        // bytes are copied over one by one.
        const std::u8string text = root_.u8string();
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        // The game's paths are installed again after the folder is set, and root_ already names
        // the same place, so the helpers look where the game writes.
        korv3::set_write_folder(std::string(text.begin(), text.end()));
        korv3::install_game_paths();

        ASSERT_TRUE(full_pilot("Ann")->save());
        const std::string first = bytes_of(pilot_path("Ann"));
        // 249 bytes is the size of a new pilot with no campaign, so a larger file shows that the
        // games were written too.
        ASSERT_GT(first.size(), 249u) << "the pilot's file stands in the folder so named";
        forget_all();

        korv3::PilotFile* back = korv3::pilot_register("Ann");
        ASSERT_TRUE(back);
        ASSERT_EQ(back->campaign_games.size(), 3u);
        EXPECT_EQ(back->campaign_games[2]->mission, 3);
        EXPECT_EQ(back->lab->player.mech, 5);
        ASSERT_TRUE(back->save());
        EXPECT_EQ(bytes_of(pilot_path("Ann")), first);

        ASSERT_TRUE(back->rename("Cat"));
        EXPECT_TRUE(fs::exists(pilot_path("Cat")));
        EXPECT_FALSE(fs::exists(pilot_path("Ann")));
        EXPECT_TRUE(fs::exists(save_file("Cat0102.kv3")));
        EXPECT_TRUE(korv3::pilot_delete("Cat"));
        EXPECT_FALSE(fs::exists(pilot_path("Cat")));
        // The next folder uses the name Ann again. If it were still listed, pilot_create would
        // return the known pilot and write no file.
        forget_all();
    }
}

TEST_F(PilotFileTest, ReleasingOthersSavesTheChangedOnes) {
    korv3::PilotFile* keep = korv3::pilot_create("Keep");
    korv3::PilotFile* other = korv3::pilot_create("Other");
    other->training->lesson = 2;
    // The field is set directly, so the flag is raised by hand. It marks the pilot as one to be
    // saved when released.
    other->changed = true;
    const std::string before = bytes_of(pilot_path("Other"));
    // The current pilot is the one that stays. Other is saved, then dropped from the list, so its
    // pointer must not be used after the call.
    korv3::current_pilot() = keep;
    korv3::pilots_release_others();
    ASSERT_EQ(korv3::pilot_list().size(), 1u);
    EXPECT_EQ(korv3::pilot_list()[0].get(), keep);
    EXPECT_NE(bytes_of(pilot_path("Other")), before);
}

}  // namespace

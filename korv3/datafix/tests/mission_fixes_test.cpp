/*
 * Checks how data files of version 1.0 are recognised and what is then supplied for them: sounds,
 * archives, missing entries and corrected entries. A fixture builds a temporary game folder,
 * mounts it and records the size and checksum of each file it writes as those of 1.0 or 1.2. The
 * tests then call the hook functions directly, and the last one goes through the installed hooks.
 * The mount list, the fix tables and the cached version answers are global, so the fixture sets
 * them up before a test and clears them after it.
 */
#include "korv3/datafix/mission_fixes.h"

#include <gtest/gtest.h>

#include "draxel/qclass/qbd.h"
#include "korv3/datafix/world_patch.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/entry_edits.h"
#include "korv3/gamedata/data_version.h"
#include "draxel/qpaths/mounts.h"
#include "testing/qbd_writer.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace kv3test::qrd;

// Only one capture of stdout can be active at a time, so the body must not start another one.
std::string captured_stdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

TEST(GameDataPath, Normalises) {
    // Paths become lower case with forward slashes, and one leading "./" is dropped, so "././x"
    // keeps its second. The message library is the exception and gets its own mixed-case name, but
    // only at the top level: below "sub" it is lowered like any other file.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {".\\QBD\\Reader.qbd", "qbd/reader.qbd"},
        {"./qbd/c3/draxel.qbd", "qbd/c3/draxel.qbd"},
        {"././x", "./x"},
        {"./", ""},
        {".", "."},
        {"", ""},
        {"KORV3MSG.DLL", "Korv3Msg.dll"},
        {".\\korv3msg.dll", "Korv3Msg.dll"},
        {"sub\\Korv3Msg.dll", "sub/korv3msg.dll"},
        {"Force_Eff.IFR", "force_eff.ifr"},
    };
    for (const auto& c : cases) EXPECT_EQ(korv3::game_data_path(c.in), c.out) << c.in;
}

// A game folder in the mounts with invented 1.0 fingerprints for the files it
// holds. Entry names in archives and fix rows are all invented.
class GameData : public ::testing::Test {
protected:
    // The mount list is saved before it is replaced. The cache is emptied last, since answers from
    // an earlier test would otherwise stand for files of the same name in this folder.
    void SetUp() override {
        saved_ = korv3::mount_list();
        korv3::Mounts m;
        m.folders = {dir_.path().string()};
        korv3::set_mount_list(m);
        korv3::install_game_paths();
        clear_cache();
    }
    // Runs before the members are destroyed, so the table of known files is unset while rows_ and
    // names_, which it points into, still exist.
    void TearDown() override {
        qrdr::archives_end();
        korv3::set_known_game_files(nullptr, 0);
        korv3::set_borrowed_entries({});
        korv3::set_builtin_entries({});
        korv3::set_added_archives({});
        korv3::set_entry_fix_table({});
        korv3::set_mod_entry_test(nullptr);
        korv3::set_mount_list(saved_);
        clear_cache();
    }
    // Installing and removing the hooks forgets the cached version answers. It also leaves the
    // hooks removed, so a test that needs them must not call this after installing them.
    static void clear_cache() {
        korv3::install_data_hooks();
        korv3::remove_data_hooks();
    }
    // Writes a game file and records it as 1.0 (or as 1.2).
    void add_file(const std::string& game_path, const std::string& bytes, bool old = true) {
        const fs::path p = dir_.path() / game_path;
        fs::create_directories(p.parent_path());
        kv3test::write_file(p, bytes);
        // Each name is held by its own allocation. When names_ grows it moves only the pointers,
        // so the c_str() stored in an earlier row stays valid.
        names_.push_back(std::make_unique<std::string>(game_path));
        const auto size = static_cast<std::uint32_t>(bytes.size());
        const std::uint32_t crc = qutl::crc32(0, bytes.data(), bytes.size());
        rows_.push_back({names_.back()->c_str(), old ? size : 1u, crc, old ? 1u : size, crc, "", nullptr});
        // Handed over again after each file, because push_back can move the rows to another
        // address.
        korv3::set_known_game_files(rows_.data(), static_cast<int>(rows_.size()));
    }
    // Closes what was open before, so the given archive is the only one. Tests that need two open
    // at once reset and open them themselves.
    void open_archive(const char* game_path) {
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open(game_path, false)) << game_path;
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    std::vector<std::unique_ptr<std::string>> names_;
    std::vector<korv3::KnownFile> rows_;
};

TEST_F(GameData, OneZeroTestIsCachedUnderTheNormalisedPath) {
    add_file("qbd/reader.qbd", "old bytes");
    // Both contents are 9 bytes long, so after the cache is cleared only the checksum can tell
    // them apart.
    EXPECT_TRUE(korv3::is_1_0_file(".\\QBD\\Reader.qbd"));
    // Another content now: the cached answer stands for every spelling.
    kv3test::write_file(dir_.path() / "qbd/reader.qbd", "new bytes");
    EXPECT_TRUE(korv3::is_1_0_file("qbd/reader.qbd"));
    clear_cache();
    EXPECT_FALSE(korv3::is_1_0_file("qbd/reader.qbd"));
    EXPECT_FALSE(korv3::is_1_0_file("qbd/unknown.qbd"));
    fs::remove(dir_.path() / "qbd/reader.qbd");
    clear_cache();
    EXPECT_FALSE(korv3::is_1_0_file("qbd/reader.qbd"));
}

TEST_F(GameData, MessageLibraryInAnyCaseIsKnownByItsOwnName) {
    add_file("Korv3Msg.dll", "library");
    EXPECT_TRUE(korv3::is_1_0_file("KORV3MSG.DLL"));
    EXPECT_TRUE(korv3::is_1_0_file(".\\korv3msg.dll"));
}

TEST_F(GameData, SoundSubstitutes) {
    add_file("qbd/reader.qbd", "reader");
    // A missing "_2s" sound falls back to the name without that ending, in lower case:
    // SOIL_MUD_2S.WAV becomes soil_mud.wav. This holds for names that start with soil_ and for
    // mech_footfall itself, not for mech_footfall_x. The ending must close the name and may occur
    // only once.
    const struct {
        const char* name;
        bool found;
        const char* substitute;
    } cases[] = {
        {"mech_engine_np.wav", true, "mech_engine.wav"},
        {"SOIL_MUD_2S.WAV", true, "soil_mud.wav"},
        {"soil_grass_2s.wav", true, "soil_grass.wav"},
        {"Mech_Footfall_2s.wav", true, "mech_footfall.wav"},
        {"_2s.wav", false, ""},
        {"other_2s.wav", false, ""},
        {"mech_footfall_x_2s.wav", false, ""},
        {"soil_mud_2s.wav.bak", false, ""},
        {"soil_a_2s.wav_2s.wav", false, ""},
        {"a.wav", false, ""},
        {"soil_mud.wav", false, ""},
    };
    for (const auto& c : cases) {
        korv3::SoundSubstitute sub;
        sub.cut = 5.0f;
        EXPECT_EQ(korv3::on_sound_missing(c.name, &sub), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(sub.name, c.substitute) << c.name;
        }
    }
    korv3::SoundSubstitute sub;
    ASSERT_TRUE(korv3::on_sound_missing("MECH_ENGINE_NP.WAV", &sub));
    // Compared bit for bit, so a value that differs only in rounding fails too.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sub.cut), 0x3C02C658u);
    ASSERT_TRUE(korv3::on_sound_missing("soil_snow_2s.wav", &sub));
    // The same struct still holds the cut of the engine sound, so 0 here proves that the field is
    // written on each success.
    EXPECT_EQ(sub.cut, 0.0f);
    EXPECT_FALSE(korv3::on_sound_missing(nullptr, &sub));
}

TEST_F(GameData, SoundSubstitutesOnlyFor1_0) {
    add_file("qbd/reader.qbd", "reader", false);
    korv3::SoundSubstitute sub;
    EXPECT_FALSE(korv3::on_sound_missing("mech_engine_np.wav", &sub));
    EXPECT_FALSE(korv3::on_sound_missing("soil_mud_2s.wav", &sub));
}

// The zero byte in the middle shows that the archive is written by its given size and not as a
// string that ends at the first zero.
const unsigned char kAdded[] = {'q', 'b', 'd', 0, 1, 2};
const korv3::AddedArchive kAddedRows[] = {
    {"qbd\\c3\\readermp3.qbd", kAdded, sizeof kAdded},
    {"qbd\\c5\\readermp4.qbd", kAdded, 3},
};

TEST_F(GameData, AddsArchivesBesideA1_0World) {
    add_file("qbd/c3/draxel.qbd", "world");
    korv3::set_added_archives(kAddedRows);
    // No write folder: nothing is written.
    EXPECT_EQ(korv3::add_patch_data(), 0);

    kv3test::TempDir write;
    korv3::Mounts m = korv3::mount_list();
    m.write_folder = write.path().string();
    korv3::set_mount_list(m);
    // Starts at a value the function does not return here, so a body that was not run would be
    // noticed.
    int count = -1;
    const std::string log = captured_stdout([&] { count = korv3::add_patch_data(); });
    // The second row's world ("qbd\c5\draxel.qbd") is not a known 1.0 file.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(log, "kv3: 1.2 data: qbd\\c3\\readermp3.qbd added to the write dir\n");
    EXPECT_EQ(kv3test::read_file(write.path() / "qbd/c3/readermp3.qbd"),
              std::string(reinterpret_cast<const char*>(kAdded), sizeof kAdded));
    EXPECT_FALSE(fs::exists(write.path() / "qbd/c5/readermp4.qbd"));
    // Present now in a mount: not written again.
    EXPECT_EQ(korv3::add_patch_data(), 0);
}

TEST_F(GameData, AddsNothingBesideA1_2World) {
    add_file("qbd/c3/draxel.qbd", "world", false);
    korv3::set_added_archives(kAddedRows);
    // The write folder is set and the file is missing, so the version of the world is the only
    // reason left for writing nothing.
    kv3test::TempDir write;
    korv3::Mounts m = korv3::mount_list();
    m.write_folder = write.path().string();
    korv3::set_mount_list(m);
    EXPECT_EQ(korv3::add_patch_data(), 0);
}

TEST_F(GameData, MissingAddedArchiveTableIsLogged) {
    const std::string log = captured_stdout([] { EXPECT_EQ(korv3::add_patch_data(), 0); });
    // Said once per process; an earlier test may have said it already.
    EXPECT_TRUE(log.empty() || log.find("kv3: 1.2 data:") == 0) << log;
}

// Borrowed and built-in entries.
const std::string kNet = encode(list({text("nodes"), whole(3)}));

// Sets up an entry, net_07.qrd, that two archives lack. For readerm5 it can be borrowed from
// readerm6, where nodes is 3, and for readerm4 there is a built-in text with 40, so the number
// found tells which source supplied it.
class Missing : public GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        // The order is relied on later: rows_[0] must be readerm5 and rows_[2] readerm4.
        add_file("qbd/c4b/readerm5.qbd", kv3test::build_qbd({{"other.qrd", encode(whole(1))}}));
        add_file("qbd/c4b/readerm6.qbd", kv3test::build_qbd({{"net_07.qrd", kNet}}));
        add_file("qbd/c4b/readerm4.qbd", kv3test::build_qbd({{"x.qrd", encode(whole(2))}}));
        crc_ = qutl::crc32(0, kNet.data(), kNet.size());
        borrowed_[0] = {"qbd/c4b/readerm5.qbd", "net_07.qrd", "qbd/c4b/readerm6.qbd",
                        static_cast<std::uint32_t>(kNet.size()), crc_};
        korv3::set_borrowed_entries(borrowed_);
        korv3::set_builtin_entries(builtin_);
    }
    std::uint32_t crc_ = 0;
    korv3::BorrowedEntry borrowed_[1]{};
    // The second row has an unclosed list and a text without its end quote, for the case where a
    // built-in text does not parse.
    korv3::BuiltinEntry builtin_[2] = {{"qbd/c4b/readerm4.qbd", "net_07.qrd", "(\"nodes\" 40)"},
                                       {"qbd/c2/reader.qbd", "broken.qrd", "(\"open"}};
};

qrdr::Node expected_net(std::int32_t n) {
    const qrdr::Node items[] = {qrdr::make_text_node("nodes"), qrdr::make_int_node(n)};
    return qrdr::make_list_node(items);
}

// Takes over the node: it is a separate allocation and goes to free_node, while the expected list
// is a local whose children alone are freed. After a null the check returns before there is
// anything to free.
void expect_net(qrdr::Node* got, std::int32_t n) {
    ASSERT_NE(got, nullptr);
    qrdr::Node want = expected_net(n);
    EXPECT_TRUE(qrdr::node_equals(*got, want));
    qrdr::free_children(&want);
    qrdr::free_node(got);
}

TEST_F(Missing, BorrowedFromTheNeighbourWhileThe1_0ArchiveIsOpen) {
    open_archive("qbd/c4b/readerm5.qbd");
    EXPECT_TRUE(korv3::archive_is_open(".\\QBD\\C4B\\ReaderM5.qbd"));
    // The entry name is given in capitals and must still match the lower-case row.
    expect_net(korv3::on_entry_missing("NET_07.QRD"), 3);
    EXPECT_EQ(korv3::on_entry_missing("net_99.qrd"), nullptr);
    EXPECT_EQ(korv3::on_entry_missing(nullptr), nullptr);
}

TEST_F(Missing, BuiltInTextWhileOnlyTheOtherArchiveIsOpen) {
    open_archive("qbd/c4b/readerm4.qbd");
    EXPECT_FALSE(korv3::archive_is_open("qbd/c4b/readerm5.qbd"));
    // The row for borrowing belongs to readerm5, which is not open, so it is passed over and the
    // built-in one applies.
    expect_net(korv3::on_entry_missing("net_07.qrd"), 40);
}

TEST_F(Missing, SourceWithAnotherSizeOrCrcIsNotSuppliedNorTheBuiltInTried) {
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd/c4b/readerm5.qbd", false));
    ASSERT_TRUE(qrdr::archive_open("qbd/c4b/readerm4.qbd", false));
    // The installed table is read in place, so a change to the row takes effect at once. Flipping
    // the same bit a second time restores the checksum. While the row does not match its source,
    // the result is null and not 40, although readerm4 is open.
    borrowed_[0].crc ^= 1;
    EXPECT_EQ(korv3::on_entry_missing("net_07.qrd"), nullptr);
    borrowed_[0].crc ^= 1;
    borrowed_[0].size += 1;
    EXPECT_EQ(korv3::on_entry_missing("net_07.qrd"), nullptr);
    borrowed_[0].size -= 1;
    expect_net(korv3::on_entry_missing("net_07.qrd"), 3);
}

TEST_F(Missing, BorrowedEntryTakesTheFixesOfTheArchiveRead) {
    open_archive("qbd/c4b/readerm5.qbd");
    // The row names readerm5, the archive that lacks the entry, and not readerm6, from which the
    // bytes come. The fix then turns 3 into 4.
    korv3::FixRow fixes[] = {{"qbd/c4b/readerm5.qbd", "net_07.qrd", korv3::kFixReplace, "nodes", "3", "4"}};
    korv3::set_entry_fix_table(fixes);
    expect_net(korv3::on_entry_missing("net_07.qrd"), 4);
    // Rows that do not all apply leave the entry missing.
    fixes[0].old_value = "9";
    EXPECT_EQ(korv3::on_entry_missing("net_07.qrd"), nullptr);
}

TEST_F(Missing, NothingFor1_2Archives) {
    // Swaps the columns of the known sizes. This must come before the first question about these
    // files, since the answer is cached.
    rows_[0].size_10 = 1;  // readerm5 is no longer 1.0
    rows_[0].size_12 = static_cast<std::uint32_t>(fs::file_size(dir_.path() / "qbd/c4b/readerm5.qbd"));
    rows_[2].size_10 = 1;
    rows_[2].size_12 = static_cast<std::uint32_t>(fs::file_size(dir_.path() / "qbd/c4b/readerm4.qbd"));
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd/c4b/readerm5.qbd", false));
    ASSERT_TRUE(qrdr::archive_open("qbd/c4b/readerm4.qbd", false));
    EXPECT_EQ(korv3::on_entry_missing("net_07.qrd"), nullptr);
}

TEST_F(Missing, EntryOverrideForTheModComparison) {
    std::vector<std::string> asked;
    korv3::EntryLoader loader = [&](const char* archive, const char* entry) -> qrdr::Node* {
        asked.push_back(std::string(archive) + "|" + entry);
        // Allocated as a node of its own, because expect_net hands the result to free_node.
        qrdr::Node* node = qrdr::new_nodes(qrdr::kNone, 1);
        *node = expected_net(3);
        return node;
    };
    expect_net(korv3::entry_override("qbd/c4b/readerm5.qbd", "net_07.qrd", loader), 3);
    EXPECT_EQ(asked, std::vector<std::string>{"qbd/c4b/readerm6.qbd|net_07.qrd"});
    // A borrowed entry can only be read through the loader, so without one there is no result. The
    // built-in text below needs none.
    EXPECT_EQ(korv3::entry_override("qbd/c4b/readerm5.qbd", "net_07.qrd", nullptr), nullptr);
    // No archive needs to be open, and no version matters.
    expect_net(korv3::entry_override("qbd/c4b/readerm4.qbd", "net_07.qrd", nullptr), 40);
    EXPECT_EQ(korv3::entry_override("qbd/c2/reader.qbd", "broken.qrd", loader), nullptr);
    // Unlike the hooks, this compares the archive path as given, so the caller has to pass it
    // already normalised.
    EXPECT_EQ(korv3::entry_override("QBD/C4B/READERM4.QBD", "net_07.qrd", loader), nullptr);
    korv3::FixRow fixes[] = {{"qbd/c4b/readerm5.qbd", "net_07.qrd", korv3::kFixReplace, "nodes", "9", "4"}};
    korv3::set_entry_fix_table(fixes);
    EXPECT_EQ(korv3::entry_override("qbd/c4b/readerm5.qbd", "net_07.qrd", loader), nullptr);
}

// The 1.0 entry fixes.
const korv3::FixRow kWeaponFix[] = {
    {"qbd/reader.qbd", "weapons.qrd", korv3::kFixReplace, "speed", "1", "2"},
};

qrdr::Node weapons(std::int32_t speed) {
    const qrdr::Node items[] = {qrdr::make_text_node("speed"), qrdr::make_int_node(speed)};
    return qrdr::make_list_node(items);
}

bool has_speed(const qrdr::Node& node, std::int32_t speed) {
    qrdr::Node want = weapons(speed);
    const bool same = qrdr::node_equals(node, want);
    qrdr::free_children(&want);
    return same;
}

// The installed test is a plain function pointer that can capture nothing, so the loop below
// steers it through this global.
bool g_mod_changes = false;
bool mod_test(const char* archive, const char* entry) {
    // Matches only the normalised names. The loop passes WEAPONS.QRD, so the mod case works only
    // if the name is lowered before this function is asked.
    return g_mod_changes && std::string_view(archive) == "qbd/reader.qbd" &&
           std::string_view(entry) == "weapons.qrd";
}

TEST_F(GameData, EntryFixesApplyTo1_0DataNotToModsOr1_2) {
    korv3::set_entry_fix_table(kWeaponFix);
    korv3::set_mod_entry_test(&mod_test);
    add_file("qbd/reader.qbd", "reader");
    const struct {
        const char* what;
        bool old;
        bool mod;
        const char* archive;
        std::int32_t want;
    } cases[] = {
        {"1.0", true, false, ".\\QBD\\Reader.qbd", 2},
        {"1.0 replaced by a mod", true, true, "qbd/reader.qbd", 1},
        {"1.2", false, false, "qbd/reader.qbd", 1},
    };
    for (const auto& c : cases) {
        // The file content "reader" is 6 bytes long, so the 6 marks the version that the file is
        // taken for.
        rows_[0].size_10 = c.old ? 6u : 1u;
        rows_[0].size_12 = c.old ? 1u : 6u;
        // All three cases use the same file, and the answer for the first would otherwise be kept
        // for the others.
        clear_cache();
        g_mod_changes = c.mod;
        qrdr::Node node = weapons(1);
        korv3::on_entry_loaded(c.archive, "WEAPONS.QRD", &node);
        EXPECT_TRUE(has_speed(node, c.want)) << c.what;
        qrdr::free_children(&node);
    }
    g_mod_changes = false;
    qrdr::Node node = weapons(1);
    EXPECT_FALSE(korv3::fix_1_0_entry(nullptr, "weapons.qrd", &node));
    EXPECT_FALSE(korv3::fix_1_0_entry("qbd/reader.qbd", nullptr, &node));
    EXPECT_FALSE(korv3::fix_1_0_entry("qbd/reader.qbd", "weapons.qrd", nullptr));
    // The comparison fixes ignore version and mods.
    korv3::fix_entry_for_compare("qbd/reader.qbd", "weapons.qrd", &node);
    EXPECT_TRUE(has_speed(node, 2));
    qrdr::free_children(&node);
}

TEST_F(GameData, HooksAreInstalledAndRemoved) {
    korv3::install_data_hooks();
    add_file("qbd/c4b/readerm5.qbd", kv3test::build_qbd({{"a.qrd", encode(whole(1))}}));
    open_archive("qbd/c4b/readerm5.qbd");
    korv3::BuiltinEntry rows[] = {{"qbd/c4b/readerm5.qbd", "gone.qrd", "()"}};
    korv3::set_builtin_entries(rows);
    // No archive holds this entry. The load fails, the installed hook is asked, and the built-in
    // "()" comes back as an empty list.
    qrdr::Node* node = qrdr::load_entry("gone.qrd");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type, qrdr::kList);
    qrdr::free_node(node);
    // The sound module asks the data fixes for missing sounds.
    EXPECT_EQ(qsnd::substitute_hook(), &korv3::on_sound_missing);
    // The world reader hands each world file it opens to the world patch.
    EXPECT_EQ(qcls::qbd_open_filter(), &korv3::patch_on_open);
    korv3::remove_data_hooks();
    // The archive is still open and the built-in row still set, so the missing hook alone makes
    // the same load fail.
    EXPECT_EQ(qrdr::load_entry("gone.qrd"), nullptr);
    EXPECT_EQ(qsnd::substitute_hook(), nullptr);
    EXPECT_EQ(qcls::qbd_open_filter(), nullptr);
}

}  // namespace

#include "upgrades/json/mod_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"
#include "upgrades/json/reader_json.h"
#include "upgrades/json/tests/stored_zip.h"

namespace {

class ModFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = korv3::mount_list();
        korv3::add_mod_mount((dir / "one").string());
        korv3::add_mod_mount((dir / "two").string());
    }
    void TearDown() override {
        korv3::set_mount_list(saved_);
        qrdr::set_mod_sources({});
    }

    // A zip of (name, text) pairs, deflated or stored.
    void make_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
                  bool deflate = true) {
        kv3test::write_file(path, zip_test::zip_of(files, deflate));
    }

    struct Answer {
        int result;
        std::string text;
        std::string path;
        std::string message;
    };
    Answer ask(int n, const std::string& file, const std::string& folder = "qbd\\",
               const std::string& base = "reader") {
        Answer a{0, "", "", ""};
        a.result = korv3::read_mod_file_or_zip(n, folder, base, file, a.text, a.path, a.message);
        return a;
    }

    kv3test::TempDir dir;
    korv3::Mounts saved_;
};

TEST_F(ModFilesTest, ALooseFileComesFirstThenTheZipStandingForTheFolder) {
    kv3test::write_file(dir / "one/qbd/reader/aiv.qrd.json", "[1]");
    make_zip((dir / "one/qbd/reader.zip").string(), {{"aiv.qrd.json", "[2]"}, {"HUD.QRD.JSON", "[3]"}});
    make_zip((dir / "two/qbd/reader.zip").string(), {{"sub/aiv.qrd.json", "[4]"}}, false);

    Answer a = ask(0, "aiv.qrd.json");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "[1]");
    EXPECT_EQ(a.path, (dir / "one/qbd/reader/aiv.qrd.json").string());

    a = ask(0, "hud.qrd.json");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "[3]");
    EXPECT_EQ(a.path, (dir / "one/qbd/reader.zip").string() + ":HUD.QRD.JSON");

    // The zip's entries must sit at its top; a file in a zip folder is no match.
    a = ask(1, "aiv.qrd.json");
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(ask(0, "none.qrd.json").result, 0);
    // Mods past the mounted ones, and names a mod may not serve, give nothing.
    EXPECT_EQ(ask(2, "aiv.qrd.json").result, 0);
    EXPECT_EQ(ask(-1, "aiv.qrd.json").result, 0);
    kv3test::write_file(dir / "one/saves/reader/x.json", "[5]");
    EXPECT_EQ(ask(0, "x.json", "saves/").result, 0);
}

TEST_F(ModFilesTest, AZipThatDoesNotReadIsRefusedWithItsReason) {
    kv3test::write_file(dir / "one/qbd/reader.zip", "PK this is not a zip at all");
    Answer a = ask(0, "aiv.qrd.json");
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.message, "not a zip the game can read");
    EXPECT_EQ(a.path, (dir / "one/qbd/reader.zip").string());

    // A stored entry whose bytes were damaged after the zip was made.
    const std::string zip = (dir / "two/qbd/reader.zip").string();
    make_zip(zip, {{"aiv.qrd.json", "[12345]"}}, false);
    std::string bytes = kv3test::read_file(zip);
    const std::size_t at = bytes.find("[12345]");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = '9';
    kv3test::write_file(zip, bytes);
    a = ask(1, "aiv.qrd.json");
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.message, "aiv.qrd.json: CRC does not match (a damaged download?)");
    EXPECT_EQ(a.path, zip + ":aiv.qrd.json");
}

TEST_F(ModFilesTest, AZipEntryClaimingAHugeSizeIsNotRead) {
    const std::string zip = (dir / "one/qbd/reader.zip").string();
    make_zip(zip, {{"aiv.qrd.json", "[1]"}}, false);
    std::string bytes = kv3test::read_file(zip);
    // The uncompressed size of the central directory record (offset 24).
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    const unsigned huge = 0x40000000u;
    for (int i = 0; i < 4; ++i) bytes[central + 24 + i] = static_cast<char>((huge >> (8 * i)) & 0xff);
    kv3test::write_file(zip, bytes);
    kv3test::save_seed("fuzz_zip", "mod-huge-size.zip", bytes);
    const Answer a = ask(0, "AIV.qrd.json");
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.message, "larger than 256 MiB, more than a mod's file may hold");
    EXPECT_EQ(a.path, zip + ":aiv.qrd.json");
}

TEST_F(ModFilesTest, LooseFilesOfAnySizeUpToTheCapAndZipNamesByTheirLowerCase) {
    // Loose first: a zip beside it is not even opened (this one would not read).
    kv3test::write_file(dir / "one/qbd/reader/aiv.qrd.json", "");
    kv3test::write_file(dir / "one/qbd/reader.zip", "no zip");
    const std::string big(40000, 'b');
    kv3test::write_file(dir / "one/qbd/reader/big.qrd.json", big);
    // Past the cap (sparse, so cheap to make). Made with the others: a mod's
    // names are listed once a run, at its first lookup.
    const std::filesystem::path huge = dir / "one/qbd/reader/huge.qrd.json";
    kv3test::write_file(huge, "[");
    std::filesystem::resize_file(huge, (std::uintmax_t{256} << 20) + 1);
    Answer a{0, "left from before", "", ""};
    a.result = korv3::read_mod_file_or_zip(0, "qbd\\", "reader", "aiv.qrd.json", a.text, a.path, a.message);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(ask(0, "big.qrd.json").text, big);

    // Past the cap: refused before reading.
    a = ask(0, "huge.qrd.json");
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(a.path, huge.string());
    EXPECT_EQ(a.message, "larger than 256 MiB, more than a mod's file may hold");

    // Zip names: the first in the directory whose lower case matches; a name
    // asked for is lowered too; the answer 0 empties what the bytes held.
    const std::string zip = (dir / "two/qbd/reader.zip").string();
    make_zip(zip, {{"Mech.QRD.json", "[1]"}, {"mech.qrd.JSON", "[2]"}, {"MechX.qrd.json", "[3]"}});
    a = ask(1, "MECH.qrd.json");
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.text, "[1]");
    EXPECT_EQ(a.path, zip + ":Mech.QRD.json");
    a = Answer{0, "left from before", "", ""};
    a.result = korv3::read_mod_file_or_zip(1, "qbd\\", "reader", "none.qrd.json", a.text, a.path, a.message);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.text, "");
}

TEST_F(ModFilesTest, AModsJsonEntryBecomesSixItemsUnderACountOfSeven) {
    kv3test::write_file(dir / "one/qbd/reader/x.qrd.json", "[1, -2, 3.5, \"A\", null, []]");
    const Answer a = ask(0, "x.qrd.json");
    ASSERT_EQ(a.result, 1);
    std::string error = "left from before";
    qrdr::Node* root = qrdr::reader_from_json(a.text, &error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(error, "");
    const qrdr::Node* items = root->value.list;
    EXPECT_EQ(items[0].type, qrdr::kWhole);
    EXPECT_EQ(items[0].value.i, 7);
    EXPECT_EQ(items[1].value.i, 1);
    EXPECT_EQ(items[2].value.i, -2);
    EXPECT_EQ(items[3].type, qrdr::kDecimal);
    EXPECT_EQ(items[3].value.f, 3.5f);
    EXPECT_EQ(items[4].type, qrdr::kText);
    EXPECT_STREQ(items[4].value.text, "A");
    for (int i : {5, 6}) {
        EXPECT_EQ(items[i].type, qrdr::kList) << i;
        EXPECT_EQ(items[i].value.list[0].value.i, 1) << i;
    }
    EXPECT_EQ(items[7].type, qrdr::kNone);
    qrdr::free_node(root);
}

TEST_F(ModFilesTest, InstallFillsTheReadersModSources) {
    korv3::install_mod_entry_sources();
    const qrdr::ModSources& m = qrdr::mod_sources();
    ASSERT_NE(m.mod_count, nullptr);
    ASSERT_NE(m.mod_path_in, nullptr);
    ASSERT_NE(m.read_mod_file_or_zip, nullptr);
    ASSERT_NE(m.reader_from_json, nullptr);
    EXPECT_EQ(m.mod_count(), 2);

    // The mod-path rule takes game paths with backslashes and any letter case.
    kv3test::write_file(dir / "two/QBD/Aiv.qrd", "(1)");
    EXPECT_EQ(m.mod_path_in(1, "qbd\\aiv.qrd"), (dir / "two/QBD/Aiv.qrd").string());
    EXPECT_EQ(m.mod_path_in(0, "qbd\\aiv.qrd"), "");

    std::string message;
    qrdr::Node* node = m.reader_from_json("[1]", message);
    EXPECT_NE(node, nullptr);
    qrdr::free_node(node);

    qrdr::set_mod_sources({});
    EXPECT_EQ(qrdr::mod_sources().mod_count, nullptr);
}

}  // namespace

// From bytes laid out by the container's and the binary form's tables alone
// (written here by python3's struct module, independently of the project's
// writers) to values read through the lookups: the game's data mounted as a
// folder, the archive opened by its game path, its entries listed and read, and
// a mod laid over it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "testing/testing.h"
#include "upgrades/json/mod_files.h"

namespace {

// Writes argv[1] as a .qbd whose footer count is the number of entries plus
// argv[2].
constexpr const char* kMakeQbd = R"PY(
import struct, sys

def whole(v): return struct.pack('<Ii', 1, v)
def decimal(v): return struct.pack('<If', 2, v)
def text(s):
    b = s.encode('cp1252')
    return struct.pack('<Ii', 3, len(b)) + b
def lst(items): return struct.pack('<Ii', 4, len(items) + 1) + b''.join(items)

mech = lst([text('name'), text('Atlas'),
            lst([text('armor'), lst([whole(1), whole(-2), whole(3)])]),
            text('speed'), decimal(4.5)])
hud = lst([text('mode'), whole(7)])
entries = [('mech.qrd', mech), ('HUD.QRD', hud)]

data = b''
index = b''
for name, body in entries:
    # offset, size, 64-byte NUL-padded name, 76 reserved zero bytes
    index += struct.pack('<iI64s76x', len(data), len(body), name.encode('ascii'))
    data += body
footer = struct.pack('<ii', 1, len(entries) + int(sys.argv[2]))
with open(sys.argv[1], 'wb') as f:
    f.write(data + index + footer)
)PY";

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = korv3::mount_list();
        kv3test::write_file(dir / "make_qbd.py", kMakeQbd);
        korv3::add_mount((dir / "game").string());
        korv3::install_game_paths();
        korv3::switches().fixes = 1;
    }
    void TearDown() override {
        qrdr::archives_end();
        qrdr::set_mod_sources({});
        qutl::set_game_file_opener(nullptr);
        korv3::set_mount_list(saved_);
    }

    void make_qbd(const std::string& game_path, int count_off_by) {
        const std::string out = (dir / "game" / game_path).string();
        kv3test::write_file(out, "");
        ASSERT_EQ(kv3test::run("python3 '" + (dir / "make_qbd.py").string() + "' '" + out + "' " +
                               std::to_string(count_off_by)),
                  0);
        kv3test::save_seed("fuzz_qbd", "end-to-end-" + std::to_string(count_off_by) + ".qbd",
                           kv3test::read_file(out));
    }

    kv3test::TempDir dir;
    korv3::Mounts saved_;
};

TEST_F(EndToEnd, AnArchiveOfTheMountedGameDataIsListedAndRead) {
    make_qbd("qbd/reader.qbd", 0);
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd\\reader.qbd", true));

    const qrdr::ReaderState& state = qrdr::reader_state();
    ASSERT_EQ(state.archives.size(), 1u);
    const qutl::Archive& archive = *state.archives[0];
    EXPECT_STREQ(archive.path, "qbd\\reader.qbd");
    ASSERT_EQ(archive.count, 2);
    std::vector<std::string> names;
    for (int i = 0; i < archive.count; ++i) names.emplace_back(archive.index[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"mech.qrd", "HUD.QRD"}));
    EXPECT_EQ(archive.index[0].offset, 0);
    EXPECT_EQ(archive.index[1].offset, static_cast<std::int32_t>(archive.index[0].size));

    qrdr::Node* mech = nullptr;
    testing::internal::CaptureStdout();
    mech = qrdr::load_entry("missions\\c1\\MECH.qrd");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no defect to explain
    ASSERT_NE(mech, nullptr);
    EXPECT_TRUE(qrdr::entry_defects().empty());
    EXPECT_STREQ(qrdr::get_text(mech, "name"), "Atlas");
    // "armor" lies inside a nested list: the search goes into it.
    std::int32_t armor[3] = {};
    ASSERT_TRUE(qrdr::get_int3(mech, "armor", armor));
    EXPECT_EQ(armor[0], 1);
    EXPECT_EQ(armor[1], -2);
    EXPECT_EQ(armor[2], 3);
    const qrdr::Node* armor_list = qrdr::find_value(mech, "armor");
    ASSERT_NE(armor_list, nullptr);
    ASSERT_EQ(armor_list->type, qrdr::kList);
    EXPECT_EQ(armor_list->value.list[0].value.i, 4);           // three items and the count itself
    EXPECT_EQ(qrdr::find_in_list(mech, "armor", 1), nullptr);  // not at the top level
    float speed = 0;
    ASSERT_TRUE(qrdr::get_float(mech, "speed", &speed));
    EXPECT_EQ(speed, 4.5f);
    qrdr::free_node(mech);

    qrdr::Node* hud = qrdr::load_entry("hud.qrd");
    std::int32_t mode = 0;
    ASSERT_TRUE(qrdr::get_int(hud, "mode", &mode));
    EXPECT_EQ(mode, 7);
    qrdr::free_node(hud);

    EXPECT_EQ(qrdr::load_entry("absent.qrd"), nullptr);
}

// The archive's data is shorter than one index record, so a count one too high
// asks for an index larger than the file.
TEST_F(EndToEnd, AFooterCountOffByOneIsRefused) {
    make_qbd("qbd/reader.qbd", 1);
    qrdr::archives_reset();
    EXPECT_FALSE(qrdr::archive_open("qbd\\reader.qbd", true));
    EXPECT_TRUE(qrdr::reader_state().archives.empty());
    EXPECT_EQ(qrdr::reader_state().primary, nullptr);
}

TEST_F(EndToEnd, AModReplacesAnEntryWithItsJsonForm) {
    make_qbd("qbd/reader.qbd", 0);
    korv3::add_mod_mount((dir / "mod").string());
    korv3::install_mod_entry_sources();
    kv3test::write_file(dir / "mod/qbd/reader/hud.qrd.json",
                        "[\"mode\", 9, \"scale\", 1.25, \"title\", \"\\u00c9t\\u00e9\"]");
    kv3test::write_file(dir / "mod/qbd/reader/new.qrd.json", "[\"mode\", 3, \"none\", null]");
    qrdr::archives_reset();
    ASSERT_TRUE(qrdr::archive_open("qbd\\reader.qbd", false));

    testing::internal::CaptureStdout();
    qrdr::Node* hud = qrdr::load_entry("hud.qrd");
    qrdr::Node* added = qrdr::load_entry("new.qrd");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: mod: " + (dir / "mod/qbd/reader/hud.qrd.json").string() +
                  " instead of qbd\\reader.qbd's entry\n"
                  "kv3: mod: " +
                  (dir / "mod/qbd/reader/new.qrd.json").string() + " added to qbd\\reader.qbd\n");
    std::int32_t mode = 0;
    ASSERT_TRUE(qrdr::get_int(hud, "mode", &mode));
    EXPECT_EQ(mode, 9);
    float scale = 0;
    ASSERT_TRUE(qrdr::get_float(hud, "scale", &scale));
    EXPECT_EQ(scale, 1.25f);
    EXPECT_STREQ(qrdr::get_text(hud, "title"), "\xC9t\xE9");  // Windows-1252
    ASSERT_TRUE(qrdr::get_int(added, "mode", &mode));
    EXPECT_EQ(mode, 3);
    qrdr::free_node(hud);
    qrdr::free_node(added);

    // The archive's own entry is read again once the mod is gone.
    qrdr::set_mod_sources({});
    hud = qrdr::load_entry("hud.qrd");
    ASSERT_TRUE(qrdr::get_int(hud, "mode", &mode));
    EXPECT_EQ(mode, 7);
    qrdr::free_node(hud);
}

}  // namespace

// The mod JSON lookup of a world file: which mod and which form decide, the
// folder and zip readers, and the world reader's slot filled with it.

#include "upgrades/json/mod_json_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qclass/qbd.h"
#include "draxel/qpaths/mounts.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"
#include "tolvek/archive/zip.h"
#include "upgrades/json/tests/stored_zip.h"
#include "upgrades/json/tests/world_json.h"

namespace {

namespace fs = std::filesystem;
using world_json::Documents;
using zip_test::stored_zip;

// Documents is a std::map, so the pairs come out in name order: materials.json, metadata.json,
// models.json, nodes.json, textures.json. The folder goes in front of each name as it stands, so a
// caller gives it with its closing slash, as in "draxel/".
std::vector<std::pair<std::string, std::string>> entries(const Documents& d, const std::string& folder = "") {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, text] : d) out.emplace_back(folder + name, text);
    return out;
}

void put_folder(const fs::path& folder, const Documents& d) {
    for (const auto& [name, text] : d) kv3test::write_file(folder / name, text);
}

// Two mods in a temporary folder, "one" mounted ahead of "two", and a lookup whose three outputs
// stay in members for the test to read. The mount list is shared by the whole program, so the
// fixture starts from an empty list and puts the former one back at the end.
class ModJsonLookup : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = korv3::mount_list();
        korv3::set_mount_list({});
        korv3::add_mod_mount((dir_ / "one").string());
        korv3::add_mod_mount((dir_ / "two").string());
        fs::create_directories(dir_ / "one");
        fs::create_directories(dir_ / "two");
    }
    void TearDown() override { korv3::set_mount_list(saved_); }

    // source_ and error_ get a marker text before the call, so a test can tell an output the
    // lookup left alone from one it set to empty.
    int lookup(const char* path) {
        out_.clear();
        source_ = "untouched";
        error_ = "untouched";
        return korv3::draxel_from_mods(path, &out_, &source_, &error_);
    }
    fs::path mod(int n) const { return dir_ / (n == 0 ? "one" : "two"); }
    // A source as the lookup names it: the mod's folder as it was mounted,
    // then the game's path in it, joined by "/" on both systems.
    std::string named(int n, const std::string& rest) const { return mod(n).string() + "/" + rest; }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    std::string out_, source_, error_;
};

// The expected bytes come from the same converter fed straight from the map, so a comparison
// checks how the lookup finds the documents and not the archive's layout. A name that is not in
// the map reads as an empty text. A failed conversion is reported, but the function still returns
// the bytes it has.
std::string converted(const Documents& d) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(qcls::draxel_from_json(
        [&](std::string_view name) {
            const auto it = d.find(std::string(name));
            return it == d.end() ? std::string() : it->second;
        },
        &bytes, &error))
        << error;
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(ModJsonLookup, NothingMountedOrNoPathAnswersZeroAtOnce) {
    EXPECT_EQ(lookup(nullptr), 0);
    EXPECT_EQ(lookup(""), 0);
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), 0) << "no mod holds any form";
    // The folder is written with no mod mounted: a complete world lies on disk, yet the lookup
    // answers 0 and touches neither text.
    korv3::set_mount_list({});
    put_folder(mod(0) / "qbd" / "w1" / "draxel", world_json::sample_world());
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), 0);
    EXPECT_EQ(source_, "untouched");
    EXPECT_EQ(error_, "untouched");
}

TEST_F(ModJsonLookup, TheFirstModThatHoldsAnyFormDecides) {
    // The first mod's plain archive ends the search with 0, though the second mod holds a folder
    // that would convert. So 0 does not mean that no mod has the file.
    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.qbd", "the mod's own archive");
    put_folder(mod(1) / "qbd" / "w1" / "draxel", world_json::sample_world());
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), 0);
    EXPECT_EQ(lookup("qbd\\w2\\draxel.qbd"), 0);
    put_folder(mod(1) / "qbd" / "w2" / "draxel", world_json::sample_world());
    // A mod changed takes a new start: the mods mounted again.
    const korv3::Mounts mounted = korv3::mount_list();
    korv3::set_mount_list({});
    korv3::set_mount_list(mounted);
    EXPECT_EQ(lookup("qbd\\w2\\draxel.qbd"), 1) << "backslashes give the same prefix";
    // The source is written with forward slashes though the path came with backslashes, and a
    // folder's name ends in a slash where a zip's does not.
    EXPECT_EQ(source_, named(1, "qbd/w2/draxel/"));
    EXPECT_EQ(out_, converted(world_json::sample_world()));
}

TEST_F(ModJsonLookup, TheFolderComesBeforeTheZipAndTheZipBeforeTheFile) {
    Documents broken = world_json::sample_world();
    // Metadata without its sizes makes the zip fail with a known message, so the first result of 1
    // can only come from the folder.
    broken["metadata.json"] = "{}";
    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.zip", stored_zip(entries(broken)));
    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.qbd", "the mod's own archive");
    put_folder(mod(0) / "qbd" / "w1" / "draxel", world_json::sample_world());
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), 1) << error_;

    // With the folder gone the zip decides, and its failure is final: the answer is -1, with no
    // fall to the archive beside it.
    fs::remove_all(mod(0) / "qbd" / "w1" / "draxel");
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), -1);
    EXPECT_EQ(source_, named(0, "qbd/w1/draxel.zip"));
    EXPECT_EQ(error_, "metadata.json: line 1 (at $): no \"material_array_size\"");

    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.zip",
                        stored_zip(entries(world_json::sample_world())));
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), 1) << error_;
    EXPECT_EQ(out_, converted(world_json::sample_world()));

    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.zip", "not a zip at all");
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), -1);
    EXPECT_EQ(error_, "not a zip the game can read");
    EXPECT_EQ(source_, named(0, "qbd/w1/draxel.zip"));
}

TEST_F(ModJsonLookup, AMetadataFileFoundWithoutRegardToCase) {
    Documents d = world_json::sample_world();
    // This has to be a copy, since the erase on the next line destroys the map's own text.
    const std::string metadata = d["metadata.json"];
    d.erase("metadata.json");
    put_folder(mod(0) / "qbd" / "w1" / "draxel", d);
    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel" / "METADATA.JSON", metadata);
    // Differs from the old game: the folder's documents are matched without
    // regard to case too, as the mod's other files are.
    const int found = lookup("qbd/w1/draxel.qbd");
    EXPECT_EQ(source_, named(0, "qbd/w1/draxel/"));
    EXPECT_EQ(found, 1) << error_;
    EXPECT_EQ(out_, converted(world_json::sample_world()));
}

TEST_F(ModJsonLookup, ZipDocumentsMustLieAtItsRoot) {
    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.zip",
                        stored_zip(entries(world_json::sample_world(), "draxel/")));
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), -1);
    // Searching back from position 0 can match only at the start, so this pins the document named
    // and leaves the rest of the message open.
    EXPECT_EQ(error_.rfind("metadata.json: ", 0), 0u) << error_;
}

TEST_F(ModJsonLookup, OfTwoZipEntriesDifferingInCaseTheFirstThatReadsWins) {
    auto files = entries(world_json::sample_world());
    Documents broken;
    broken["NODES.JSON"] = "[5]";
    // The bad entry goes ahead of the good nodes.json, which stays in the zip. The error names the
    // document as it was asked for, "nodes.json", not as the entry spells it.
    files.insert(files.begin(), {"NODES.JSON", "[5]"});
    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.zip", stored_zip(files));
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), -1);
    EXPECT_EQ(error_, "nodes.json: line 1 (at $[0]): not an object ({..})");

    // A first entry that does not read (its CRC is wrong) reads as absent.
    std::string zip = stored_zip(files);
    // The local header takes 30 bytes and the name 10, so index 40 is the first data byte, where
    // '[' (0x5B) xor 0x20 gives '{' (0x7B). The stored CRC still belongs to "[5]", so the entry
    // fails its check and the later nodes.json is taken.
    zip[30 + 10] ^= 0x20;  // the first entry's data: "[5]" -> "{5]"
    kv3test::write_file(mod(0) / "qbd" / "w1" / "draxel.zip", zip);
    EXPECT_EQ(lookup("qbd/w1/draxel.qbd"), 1) << error_;
}

TEST_F(ModJsonLookup, TheWorldReadersSlotTakesTheModsWorld) {
    korv3::install_draxel_from_mods();
    put_folder(mod(0) / "qbd" / "w1" / "draxel", world_json::sample_world());
    std::string bytes, source, error;
    EXPECT_EQ(qcls::draxel_from_mod("qbd/w1/draxel.qbd", &bytes, &source, &error), 1);
    EXPECT_EQ(bytes, converted(world_json::sample_world()));
    // The slot outlives the test, so it is emptied for whatever runs next in the same program.
    qcls::set_draxel_from_mod(nullptr);
}

}  // namespace

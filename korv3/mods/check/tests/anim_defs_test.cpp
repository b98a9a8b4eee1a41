/*
 * Tests the animation definition files of mods: reading an archive's layout, merging definitions
 * into it, choosing which mod's file wins, and reading the model files the definitions need.
 * Hand-encoded archives exercise the byte layout, temporary mod folders the order and clash rules,
 * and full world loads the whole path from mounts to the animation table. Mounts, scene, models
 * and installed readers are global, so the fixtures that use them reset them around each test.
 * Later groups cover the build for the original game and what the mod check reports about the same
 * files.
 */
#include "korv3/mods/check/anim_defs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/qeff_anim_json.h"
#include "draxel/qeffect/tests/anim_json_fixture.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mods/check/mod_check.h"
#include "testing/mechlib_json.h"
#include "testing/testing.h"

namespace {

namespace ad = korv3::anim_defs;
namespace fs = std::filesystem;
using kv3test::TempDir;
using kv3test::write_file;

// Writes four bytes with the lowest first, whatever the byte order of the machine; 0x7fffffff
// becomes ff ff ff 7f.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// One encoded definition: the names, table counts (objects, nodes, lights,
// dynamic sounds) with element names (element 0 left empty), a reset block of
// `reset` bytes and `seqs` empty sequence blocks; `mark` fills an unread byte.
struct Enc {
    // The order of the members matters, since the tests fill them by position: {"c", "three", "c",
    // {}, {}, {}, {}, 7, 0, 'R'} is a definition with empty tables, 7 reset bytes, no sequences
    // and the mark 'R'.
    std::string name = {}, anim_name = {}, root = {};
    std::vector<std::string> objects = {}, nodes = {}, lights = {}, sounds = {};
    int reset = 0;
    int seqs = 0;
    char mark = 0;
};

// Two names of element size 40 give 120 bytes, with the names at 40 and 80 after the blank element
// 0. No names give no bytes at all, which matches the count of 0 that encode() writes. A name must
// be shorter than its element.
std::string table(const std::vector<std::string>& names, std::size_t size) {
    if (names.empty()) return {};
    std::string out((names.size() + 1) * size, '\0');
    for (std::size_t k = 0; k < names.size(); ++k) std::memcpy(&out[(k + 1) * size], names[k].data(), names[k].size());
    return out;
}

// Lays out a 316-byte head, the tables, the reset block with its data and the sequence blocks.
// With no tables, 5 reset bytes and 2 sequences the size is 316 + 64 + 5 + 128 = 513.
std::string encode(const Enc& e) {
    std::string d(316, '\0');
    std::memcpy(&d[0], e.anim_name.data(), e.anim_name.size());
    std::memcpy(&d[32], e.name.data(), e.name.size());
    std::memcpy(&d[68], e.root.data(), e.root.size());
    // Lies between the name and the root. Two definitions with the same key can so differ in one
    // byte, and a merge test can tell which of them survived.
    d[64] = e.mark;
    d[264] = static_cast<char>(e.seqs);
    // The blank element 0 is counted, so one name gives 2, while an empty table gives 0 and not 1.
    const auto count = [](const std::vector<std::string>& v) { return static_cast<char>(v.empty() ? 0 : v.size() + 1); };
    d[265] = count(e.objects);
    d[266] = count(e.nodes);
    d[267] = count(e.lights);
    d[269] = count(e.sounds);
    // The tables follow one another without offsets, so their order and element sizes must agree
    // with the counts above; a swap would move whatever comes after.
    d += table(e.objects, 96) + table(e.nodes, 40) + table(e.lights, 44) + table(e.sounds, 44);
    std::string block(64, '\0');
    // The last four bytes of the 64-byte reset block hold the length of the data that follows it.
    // One test overwrites this field to claim more data than there is.
    put32(block, 60, static_cast<std::uint32_t>(e.reset));
    d += block + std::string(static_cast<std::size_t>(e.reset), 'r');
    for (int s = 0; s < e.seqs; ++s) d += std::string(64, '\0');
    return d;
}

// An archive of `n` list records, the definitions given (the first is the
// keyless definition 0) and a tail.
std::string archive(std::uint32_t n, const std::vector<std::string>& defs, const std::string& tail = "TAIL") {
    // A 12-byte header, 84 bytes a list record and a 68-byte info block come before the first
    // definition. For n = 2 that is 12 + 168 + 68 = 248.
    std::string a(12 + 84 * n + 68, '\0');
    put32(a, 0, qeff::kAnimSignature);
    put32(a, 4, qeff::kAnimVersion);
    put32(a, 8, n);
    // Filled with changing values instead of zeros, so a merge that lost or shifted the records
    // would show in a comparison.
    for (std::size_t i = 12; i < 12 + 84 * n; ++i) a[i] = static_cast<char>(i);
    const std::size_t info = 12 + 84 * n;
    a[info] = 'I';
    // The definition count is two bytes, low byte first, at offset 10 of the info block. In an
    // archive without records these are bytes 22 and 23 of the file.
    a[info + 10] = static_cast<char>(defs.size() & 0xff);
    a[info + 11] = static_cast<char>(defs.size() >> 8);
    for (const std::string& d : defs) a += d;
    return a + tail;
}

const std::uint8_t* u8(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TEST(AnimDefsLayout, SpansAndKeysOfAnArchive) {
    const std::string d0 = encode({"zero", "z", "zero"});
    // Five reset bytes and two sequence blocks make the size depend on each variable part, so the
    // span check below would catch a part that was skipped.
    const std::string d1 = encode({"door.flt", "open", "door.flt", {}, {}, {}, {}, 5, 2});
    const std::string d2 = encode({"lamp", "blink", ""});
    const std::string a = archive(2, {d0, d1, d2});
    ad::AnimFileLayout layout;
    ASSERT_TRUE(ad::read_layout(u8(a), a.size(), layout));
    EXPECT_EQ(layout.info_offset, 12u + 168u);
    EXPECT_EQ(layout.defs_offset, 80u + 168u);
    ASSERT_EQ(layout.defs.size(), 3u);
    EXPECT_EQ(layout.defs[0].key, "");
    // The ".flt" of the name is not part of the key, and a root equal to the name adds nothing to
    // it.
    EXPECT_EQ(layout.defs[1].key, "door-open");
    EXPECT_EQ(layout.defs[2].key, "lamp-blink-");  // no root: a trailing "-"
    EXPECT_EQ(layout.defs[1].offset, layout.defs_offset + d0.size());
    EXPECT_EQ(layout.defs[1].size, d1.size());
    // The layout ends before the four bytes of "TAIL", which belong to no definition.
    EXPECT_EQ(layout.defs_end, a.size() - 4);
}

// Each row damages one thing in an archive that otherwise reads, and the last check reads the
// undamaged one, so a refusal can only come from the damage.
TEST(AnimDefsLayout, RefusesWhatDoesNotFit) {
    const std::string good = archive(1, {encode({"a", "b", "a"}), encode({"c", "d", "c", {}, {}, {}, {}, 8, 1})});
    struct Row {
        const char* what;
        std::string bytes;
    };
    std::string bad_sig = good;
    bad_sig[0] = 0;
    std::string bad_version = good;
    bad_version[4] = 38;
    std::string negative_d = good;
    // Offset 107 is the high byte of the definition count (12 + 84 + 11). Its top bit makes the
    // count negative when read as a signed 16-bit number.
    negative_d[12 + 84 + 11] = static_cast<char>(0x80);
    // A record count whose 32-bit offset sum wraps round to a small number.
    std::string wraps = good;
    // 84 * 51130563 is 4294967292, four short of 2^32, so adding 80 wraps to 76. A bounds check
    // done in 32 bits would accept that offset.
    put32(wraps, 8, 0x030C30C3);  // 84 * N + 80 is 76 in 32 bits
    std::string huge_reset = good;
    // Counted back from the end: 4 tail bytes, one 64-byte sequence, 8 reset bytes and the 64-byte
    // reset block, then forward 60 to its length field.
    put32(huge_reset, good.size() - 4 - 64 - 8 - 64 + 60, 0x7fffffff);  // d1's reset block
    const std::vector<Row> rows = {
        {"short", good.substr(0, 11)},
        {"signature", bad_sig},
        {"version", bad_version},
        {"negative count", negative_d},
        {"wrapping record count", wraps},
        {"definitions cut", good.substr(0, good.size() - 4 - 20)},
        {"reset length past the end", huge_reset},
    };
    for (const Row& r : rows) {
        ad::AnimFileLayout layout;
        EXPECT_FALSE(ad::read_layout(u8(r.bytes), r.bytes.size(), layout)) << r.what;
    }
    ad::AnimFileLayout layout;
    EXPECT_TRUE(ad::read_layout(u8(good), good.size(), layout));
}

// Starts from the fixture's default document and replaces just the three names that make up a key,
// so the rest of the document stays valid. The names go in unescaped and must not hold quotes or
// backslashes.
std::string def_json(const std::string& name, const std::string& anim_name, const std::string& root) {
    anim_json_test::Members m = anim_json_test::default_def();
    anim_json_test::set(m, "name", "\"" + name + "\"");
    anim_json_test::set(m, "anim_name", "\"" + anim_name + "\"");
    anim_json_test::set(m, "anim_root_name", "\"" + root + "\"");
    return anim_json_test::to_json(m);
}

// A definition document encoded as the definition reader encodes it.
std::string encoded_def(const std::string& name, const std::string& anim) {
    // Goes through the program's own JSON reader, so its size is the byte count the mod check
    // should report for the same document.
    std::vector<std::uint8_t> bytes;
    std::string key, error;
    EXPECT_TRUE(qeff::anim_def_from_json(def_json(name, anim, name), {}, bytes, key, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

TEST(AnimDefsMerge, OneFileIntoAnEmptyArchive) {
    const std::string a = archive(0, {}, "tail!");
    const std::string def = encode({"x", "y", "x", {}, {}, {}, {}, 3, 0, 'm'});
    // A value the merge would not produce by itself: finding it again afterwards shows that a
    // successful merge leaves the error text alone.
    std::string error = "untouched";
    const std::string out = ad::merge_defs(a, {{"x-y", "p", def}}, &error);
    // With no records, the first 80 bytes are the header and the info block. Only the definition
    // count in them changes, from 0 to 1; the new definition then goes in before the tail, and the
    // comparison covers the whole output.
    std::string want = a.substr(0, 80);
    want[12 + 10] = 1;
    EXPECT_EQ(out, want + def + "tail!");
    EXPECT_EQ(error, "untouched");
    // The merge target's input: a definition document's length in two bytes,
    // the document, then the world's animation file.
    const std::string doc = def_json("x", "y", "x");
    // Low byte first, as in the archive. The two seeds start the fuzz target from one input that
    // adds a definition and one that replaces a definition.
    const std::string length{static_cast<char>(doc.size() & 0xff), static_cast<char>(doc.size() >> 8)};
    kv3test::save_seed("fuzz_anim_defs_merge", "one_into_empty", length + doc + a);
    kv3test::save_seed("fuzz_anim_defs_merge", "replaces",
                       length + doc + archive(1, {encode({"z", "z", "z"}), encode({"x", "y", "x"})}));
}

TEST(AnimDefsMerge, ReplacesInPlaceAndAppendsNewKeys) {
    // Definitions 3 and 4 share the key "c-three" and differ in their marks, so the test can see
    // which of them a replacement hits.
    const std::vector<std::string> defs = {
        encode({"z", "z", "z"}),           encode({"a", "one", "a", {}, {}, {}, {}, 0, 0, '1'}),
        encode({"b", "two", "b"}),         encode({"c", "three", "c", {}, {}, {}, {}, 0, 0, '3'}),
        encode({"c", "three", "c", {}, {}, {}, {}, 0, 0, '4'}),
    };
    const std::string a = archive(1, defs);
    const std::string repl = encode({"c", "three", "c", {}, {}, {}, {}, 7, 0, 'R'});
    // The second file with the key of an earlier one. The first wins: `repl` takes the place of
    // definition 3, and the count grows only by the new key, from 5 to 6.
    const std::string later_same = encode({"c", "three", "c", {}, {}, {}, {}, 1, 0, 'L'});
    const std::string added = encode({"n", "new", "n", {}, {}, {}, {}, 0, 0, 'N'});
    std::string error;
    const std::string out =
        ad::merge_defs(a, {{"c-three", "m1", repl}, {"c-three", "m2", later_same}, {"n-new", "m3", added}}, &error);
    ad::AnimFileLayout layout;
    ASSERT_TRUE(ad::read_layout(u8(out), out.size(), layout)) << error;
    ASSERT_EQ(layout.defs.size(), 6u);
    const auto bytes_of = [&](std::size_t i) { return out.substr(layout.defs[i].offset, layout.defs[i].size); };
    EXPECT_EQ(bytes_of(1), defs[1]);
    EXPECT_EQ(bytes_of(3), repl);     // definition 3 replaced in place
    EXPECT_EQ(bytes_of(4), defs[4]);  // its second of the key keeps its bytes
    EXPECT_EQ(bytes_of(5), added);
    // The header and the list record must come through byte for byte. Of the info block only the
    // first byte is compared, because the definition count inside it has to change.
    EXPECT_EQ(out.substr(0, 12 + 84), a.substr(0, 12 + 84));
    EXPECT_EQ(out[12 + 84], 'I');
    EXPECT_EQ(out.substr(out.size() - 4), "TAIL");
}

TEST(AnimDefsMerge, LimitOf32767Definitions) {
    const std::string small = encode({"s", "s", "s"});
    // 32766 copies of one definition leave room for exactly one more, as 32767 is the largest
    // signed 16-bit count. Equal keys already in the archive are kept, not folded together. One
    // new key succeeds, and two new keys would make 32768 and are refused with an empty result.
    std::vector<std::string> defs(32766, small);
    const std::string a = archive(0, defs);
    std::string error;
    const std::string one = encode({"k", "a", "k"}), two = encode({"k", "b", "k"});
    const std::string out = ad::merge_defs(a, {{"k-a", "p", one}}, &error);
    ASSERT_FALSE(out.empty()) << error;
    EXPECT_EQ(static_cast<unsigned char>(out[22]) | static_cast<unsigned char>(out[23]) << 8, 32767);
    EXPECT_TRUE(ad::merge_defs(a, {{"k-a", "p", one}, {"k-b", "p", two}}, &error).empty());
    EXPECT_EQ(error, "more than 32767 animations");
    EXPECT_TRUE(ad::merge_defs("not an archive", {{"k-a", "p", one}}, &error).empty());
    EXPECT_EQ(error, "the anim.qbd does not read");
}

// The definition document of the three names.

// A model file: its own materials list, then one node with a one-triangle
// mesh whose polygon names material `index`.
std::string model_file(const std::string& materials, int index = 0) {
    // `index` may point past the list on purpose, to test a polygon whose material does not exist.
    // Empty `materials` leaves the member out altogether, which is a different case from the empty
    // list "[]".
    const std::string polygon = R"("materials": [{"material_index": )" + std::to_string(index) +
                                R"(, "uv_coords": null}], )";
    return (materials.empty() ? std::string("{") : R"({"materials": )" + materials + ", ") + R"("nodes": [)" +
           kv3test::node("mesh_node", "[]", "0", 1) + R"(], "models": [)" + kv3test::mesh("", polygon) + "]}";
}

// Valid indices run from 0 to n - 1. colours(0) gives "[]", so even material 0 is missing from it.
std::string colours(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i)
        out += std::string(i ? "," : "") + R"({"Colored": {"color": {"r": 1, "g": 0, "b": 0}, "alpha": 255}})";
    return out + "]";
}

class AnimDefsMods : public ::testing::Test {
protected:
    // The mount list is global. Clearing it on both sides keeps these mods out of other tests and
    // leftover mounts out of these.
    void SetUp() override { korv3::set_mount_list(korv3::Mounts{}); }
    void TearDown() override { korv3::set_mount_list(korv3::Mounts{}); }

    // Mounts at once, so the order of the calls is the order of the mods, which decides whose
    // definition wins. Passing "anim=defs\n" makes a definitions-only mod.
    std::string mod(const std::string& key, const std::string& mod_txt = "name=" + std::string("m") + "\n") {
        const fs::path folder = dir / key;
        write_file(folder / "mod.txt", mod_txt);
        korv3::add_mod_mount(folder.string());
        return folder.string();
    }
    TempDir dir;
};

// A path in the game's own form, with backslashes. The world folder c1 is taken from it; the
// shared folder qbd/anim is searched for any world.
const char* const kGamePath = "qbd\\c1\\anim.qbd";

// Mods come in mount order; within a mod the world's folder comes before the shared one, and files
// are in name order. The first file of a key wins. Scripts, ".flt.json" model files and
// sub-folders are passed over without a note.
TEST_F(AnimDefsMods, OrderClashesAndSkippedFolders) {
    const std::string a = mod("a");
    const std::string b = mod("b");
    write_file(fs::path(a) / "qbd/c1/anim/door.json", def_json("door", "open", "door"));
    write_file(fs::path(a) / "qbd/anim/Lamp.JSON", def_json("lamp", "blink", "lamp"));
    write_file(fs::path(a) / "qbd/anim/lamp2.json", def_json("lamp", "blink", "lamp"));  // same key, sorts later
    write_file(fs::path(a) / "qbd/anim/si-script-spin.json", "{}");
    write_file(fs::path(a) / "qbd/anim/tree.flt.json", "{}");
    write_file(fs::path(a) / "qbd/anim/sub/deep.json", def_json("deep", "x", "deep"));
    write_file(fs::path(b) / "qbd/c1/anim/door.json", def_json("door", "open", "door"));
    write_file(fs::path(b) / "qbd/c1/anim/broken.json", "{ not json");
    // b's world folder is a whole archive's JSON export: passed over whole.
    write_file(fs::path(b) / "qbd/c1/anim/metadata.json", "{}");
    write_file(fs::path(b) / "qbd/anim/crane.json", def_json("crane", "lift", "crane"));

    std::vector<std::string> notes;
    const std::vector<ad::DefFile> files = ad::mod_def_files(kGamePath, "", &notes);
    std::vector<std::string> keys;
    for (const ad::DefFile& f : files) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"door-open", "lamp-blink", "crane-lift"}));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].path, (fs::path(a) / "qbd/anim/Lamp.JSON").string());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (fs::path(a) / "qbd/anim/lamp2.json").string() + ": lamp-blink is " + files[1].path +
                            "'s, which comes first; left out");

    // Without metadata.json, b's copy of door clashes with a's, and its broken file is noted.
    fs::remove(fs::path(b) / "qbd/c1/anim/metadata.json");
    notes.clear();
    ad::mod_def_files(kGamePath, "", &notes);
    // The lamp2 clash in a is still noted first, then b's two files in name order, broken.json
    // before door.json.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1].rfind((fs::path(b) / "qbd/c1/anim/broken.json").string() + ": line 1", 0), 0u) << notes[1];
    EXPECT_TRUE(notes[1].ends_with("; left out")) << notes[1];
    EXPECT_EQ(notes[2], (fs::path(b) / "qbd/c1/anim/door.json").string() + ": door-open is " +
                            (fs::path(a) / "qbd/c1/anim/door.json").string() + "'s, which comes first; left out");
}

// The linked folder holds a valid definition, so an empty result shows that the link itself is the
// reason. Both places are tried: the world's folder first, then the shared one.
TEST_F(AnimDefsMods, ALinkedDefinitionFolderIsPassedOver) {
    const std::string a = mod("a");
    write_file(dir / "elsewhere/door.json", def_json("door", "open", "door"));
    fs::create_directories(fs::path(a) / "qbd/c1");
    fs::create_directory_symlink(dir / "elsewhere", fs::path(a) / "qbd/c1/anim");
    std::vector<std::string> notes;
    EXPECT_TRUE(ad::mod_def_files(kGamePath, "", &notes).empty());
    EXPECT_TRUE(notes.empty());
    fs::remove(fs::path(a) / "qbd/c1/anim");
    fs::create_directory_symlink(dir / "elsewhere", fs::path(a) / "qbd/anim");
    EXPECT_TRUE(ad::mod_def_files(kGamePath, "", &notes).empty());
}

// A mod with a whole archive for the world sets a limit: its own definition files and those of
// later mods may add new keys but not replace keys the archive has. Here a comes before b and may
// replace door, gate-shut is refused from both b and c, and c's new-one is added.
TEST_F(AnimDefsMods, AWholeArchiveModLimitsReplacements) {
    const std::string a = mod("a");
    const std::string b = mod("b");
    const std::string c = mod("c");
    const std::string defs_only = mod("d", "anim=defs\n");
    write_file(fs::path(a) / "qbd/c1/anim/door.json", def_json("door", "open", "door"));
    // The content is not a zip at all; that the file is there is enough to make b a whole-archive
    // mod in this test.
    write_file(fs::path(b) / "qbd/c1/anim.zip", "zip");
    write_file(fs::path(b) / "qbd/c1/anim/gate.json", def_json("gate", "shut", "gate"));
    write_file(fs::path(c) / "qbd/anim/gate.json", def_json("gate", "shut", "gate"));
    write_file(fs::path(c) / "qbd/anim/new.json", def_json("new", "one", "new"));
    const std::string arch = archive(0, {encode({"z", "z", "z"}), encode({"door", "open", "door"}),
                                         encode({"gate", "shut", "gate"})});
    std::vector<std::string> notes;
    std::vector<std::string> keys;
    for (const ad::DefFile& f : ad::mod_def_files(kGamePath, arch, &notes)) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"door-open", "new-one"}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (fs::path(b) / "qbd/c1/anim/gate.json").string() + ": gate-shut is " + b +
                            "'s whole anim file's, which comes first; left out");

    // A definitions-only mod's whole archive sets no limit.
    fs::remove(fs::path(b) / "qbd/c1/anim.zip");
    write_file(fs::path(defs_only) / "qbd/c1/anim.qbd", arch);
    keys.clear();
    // With the zip gone, gate-shut is accepted from b, the first mod that has it, and c's file of
    // the same key loses to it.
    for (const ad::DefFile& f : ad::mod_def_files(kGamePath, arch, nullptr)) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"door-open", "gate-shut", "new-one"}));
}

// Both script files exist, so the refusal of "../si-script-out" comes from the form of the name
// and not from a missing file.
TEST_F(AnimDefsMods, ScriptsResolveOnlyByPlainNamesBesideTheDefinition) {
    const std::string a = mod("a");
    write_file(fs::path(a) / "qbd/c1/anim/si-script-spin.json", R"({"frames": []})");
    write_file(fs::path(a) / "qbd/c1/si-script-out.json", R"({"frames": []})");
    const auto with_script = [](const std::string& key, const std::string& script) {
        anim_json_test::Members m = anim_json_test::kinds_def();
        anim_json_test::set(m, "name", "\"" + key + "\"");
        anim_json_test::set(m, "anim_root_name", "\"" + key + "\"");
        // One sequence with one event that names a script is enough to make the reader look the
        // script up beside the definition.
        anim_json_test::set(m, "sequences",
                            R"([{"name": "seq", "seq_state": "Initial", "reset_state": "OnCall", "pointer": 7,
                                 "events": [{"start": null, "data": {"ObjectMotionSiScript":
                                 {"script": ")" + script + R"(", "name": "n1"}}}]}])");
        return anim_json_test::to_json(m);
    };
    write_file(fs::path(a) / "qbd/c1/anim/inside.json", with_script("inside", "si-script-spin"));
    write_file(fs::path(a) / "qbd/c1/anim/outside.json", with_script("outside", "../si-script-out"));
    std::vector<std::string> notes;
    const std::vector<ad::DefFile> files = ad::mod_def_files(kGamePath, "", &notes);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].key, "inside-all_root");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("outside.json: "), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("not a plain file name"), std::string::npos) << notes[0];
}

// d is mounted first and has an anim.qbd, yet the game's copy is the one to read, because a
// definitions-only mod's archive is skipped. An ordinary mod's archive is not: o is mounted after
// the game folder and its copy still comes before the game's.
TEST_F(AnimDefsMods, ReadingPastADefinitionsOnlyCopy) {
    const std::string game = (dir / "game").string();
    write_file(dir / "game/qbd/c1/anim.qbd", "game's");
    const std::string d = mod("d", "anim=defs\n");
    write_file(fs::path(d) / "qbd/c1/anim.qbd", "defs-only's");
    korv3::add_mount(game);
    EXPECT_EQ(ad::anim_file_to_read(kGamePath), (dir / "game/qbd/c1/anim.qbd").string());
    const std::string o = mod("o");
    write_file(fs::path(o) / "qbd/c1/anim.qbd", "other's");
    EXPECT_EQ(ad::anim_file_to_read(kGamePath), (fs::path(o) / "qbd/c1/anim.qbd").string());
    EXPECT_TRUE(ad::mod_is_defs_only(0));
    EXPECT_FALSE(ad::mod_is_defs_only(1));
    EXPECT_FALSE(ad::mod_is_defs_only(2));
}

class AnimDefsWorld : public ::testing::Test {
protected:
    void SetUp() override { qcls::scene_reset(); }
    void TearDown() override { qcls::scene_reset(); }
    // The nodes have no parent; a name counts as being in the world wherever its node hangs.
    static void node(const char* name) { qcls::node_set_name(qcls::object3d_create(), name); }
};

// Object, node, root and definition names must exist as nodes, with the same case. A name the
// definition declares as its own light or dynamic sound needs no node: "lamp" and "creak" pass
// although the world has only door and hinge.
TEST_F(AnimDefsWorld, NodeNamesTheDefinitionNeeds) {
    node("door");
    node("hinge");
    struct Row {
        const char* what;
        Enc def;
        bool ok;
        std::string missing;
    };
    const std::vector<Row> rows = {
        {"all in the world", {"door", "open", "door", {"hinge"}, {"hinge"}}, true, ""},
        {"object missing", {"door", "open", "door", {"panel"}}, false, "panel"},
        {"root missing", {"door", "open", "frame"}, false, "frame"},
        {"name missing, case counts", {"Door", "open", ""}, false, "Door"},
        {"its own light", {"door", "open", "door", {}, {"lamp"}, {"lamp"}}, true, ""},
        {"its own dynamic sound", {"door", "open", "door", {"creak"}, {}, {}, {"creak"}}, true, ""},
    };
    for (const Row& r : rows) {
        // When the definition passes, the out string must stay as it was; it receives a name only
        // on a refusal.
        std::string missing = "untouched";
        EXPECT_EQ(ad::def_names_in_world(encode(r.def), &missing), r.ok) << r.what;
        EXPECT_EQ(missing, r.ok ? "untouched" : r.missing) << r.what;
    }
    std::string missing;
    // One byte less than the fixed 316-byte head, so no field of it may be relied on.
    EXPECT_FALSE(ad::def_names_in_world(std::string(315, '\0'), &missing));
    EXPECT_EQ(missing, "(a short def)");
    std::string counts_past(316, '\0');
    // The head is complete but claims one object element, and no bytes follow it. The table would
    // run past the end, so the answer is the same as for a short head.
    counts_past[265] = 1;
    EXPECT_FALSE(ad::def_names_in_world(counts_past, &missing));
    EXPECT_EQ(missing, "(a short def)");
}

}  // namespace

namespace {

// `install` plays the original game's folder and `m` the mod; results are expected below the mod's
// "original" folder. `dir` must stay declared first, because members are initialised in
// declaration order and both paths are built from it.
class BuildAnim : public ::testing::Test {
protected:
    TempDir dir;
    fs::path install = dir / "install";
    fs::path m = dir / "mod";
    std::string arch = archive(0, {encode({"z", "z", "z"}), encode({"door", "open", "door"})});

    int run(std::vector<std::string>& lines) { return ad::build_for_original(m.string(), install.string(), lines); }
    // A missing file reads as "(none)", so tests compare absence and content in the same way.
    std::string out(const std::string& world, const char* name = "anim.qbd") const {
        const fs::path p = m / "original/qbd" / world / name;
        return fs::exists(p) ? kv3test::read_file(p) : "(none)";
    }
};

// In c1 the mod's own door.json comes before the shared one, so two files count: door replaces and
// crane is added, giving 3 definitions from the archive's 2. c2 gets both from the shared folder.
// c3 has no anim.qbd in the install, so its gate.json yields neither output nor a line.
TEST_F(BuildAnim, WorldsLinesBackupAndOwnKeysFirst) {
    write_file(install / "qbd/c1/anim.qbd", arch);
    write_file(install / "qbd/c2/anim.qbd", arch);
    write_file(install / "qbd/c3/other.qbd", "no anim");
    write_file(m / "qbd/c1/anim/door.json", def_json("door", "open", "door"));
    write_file(m / "qbd/c1/anim/Tree.FLT.json", "{}");
    write_file(m / "qbd/anim/crane.json", def_json("crane", "lift", "crane"));
    write_file(m / "qbd/anim/door.json", def_json("door", "open", "door"));  // c1's own comes first
    write_file(m / "qbd/c3/anim/gate.json", def_json("gate", "shut", "gate"));  // no anim.qbd in c3
    std::vector<std::string> lines;
    EXPECT_EQ(run(lines), 0);
    const std::string to1 = (m / "original/qbd/c1/anim.qbd").generic_string();
    const std::string to2 = (m / "original/qbd/c2/anim.qbd").generic_string();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "c1: Tree.FLT.json is a node file: the original reads nodes only from the world's "
                         "draxel.qbd, so its defs need that node there",
                         "c1: 2 def files, 1 added, written to " + to1,
                         "c2: 2 def files, 1 added, written to " + to2,
                     }));
    ad::AnimFileLayout layout;
    const std::string first = out("c1");
    ASSERT_TRUE(ad::read_layout(u8(first), first.size(), layout));
    ASSERT_EQ(layout.defs.size(), 3u);
    EXPECT_EQ(layout.defs[2].key, "crane-lift");
    EXPECT_EQ(out("c3"), "(none)");
    EXPECT_EQ(out("c1", "anim.qbd.bak"), "(none)");
    lines.clear();
    // The first run made no backup because there was nothing to keep. The second finds that output
    // and keeps it as anim.qbd.bak.
    EXPECT_EQ(run(lines), 0);
    EXPECT_EQ(out("c1", "anim.qbd.bak"), first);
}

// Nothing to build is said and fails: a mod folder that is none (a device,
// a name under a file), one without definitions; an install's anim.qbd that
// is a fifo or a link to a device is left out with a line.
TEST_F(BuildAnim, NothingToBuildIsSaidAndAnArchiveThatIsNoFileIsLeftOut) {
    write_file(install / "qbd/c1/anim.qbd", arch);
    write_file(dir / "plain", "x");
    fs::create_directories(dir / "empty");
    const std::string none = " holds no animation definition for a world of the install (qbd/WORLD/anim/*.json or "
                             "qbd/anim/*.json)";
    // A device, a path below a plain file and an empty folder: each must fail with exactly one
    // line. The check after the loop makes sure nothing was created for the device.
    const struct {
        fs::path mod;
        std::string line;
    } cases[] = {
        {"/dev/full", "error: /dev/full is no folder"},
        {dir / "plain" / "mod", "error: " + (dir / "plain" / "mod").generic_string() + " is no folder"},
        {dir / "empty", "error: " + (dir / "empty").generic_string() + none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mod.string());
        std::vector<std::string> lines;
        EXPECT_EQ(ad::build_for_original(c.mod.string(), install.string(), lines), 1);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
    EXPECT_FALSE(fs::exists("/dev/full/original"));

    // Opening a fifo without a writer would wait, and /dev/zero has no end, so reading either as
    // an archive would hang the build. Both are left out with a line and do not count as errors.
    kv3test::make_fifo(install / "qbd/c2/anim.qbd");
    fs::create_directories(install / "qbd/c3");
    fs::create_symlink("/dev/zero", install / "qbd/c3/anim.qbd");
    write_file(m / "qbd/anim/door.json", def_json("door", "open", "door"));
    std::vector<std::string> lines;
    EXPECT_EQ(run(lines), 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "c2: " + (install / "qbd/c2/anim.qbd").generic_string() + " is no regular file: left out");
    EXPECT_EQ(lines[1], "c3: " + (install / "qbd/c3/anim.qbd").generic_string() + " is no regular file: left out");
    // The worlds left out are reported before c1's merge line, although c1 sorts first.
    EXPECT_TRUE(lines[2].starts_with("c1: 1 def files, ")) << lines[2];
}

TEST_F(BuildAnim, ErrorsCountAndAFailedWorldKeepsItsOutput) {
    write_file(install / "qbd/c1/anim.qbd", arch);
    write_file(m / "qbd/c1/anim/door.json", def_json("door", "open", "door"));
    std::vector<std::string> lines;
    ASSERT_EQ(run(lines), 0);
    const std::string first = out("c1");
    // A broken definition is an error; the rest still merges.
    write_file(m / "qbd/c1/anim/bad.json", "{");
    lines.clear();
    // The return value counts the errors. The broken file adds one, but c1 is still written from
    // the remaining definition, which also turns the first output into the backup.
    EXPECT_EQ(run(lines), 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("error: " + (m / "qbd/c1/anim/bad.json").string() + ": ", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" (left out)")) << lines[0];
    // An install file that does not read: an error, and the earlier output and backup stay.
    fs::remove(m / "qbd/c1/anim/bad.json");
    // Taken after the second run, which made the backup; the failing run below must change neither
    // this file nor the output.
    const std::string bak = out("c1", "anim.qbd.bak");
    write_file(install / "qbd/c1/anim.qbd", "broken");
    lines.clear();
    EXPECT_EQ(run(lines), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"error: c1: the anim.qbd does not read"}));
    EXPECT_EQ(out("c1"), first);
    EXPECT_EQ(out("c1", "anim.qbd.bak"), bak);
}

TEST_F(BuildAnim, AnOutputThatCannotBeWrittenIsAnError) {
    write_file(install / "qbd/c1/anim.qbd", arch);
    write_file(m / "qbd/c1/anim/door.json", def_json("door", "open", "door"));
    // A folder where the output file belongs cannot be replaced by a file.
    fs::create_directories(m / "original/qbd/c1/anim.qbd/x");
    std::vector<std::string> lines;
    EXPECT_EQ(run(lines), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("error: c1: ")) << lines[0];
    EXPECT_TRUE(fs::is_directory(m / "original/qbd/c1/anim.qbd/x"));
}

// Differs from the old game: nothing to build ended as a success without a
// word; it is said, and the build fails.
TEST_F(BuildAnim, NothingToDoIsSaid) {
    fs::create_directories(m);
    const std::string none = "error: " + m.generic_string() +
                             " holds no animation definition for a world of the install (qbd/WORLD/anim/*.json or "
                             "qbd/anim/*.json)";
    std::vector<std::string> lines;
    EXPECT_EQ(run(lines), 1);  // no install qbd folder at all
    EXPECT_EQ(lines, std::vector<std::string>{none});
    // With a world to build for but no definitions, the line is the same as with no install at
    // all.
    write_file(install / "qbd/c1/anim.qbd", arch);
    lines.clear();
    EXPECT_EQ(run(lines), 1);  // a mod without definitions
    EXPECT_EQ(lines, std::vector<std::string>{none});
}

}  // namespace

namespace {

// The world load with the slots filled: two mods' definition files merged
// into a test-written world's anim.qbd, with the clash and the definition
// naming a node the world lacks left out and noted.
class AnimDefsLoad : public ::testing::Test {
protected:
    // The scene, the mount list and the animation callbacks are all global; each starts empty so a
    // load sees only what its test sets up.
    void SetUp() override {
        qcls::scene_reset();
        korv3::set_mount_list(korv3::Mounts{});
        qeff::anim_game_calls() = qeff::AnimGameCalls{};
    }
    void TearDown() override {
        // The loaded animations go before the world and the scene's nodes are released, so no
        // loaded table is left behind with its nodes gone.
        qeff::anim_unload_if_loaded();
        qeff::anim_set_world(nullptr);
        qeff::anim_game_calls() = qeff::AnimGameCalls{};
        korv3::set_mount_list(korv3::Mounts{});
        qcls::scene_reset();
    }
    // Without a parent the node stays unattached; the tests make the world's root that way.
    static qcls::Node* node(const char* name, qcls::Node* parent) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        if (parent) qcls::node_add_child(parent, n);
        return n;
    }
    // A real load reads these bytes, so they come from the program's own encoder and not from the
    // hand-made Enc layout.
    static std::string encoded(const std::string& name, const std::string& anim) {
        std::vector<std::uint8_t> bytes;
        std::string key, error;
        EXPECT_TRUE(qeff::anim_def_from_json(def_json(name, anim, name), {}, bytes, key, error)) << error;
        return std::string(bytes.begin(), bytes.end());
    }
    TempDir dir;
};

TEST_F(AnimDefsLoad, TwoModsMergedClashAndMissingNodeLeftOut) {
    qcls::Node* world = node("world", nullptr);
    // The animation's first name and its root both need a node, so "open" is made below the world
    // and "door" below it. No node is called ghost, which is what one definition below relies on.
    node("door", node("open", world));
    node("crane", node("lift", world));
    node("pole", node("stand", world));
    const fs::path game = dir / "game";
    write_file(game / "qbd/c1/anim.qbd", archive(0, {encoded("zero", "zero"), encoded("pole", "stand")}));
    const fs::path d = dir / "d", a = dir / "a", b = dir / "b";
    // A definitions-only mod's whole file is for the old program: never read.
    write_file(d / "mod.txt", "anim=defs\n");
    write_file(d / "qbd/c1/anim.qbd", "for the old program only");
    write_file(a / "mod.txt", "name=A\n");
    write_file(a / "qbd/c1/anim/door.json", def_json("door", "open", "door"));
    write_file(b / "mod.txt", "name=B\n");
    write_file(b / "qbd/anim/door.json", def_json("door", "open", "door"));
    write_file(b / "qbd/anim/ghost.json", def_json("ghost", "open", "ghost"));
    write_file(b / "qbd/anim/lift.json", def_json("crane", "lift", "crane"));
    // d comes first, so its unreadable anim.qbd would be the one picked and the load would fail if
    // definitions-only mods were not skipped.
    for (const fs::path& m : {d, a, b}) korv3::add_mod_mount(m.string());
    korv3::add_mount(game.string());
    korv3::set_confined(true);
    korv3::install_game_paths();
    // Must come before anim_load(), which reaches the mods' definitions through what is installed
    // here.
    ad::install_anim_defs();

    qeff::anim_set_world(world);
    qeff::anim_enable(1);
    qeff::anim_set_file("qbd\\c1\\anim.qbd");
    testing::internal::CaptureStderr();
    const int loaded = qeff::anim_load();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 0) << said;
    // The table names an entry by its file's first name (the anim_name).
    std::vector<std::string> roots;
    for (const auto& e : qeff::anim_table().defs) roots.push_back(std::string(e->name) + "/" + e->anim_root_name);
    // The archive's own two stay in front in their order, then a's door and b's crane are
    // appended. b's door loses its key to a's, and ghost lacks its node.
    EXPECT_EQ(roots, (std::vector<std::string>{"zero/zero", "stand/pole", "open/door", "lift/crane"}));
    // The whole of the error output is compared, so an extra or missing line fails too. The
    // closing count of 2 covers merged files only, not the two left out.
    EXPECT_EQ(said, "kv3: mod: " + (b / "qbd/anim/door.json").string() + ": door-open is " +
                        (a / "qbd/c1/anim/door.json").string() + "'s, which comes first; left out\n" +
                        "kv3: mod: " + (b / "qbd/anim/ghost.json").string() +
                        ": ghost-open names ghost, which this world does not have; left out\n" +
                        "kv3: mod: 2 animation def files into qbd\\c1\\anim.qbd\n");
}

// The world starts without crate.flt. Its model file is read first and brings the node in, so the
// definition that names it passes; ghost.flt has no model file, and its definition is left out.
TEST_F(AnimDefsLoad, AModsModelIsReadBeforeTheDefinitionsNamingItAreChecked) {
    korv3::set_mechlib_model_reader({nullptr, nullptr, &korv3::mechlib_tree_from_encoded});
    qmod::models_reset();
    qcls::Node* world = node("world", nullptr);
    const fs::path game = dir / "game";
    write_file(game / "qbd/c1/anim.qbd", archive(0, {encoded("zero", "zero")}));
    const fs::path a = dir / "a";
    write_file(a / "mod.txt", "name=A\n");
    write_file(a / "qbd/c1/anim/crate.flt.json", model_file(colours(1)));
    write_file(a / "qbd/c1/anim/spin.json", def_json("crate.flt", "spin", "crate.flt"));
    write_file(a / "qbd/c1/anim/ghost.json", def_json("ghost.flt", "spin", "ghost.flt"));
    korv3::add_mod_mount(a.string());
    korv3::add_mount(game.string());
    korv3::install_game_paths();
    ad::install_anim_defs();

    qeff::anim_set_world(world);
    qeff::anim_enable(1);
    qeff::anim_set_file("qbd\\c1\\anim.qbd");
    testing::internal::CaptureStderr();
    const int loaded = qeff::anim_load();
    const std::string said = testing::internal::GetCapturedStderr();
    // Taken out before the assertion, which would leave the test on a failure and keep the global
    // reader installed for the tests after it.
    korv3::set_mechlib_model_reader({});
    ASSERT_EQ(loaded, 0) << said;
    std::vector<std::string> roots;
    for (const auto& e : qeff::anim_table().defs) roots.push_back(std::string(e->name) + "/" + e->anim_root_name);
    EXPECT_EQ(roots, (std::vector<std::string>{"zero/zero", "spin/crate.flt"}));
    EXPECT_NE(qcls::list_find(qcls::kListAll, "crate.flt"), nullptr);
    EXPECT_EQ(said, "kv3: mod: " + (a / "qbd/c1/anim/crate.flt.json").string() + ": crate.flt read\n" +
                        "kv3: mod: " + (a / "qbd/c1/anim/ghost.json").string() +
                        ": ghost-spin names ghost.flt, which this world does not have; left out\n" +
                        "kv3: mod: 1 animation def files into qbd\\c1\\anim.qbd\n");
}

}  // namespace

namespace {

// Every node of the scene's list of all nodes, by name.
std::vector<std::string> all_named() {
    // Skips removed entries and nodes without a name. Tests use it to find nodes that a refused
    // model left behind.
    std::vector<std::string> out;
    for (qcls::ListEntry* e = qcls::list_head(qcls::kListAll); e; e = e->next)
        if (e->node && !e->removed && e->node->name[0]) out.push_back(e->node->name);
    return out;
}

// The model files with the mech library's reader installed, as the program
// does at its start.
class AnimModels : public ::testing::Test {
protected:
    // The order does not carry state between tests: scene, models and mounts are emptied first,
    // then the reader that builds a tree from encoded bytes is installed.
    void SetUp() override {
        qcls::scene_reset();
        qmod::models_reset();
        korv3::set_mount_list(korv3::Mounts{});
        korv3::set_mechlib_model_reader({nullptr, nullptr, &korv3::mechlib_tree_from_encoded});
    }
    void TearDown() override {
        korv3::set_mechlib_model_reader({});
        korv3::set_mount_list(korv3::Mounts{});
        qcls::scene_reset();
    }
    std::string file(const std::string& name, const std::string& text) {
        write_file(dir / name, text);
        return (dir / name).string();
    }
    TempDir dir;
};

TEST_F(AnimModels, ReadAndCheckGiveTheSameVerdicts) {
    // Each text goes through the full read and through the check. Where the check refuses, both
    // must give the same sentence. An empty `error` beside a false `converts` asks only that some
    // reason is given.
    const struct {
        const char* what;
        std::string text;
        std::string error;  // empty: it reads
        bool converts;      // the check's verdict (it stops before the tree)
    } rows[] = {
        {"one material, the polygon names it", model_file(colours(1), 0), "", true},
        {"no materials member", model_file(""), "no materials list (its own, in mechlib's materials.json form)",
         false},
        {"materials an object", model_file("{}"), "no materials list (its own, in mechlib's materials.json form)",
         false},
        {"a material the reader refuses", model_file("[{}]"), "materials: line 1 (at $[0]): not Textured or Colored",
         false},
        {"a model the reader refuses", R"({"materials": [], "nodes": []})", "", false},
        {"material 5 of a list of 5", model_file(colours(5), 5), "a polygon names a material its list lacks", true},
        {"not JSON", "{", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string path = file("m.flt.json", r.text);
        std::string error = "untouched", checked = "untouched";
        // Both strings start as "untouched", so the test can tell a function that wrote no error
        // from one that wrote an empty one.
        qcls::Node* root = ad::read_model_file(path, &error);
        EXPECT_EQ(ad::check_model_file(path, &checked), r.converts);
        if (r.converts) {
            EXPECT_EQ(checked, "untouched");
        }
        if (!r.error.empty()) {
            EXPECT_EQ(error, r.error);
        }
        if (r.converts && r.error.empty()) {
            ASSERT_NE(root, nullptr);
            EXPECT_STREQ(root->name, "mesh_node");
            ASSERT_NE(root->model, nullptr);
            // A polygon must exist before its material can be looked at.
            ASSERT_GT(root->model->polygon_count, 0);
            EXPECT_NE(root->model->polygons[0].material, nullptr);  // bound to its own list
            EXPECT_EQ(root->parent_count, 0);                      // unattached
            // The tree returned is unattached and the caller's to delete; left alone, its nodes
            // would fail the empty-scene check at the end of the row.
            qcls::node_delete_tree(root);
        } else {
            EXPECT_EQ(root, nullptr);
            EXPECT_NE(error, "untouched");
            // The row with material 5 of 5 is skipped here: valid indices are 0 to 4, but the
            // check stops before the tree and accepts the file, and only the full read finds the
            // bad index.
            if (!r.converts) {
                EXPECT_EQ(checked, error);
            }
        }
        // A tree refused after it was read leaves no node behind.
        EXPECT_EQ(all_named(), std::vector<std::string>{});
    }
}

// A model file sits directly in qbd/anim or qbd/WORLD/anim and ends in ".flt.json", in any letter
// case. The path must start at qbd, and one folder too many on either side of anim rules it out.
TEST(AnimModelFiles, TheTwoAnimationFoldersOnly) {
    const struct {
        const char* path;
        bool model;
    } rows[] = {
        {"qbd/anim/a.flt.json", true},        {"qbd/c1/anim/a.flt.json", true},
        {"QBD/C1/Anim/Tree.FLT.JSON", true},  {"qbd/c1/anim/sub/a.flt.json", false},
        {"qbd/c1/x/anim/a.flt.json", false},  {"qbd/c1/anim/a.json", false},
        {"anim/a.flt.json", false},           {"x/qbd/anim/a.flt.json", false},
        {"qbd/c1/anim/anim/a.flt.json", false},
    };
    for (const auto& r : rows) EXPECT_EQ(ad::is_model_file(r.path), r.model) << r.path;
}

TEST_F(AnimModels, FirstOfANameOnlyAndTheWorldsOwnKept) {
    // Stands for a node the world brought itself. a's tree.flt.json must not replace it, which the
    // pointer comparison further down confirms.
    qcls::Node* own = qcls::object3d_create();
    qcls::node_set_name(own, "tree.flt");
    const fs::path a = dir / "a", b = dir / "b";
    write_file(a / "qbd/c1/anim/tree.flt.json", model_file(colours(1)));
    write_file(a / "qbd/c1/anim/rock.flt.json", model_file(colours(1)));
    // An empty list with a polygon that names material 0: the file is refused only after its tree
    // was read, so its node must not remain.
    write_file(a / "qbd/anim/bad.flt.json", model_file(colours(0), 0));
    write_file(b / "qbd/anim/Rock.flt.json", model_file(colours(1)));
    write_file(b / "qbd/anim/crate.flt.json", model_file(colours(1)));
    write_file(b / "qbd/anim/crate.json", "{}");  // a definition, not a model
    // A folder link does not count as the folder.
    fs::create_directories(b / "qbd/c2");
    fs::create_directory_symlink(a / "qbd/c1/anim", b / "qbd/c2/anim");
    korv3::add_mod_mount(a.string());
    korv3::add_mod_mount(b.string());

    std::vector<std::string> notes;
    ad::mod_models_into_world("qbd\\c1\\anim.qbd", &notes);
    // The world's folder comes before the shared one within a, then b follows. b's Rock.flt.json
    // is missing here without a note: file names are compared without case, and a's rock.flt.json
    // came first.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         (a / "qbd/c1/anim/rock.flt.json").string() + ": rock.flt read",
                         (a / "qbd/c1/anim/tree.flt.json").string() + ": the world has a tree.flt already; its own kept",
                         (a / "qbd/anim/bad.flt.json").string() + ": a polygon names a material its list lacks; left out",
                         (b / "qbd/anim/crate.flt.json").string() + ": crate.flt read",
                     }));
    std::vector<std::string> named = all_named();
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{"crate.flt", "rock.flt", "tree.flt"}));
    EXPECT_EQ(qcls::list_find(qcls::kListAll, "tree.flt"), own);

    notes.clear();
    // For c2 the files in a's c1 folder no longer take part, and b's c2 folder is a link and is
    // not entered, so b's Rock.flt.json is now the first of its name.
    ad::mod_models_into_world("qbd\\c2\\anim.qbd", &notes);
    // The shared folders only, against the world as it is now: the case of a
    // node's name counts, so Rock.flt is a node of its own.
    EXPECT_EQ(notes, (std::vector<std::string>{
                         (a / "qbd/anim/bad.flt.json").string() + ": a polygon names a material its list lacks; left out",
                         (b / "qbd/anim/Rock.flt.json").string() + ": Rock.flt read",
                         (b / "qbd/anim/crate.flt.json").string() + ": the world has a crate.flt already; its own kept",
                     }));
    notes.clear();
    // An empty path names no world, so not even the shared folders are read.
    ad::mod_models_into_world("", &notes);
    EXPECT_TRUE(notes.empty());
}

TEST_F(AnimModels, WithoutTheMechReaderNoNodeAndTheReason) {
    korv3::set_mechlib_model_reader({});
    const std::string path = file("m.flt.json", model_file(colours(1)));
    std::string error;
    EXPECT_EQ(ad::read_model_file(path, &error), nullptr);
    EXPECT_EQ(error, "no mechlib reader in this program to read it with");
    // The check still passes without the reader, since it stops before the step that builds nodes.
    EXPECT_TRUE(ad::check_model_file(path, &error));
}

}  // namespace

namespace {

// The mod check tells the author what the world load will do with each model
// and definition file.
TEST(AnimModCheck, ModelAndDefinitionFilesAreReadAsTheWorldLoadReadsThem) {
    TempDir dir;
    const fs::path m = dir / "m";
    write_file(m / "mod.txt", "name=M\n");
    write_file(m / "qbd/anim/door.json", def_json("door", "open", "door"));
    write_file(m / "qbd/c2/anim/gate.json", def_json("gate", "shut", "gate"));
    write_file(m / "qbd/anim/broken.json", "{\"name\": ");
    write_file(m / "qbd/c1/anim/crate.flt.json", model_file(colours(1)));
    write_file(m / "qbd/anim/bare.flt.json", model_file(""));
    std::int32_t errors = 0;
    // The empty game folder leaves only the mod's own files to judge. No findings are asked for,
    // so everything is read from the text lines.
    const std::vector<std::string> lines = korv3::mod_check(m.string(), "", &errors, nullptr);
    // A file's verdict is the line right after the line that holds just its path. The bound i + 1
    // keeps a path on the last line from reading past the end.
    const auto after = [&lines](const std::string& file) {
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i] == file) return lines[i + 1];
        return std::string("(no line for " + file + ")");
    };
    // The byte counts in the expected lines come from encoding the same documents here, so they
    // stay right when the fixture's default definition changes.
    const std::string door = encoded_def("door", "open"), gate = encoded_def("gate", "shut");
    EXPECT_EQ(after("qbd/anim/door.json"), "  the animation door-open for every world: replaces the world's of that "
                                           "name, else added (" + std::to_string(door.size()) + " bytes)");
    EXPECT_EQ(after("qbd/c2/anim/gate.json"), "  the animation gate-shut for c2: replaces the world's of that name, "
                                              "else added (" + std::to_string(gate.size()) + " bytes)");
    EXPECT_EQ(after("qbd/c1/anim/crate.flt.json"),
              "  a node of its own for its animations, read in a world that has none of that name");
    // Compares beginnings only, so the advice that follows in the warning may be reworded without
    // touching this test.
    const auto warned = [&lines](const std::string& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    };
    EXPECT_TRUE(warned("warning: qbd/anim/bare.flt.json: no materials list (its own, in mechlib's materials.json "
                       "form). The rebuild: this node is left out, and the animations on it"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(warned("warning: qbd/anim/broken.json: line 1 (at $.name): the file ends where a value should be. "
                       "The rebuild: this animation is left out"))
        << ::testing::PrintToString(lines);
    // The five JSON files written above are counted, the two refused ones included; mod.txt is
    // not.
    EXPECT_NE(lines.back().find("5 reader entries checked"), std::string::npos) << lines.back();
}

}  // namespace

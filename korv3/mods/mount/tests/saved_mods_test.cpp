// The saved games' mods records: both texts byte for byte, the tolerant
// readers, the run's campaign identity with its chain of bases and tick
// names, the "Mods" section through a real save and load, and the sentence of
// the comparison for each case of its table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qsave/save_archive.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/mods/mount/saved_mods.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using korv3::CampaignIdentity;
using korv3::MountedMods;
using Names = std::vector<std::string>;

// The korv3 accessors return references to state shared by the whole process, so whatever one test
// writes through them would be seen by the next. TearDown puts that state back to its defaults for
// the fixtures derived from this one as well; a derived fixture that defines its own TearDown has
// to call this one.
struct SavedModsTest : ::testing::Test {
    void TearDown() override {
        korv3::campaign_identity() = {};
        korv3::loaded_campaign_identity() = {};
        korv3::loaded_mods_record() = {};
        korv3::mounted_mods() = {};
        // A flag left true would make a later test compare without a load:
        // WithoutALoadNothingIsCompared sets a mounted hash of 5 against a saved hash of 0 and
        // would get a sentence.
        korv3::save_mods_pending() = false;
        // Runs after tests that did not call qsave::init() too, as SectionTest is the fixture that
        // starts it.
        qsave::shutdown();
        korv3::set_mount_list({});
    }
};

MountedMods m0() {
    MountedMods m;
    m.hash = 0x1234;
    m.names = {"A", "B"};
    return m;
}

// The hash is padded to 16 lower-case digits, so 0xabc becomes 0000000000000abc. Names do not all
// survive the round trip: three are written and two come back, because the empty one leaves a line
// with no value.
TEST_F(SavedModsTest, TheModsRecordByteForByte) {
    MountedMods m;
    m.hash = 0xabcULL;
    m.names = {"Alpha", "Two words", ""};
    EXPECT_EQ(korv3::save_mods_record(m),
              "# The mods this game was saved with (docs/modding.md)\n"
              "hash 0000000000000abc\n"
              "mod Alpha\n"
              "mod Two words\n"
              "mod \n");
    const MountedMods back = korv3::read_mods_record(korv3::save_mods_record(m));
    EXPECT_EQ(back.hash, 0xabcULL);
    EXPECT_EQ(back.names, (Names{"Alpha", "Two words"}));  // "mod " alone names nothing
}

TEST_F(SavedModsTest, TheCampaignRecordByteForByte) {
    CampaignIdentity id;
    id.entry = "m~tour";
    id.name = "Tour";
    id.bases = {"b1", "b2"};
    // Sixteen digits with a different pair for each byte, so a value cut to 32 bits or written in
    // another byte order would show in the text.
    id.ticks = 0x1122334455667788ULL;
    id.tick_names = {"A", "B"};
    id.mounted = 1;
    const std::string text = korv3::save_campaign_record(id);
    kv3test::save_seed("fuzz_saved_mods_records", "campaign", text);
    kv3test::save_seed("fuzz_saved_mods_records", "mods", korv3::save_mods_record(m0()));
    EXPECT_EQ(text,
              "# The MODS campaign this game was saved in (docs/modding.md)\n"
              "entry m~tour\n"
              "name Tour\n"
              "base b1\n"
              "base b2\n"
              "ticks 1122334455667788\n"
              "tick A\n"
              "tick B\n"
              "mounted 0000000000000001\n");
    const CampaignIdentity back = korv3::read_campaign_record(text);
    // Saving the record that was read and comparing texts checks all the written fields at once,
    // including the order of the repeated base and tick lines.
    EXPECT_EQ(korv3::save_campaign_record(back), text);
    // An empty name leaves its whole line out instead of writing a bare key, and label() then
    // falls back to the entry, here m~tour.
    id.name.clear();
    EXPECT_EQ(korv3::save_campaign_record(id).find("name "), std::string::npos);
    EXPECT_EQ(korv3::read_campaign_record(korv3::save_campaign_record(id)).label(), "m~tour");
}

TEST_F(SavedModsTest, TheModsReaderIsTolerant) {
    struct Case {
        const char* text;
        std::uint64_t hash;
        Names names;
    };
    // A value starts right after the key and one blank. In the third case " 0x1F" is left for the
    // number, whose parser skips the blank, while the name keeps its extra blanks as " two  ".
    // Repeated mod lines are kept as they are, so A appears twice.
    const std::vector<Case> cases = {
        {"hash 00000000000000ff\r\nmod A\r\nmod A\r\n", 0xff, {"A", "A"}},
        {"hash ff\nhash zz\n", 0xff, {}},                // a value that does not parse keeps the last
        {"hash  0x1F\nmod  two  \n", 0x1f, {" two  "}},  // "%llx": blanks and 0x; names unchanged
        {"hash \nhash\nmod\nmod \nname x\n", 0, {}},     // too short or other keys: skipped
        {"# comment\nhash 10\nhash 20", 0x20, {}},       // a later line wins, no final line feed needed
    };
    // Texts with zero bytes need their lengths given.
    const std::string zeros = "hash 1\0z\nmod a\0b\n"s;
    const MountedMods z = korv3::read_mods_record(zeros);
    EXPECT_EQ(z.hash, 1u);
    // A mod name keeps a zero byte inside it, so the expected string is built with its length of
    // 3; from the literal alone it would end after "a". The campaign reader differs here: it cuts
    // a value at the zero byte.
    EXPECT_EQ(z.names, (Names{std::string("a\0b", 3)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MountedMods r = korv3::read_mods_record(c.text);
        EXPECT_EQ(r.hash, c.hash);
        EXPECT_EQ(r.names, c.names);
        // The text has no line for game_hash, so a record that was read holds 0 there whatever was
        // mounted when it was saved.
        EXPECT_EQ(r.game_hash, 0u);
    }
}

TEST_F(SavedModsTest, TheCampaignReaderIsTolerant) {
    // The s suffix at the end of the literal is needed: it makes a std::string of the full length.
    // A conversion from a plain char pointer would stop at the zero byte in the base line and lose
    // the tick, ticks and mounted lines.
    const std::string text =
        "# x\r\n"
        "entry k1\r\n"
        "entry \r\n"       // six characters: not an entry, too short for anything else
        "name \r\n"        // no value: ignored
        "base b\0cut\r\n"  // a value ends at its zero byte
        "tick T\r\n"
        "ticks zz\r\n"  // not hexadecimal: 0
        "mounted 0x10\r\n"
        "mounted \r\n"
        "other 5\r\n"s;
    kv3test::save_seed("fuzz_saved_mods_records", "tolerant", text);
    const CampaignIdentity id = korv3::read_campaign_record(text);
    EXPECT_EQ(id.entry, "k1");
    EXPECT_EQ(id.name, "");
    EXPECT_EQ(id.bases, (Names{"b"}));
    EXPECT_EQ(id.tick_names, (Names{"T"}));
    EXPECT_EQ(id.ticks, 0u);
    // The later mounted line has no value and is skipped, so 0x10 from the line before it stays.
    EXPECT_EQ(id.mounted, 0x10u);
    EXPECT_EQ(id.label(), "k1");
    EXPECT_TRUE(id.is_campaign());
    // Bases read back are not cut to 64.
    std::string many;
    for (int i = 0; i < 70; ++i) many += "base k" + std::to_string(i) + "\n";
    // The limit of 64 belongs to recording a chain from the mod folders, not to reading a text, so
    // all 70 lines come back.
    EXPECT_EQ(korv3::read_campaign_record(many).bases.size(), 70u);
    // A record written with LF reads the same with CR LF.
    CampaignIdentity full;
    full.entry = "e";
    full.tick_names = {"x"};
    full.mounted = 5;
    std::string crlf;
    for (char c : korv3::save_campaign_record(full))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(korv3::save_campaign_record(korv3::read_campaign_record(crlf)),
              korv3::save_campaign_record(full));
}

// The members depend on their order: dir is made first because the tree and the path are built
// from it, and it is destroyed last.
struct IdentityTest : SavedModsTest {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    std::string w = (dir / "w").string();
    // Lists the campaigns afresh on every call, so the mod.txt files must be written before it is
    // called. A key that is not found gives a default entry, not a failure at this point.
    korv3::CampaignEntry entry(const std::string& key) const {
        return korv3::find_campaign(korv3::list_campaigns(w), key).value_or(korv3::CampaignEntry{});
    }
};

// From a the chain takes b and stops, since b's base is a itself. From p it takes q and r and
// stops when r leads back to q. From s it takes nowhere, which has no folder: the name is kept,
// but there is nothing to follow from it.
TEST_F(IdentityTest, TheChainOfBasesStopsAtItselfARepeatOrAMissingBase) {
    tree.mod_txt("a", {"name=A", "kind=campaign", "base=b"})
        .mod_txt("b", {"name=B", "kind=campaign", "base=a"})
        .mod_txt("p", {"name=P", "kind=campaign", "base=q"})
        .mod_txt("q", {"name=Q", "kind=campaign", "base=r"})
        .mod_txt("r", {"name=R", "kind=campaign", "base=q"})
        .mod_txt("s", {"name=S", "kind=campaign", "base=nowhere"});
    struct Case {
        const char* key;
        Names bases;
    };
    for (const Case& c : {Case{"a", {"b"}}, Case{"p", {"q", "r"}}, Case{"s", {"nowhere"}}}) {
        SCOPED_TRACE(c.key);
        // The identity is not reset between rounds, so the exact comparison of bases also shows
        // that a new record replaces the previous chain and does not add to it.
        korv3::record_campaign_identity(w, entry(c.key));
        EXPECT_EQ(korv3::campaign_identity().entry, c.key);
        EXPECT_EQ(korv3::campaign_identity().bases, c.bases);
    }
}

// The folders are c0 to c69 and the last names c70 as its base, so an unlimited chain from c0
// would hold 70 bases, c1 to c70. The campaign itself is not one of its bases, which is why the 64
// kept run from c1 to c64.
TEST_F(IdentityTest, AChainLongerThan64KeepsTheFirst64) {
    for (int i = 0; i < 70; ++i) {
        const std::string next = "c" + std::to_string(i + 1);
        tree.mod_txt("c" + std::to_string(i), {"name=C", "kind=campaign", "base=" + next});
    }
    korv3::record_campaign_identity(w, entry("c0"));
    // Must be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_EQ(korv3::campaign_identity().bases.size(), 64u);
    EXPECT_EQ(korv3::campaign_identity().bases.front(), "c1");
    EXPECT_EQ(korv3::campaign_identity().bases.back(), "c64");
}

TEST_F(IdentityTest, TickNamesCountOnceAndOnlyWhenTheyContribute) {
    tree.mod_txt("m", {"name=Tour", "kind=campaign"})
        .file("m", "qbd/c1/reader.qbd", "M")
        .mod_txt("x", {"name=Same"})
        .file("x", "qbd/c2/reader.qbd", "X")
        .mod_txt("y", {"name=Same"})
        .file("y", "qbd/c3/reader.qbd", "Y")
        .mod_txt("music", {"name=Tunes"})
        .file("music", "music/track02.ogg", "m")
        .folder("plain")
        .file("plain", "qbd/c4/reader.qbd", "P");
    // The order of these lines matters, with y ahead of x. Both have the name Same, which must
    // then be listed once, although the files of both count in the hash.
    kv3test::write_file(dir / "w" / "campaigns" / "m" / "mods.txt", "mod=music\nmod=y\nmod=x\nmod=plain\n");
    korv3::record_campaign_identity(w, entry("m"));
    const CampaignIdentity& id = korv3::campaign_identity();
    EXPECT_EQ(id.name, "Tour");
    // music changes nothing that counts and plain, without mod.txt, cannot be used.
    EXPECT_EQ(id.tick_names, (Names{"Same"}));
    // The keys are folded in list order, so they stand here as in mods.txt. Swapping y and x would
    // give another value, since their files differ in path and content.
    EXPECT_EQ(id.ticks, korv3::mods_hash(w, {"music", "y", "x", "plain"}));
    EXPECT_NE(id.ticks, 0u);
    // Unlike ticks, which covers the ticked mods, this hash covers the whole mount list of the
    // campaign.
    EXPECT_EQ(id.mounted, korv3::mods_hash(w, korv3::campaign_mount_list(w, entry("m"), nullptr)));
}

// The "Mods" section through a real save archive.
struct SectionTest : SavedModsTest {
    kv3test::TempDir dir;
    void SetUp() override {
        korv3::set_mount_list({});
        korv3::set_write_folder(dir.path().string());
        // The archive is started before the section is registered with it; TearDown of the base
        // fixture shuts it down.
        qsave::init();
        korv3::register_mods_section();
        korv3::register_mods_section();  // the second call changes nothing
    }
    // Saves, then plants a stale hash and entry before forgetting them. When the save holds no
    // mods record, the load has nothing to overwrite them with, so tests that expect 0 and an
    // empty entry also prove that forget_loaded_mods() clears both. A failed save returns before
    // the loaded records are touched.
    bool round_trip() {
        const std::string path = (dir / "s.kv3").string();
        if (!qsave::save(path.c_str(), 2)) return false;
        korv3::loaded_mods_record().hash = 99;
        korv3::loaded_campaign_identity().entry = "stale";
        korv3::forget_loaded_mods();
        return qsave::load(path.c_str(), 2);
    }
};

TEST_F(SectionTest, NothingWhenNothingCounts) {
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(korv3::loaded_mods_record().hash, 0u);
    EXPECT_TRUE(korv3::loaded_campaign_identity().entry.empty());
    // A comparison is due even when the save brought no record, because "saved without mods" is
    // itself something to compare. Here nothing is mounted either, so the result is empty.
    EXPECT_TRUE(korv3::save_mods_pending());
    EXPECT_EQ(korv3::compare_save_mods(), "");
}

TEST_F(SectionTest, TheModsIdentityWhenNoCampaignCounts) {
    korv3::mounted_mods().hash = 0x42;
    korv3::mounted_mods().names = {"Alpha"};
    korv3::campaign_identity().entry = "k";  // mounted 0: no campaign
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(korv3::loaded_mods_record().hash, 0x42u);
    EXPECT_EQ(korv3::loaded_mods_record().names, (Names{"Alpha"}));
    EXPECT_TRUE(korv3::loaded_campaign_identity().entry.empty());
}

TEST_F(SectionTest, TheCampaignEntryWinsOverTheMods) {
    korv3::mounted_mods().hash = 0x42;
    korv3::campaign_identity().entry = "k";
    korv3::campaign_identity().mounted = 7;
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(korv3::loaded_campaign_identity().entry, "k");
    EXPECT_EQ(korv3::loaded_campaign_identity().mounted, 7u);
    // The mounted hash of 0x42 was not written next to the campaign, so the loaded mods record
    // stays as forget_loaded_mods() left it.
    EXPECT_EQ(korv3::loaded_mods_record().hash, 0u);
}

// Calls the section's reader directly, to pass it entries that a normal save would not produce.
// Names are matched by case, so "Identity" is refused, and a null pointer must not be read even
// with a length of 4.
TEST_F(SectionTest, OtherEntryNamesAndEmptyEntriesAreIgnored) {
    qsave::Section section;
    korv3::load_mods_section(section, "Identity", "hash 5\n", 7, nullptr);
    korv3::load_mods_section(section, "identity", "hash 5\n", 0, nullptr);
    korv3::load_mods_section(section, "entry", nullptr, 4, nullptr);
    EXPECT_EQ(korv3::loaded_mods_record().hash, 0u);
    // The length decides where the text ends: 7 bytes are exactly "hash 5" with its line feed, and
    // the XX behind them is not looked at.
    korv3::load_mods_section(section, "identity", "hash 5\nXX", 7, nullptr);
    EXPECT_EQ(korv3::loaded_mods_record().hash, 5u);
}

// The comparison's table.
CampaignIdentity campaign(const char* entry, const char* name, std::uint64_t ticks, Names tick_names,
                          std::uint64_t mounted, Names bases = {}) {
    CampaignIdentity id;
    id.entry = entry;
    id.name = name;
    id.ticks = ticks;
    id.tick_names = std::move(tick_names);
    id.mounted = mounted;
    id.bases = std::move(bases);
    return id;
}

TEST_F(SavedModsTest, TheComparisonSaysOneSentenceForEachCase) {
    struct Case {
        const char* what;
        CampaignIdentity saved_campaign, now_campaign;
        std::uint64_t saved_hash;
        Names saved_names;
        std::uint64_t now_hash;
        Names now_names;
        std::string sentence;
    };
    const CampaignIdentity none;
    // Without a campaign on either side the hashes decide and names serve the sentence alone: 5
    // against 5 is silent although A became B. Within one campaign, differing bases or mounted
    // values are reported as its own files. With those equal, a ticks change from 1 to 2 names a
    // changed mod if the tick names match, and lists both sides if they do not.
    const std::vector<Case> cases = {
        {"no mods either side", none, none, 0, {}, 0, {}, ""},
        {"same mods", none, none, 5, {"A"}, 5, {"B"}, ""},
        {"other mods", none, none, 5, {"A", "B"}, 6, {"C"}, "Saved with other mods: A, B; now C"},
        {"mods gone", none, none, 5, {}, 0, {}, "Saved with mods: (unnamed); none now"},
        {"mods new", none, none, 0, {}, 5, {"", "C", ""}, "Saved without mods; now with C, "},
        {"mods then a campaign",
         none,
         campaign("k", "X", 0, {}, 3),
         5,
         {"A"},
         0,
         {},
         "Saved with mods: A; now in the campaign X"},
        {"nothing then a campaign of its own files",
         none,
         campaign("k", "X", 0, {}, 3),
         0,
         {},
         9,
         {"M"},
         "Saved without mods; the campaign X now has: its own files"},
        {"nothing then a campaign with ticks",
         none,
         campaign("k", "", 1, {"A", "B"}, 3),
         0,
         {},
         0,
         {},
         "Saved without mods; the campaign k now has: A, B"},
        {"a campaign then none",
         campaign("k1", "", 1, {}, 3),
         none,
         0,
         {},
         5,
         {"Z"},
         "Saved in the campaign k1 with its mods; none now"},
        {"another campaign",
         campaign("k1", "One", 1, {}, 3),
         campaign("k2", "", 1, {}, 3),
         0,
         {},
         0,
         {},
         "Saved in another campaign (One); this is k2"},
        {"the same campaign",
         campaign("k", "", 1, {"A"}, 3, {"b"}),
         campaign("k", "New", 1, {"Z"}, 3, {"b"}),
         0,
         {},
         0,
         {},
         ""},
        {"bases differ",
         campaign("k", "", 1, {}, 3, {"b"}),
         campaign("k", "", 1, {}, 3, {"c"}),
         0,
         {},
         0,
         {},
         "This campaign's own files changed since the save"},
        {"mount list differs",
         campaign("k", "", 1, {}, 3),
         campaign("k", "", 1, {}, 4),
         0,
         {},
         0,
         {},
         "This campaign's own files changed since the save"},
        {"a ticked mod changed",
         campaign("k", "", 1, {"A", "B"}, 3),
         campaign("k", "", 2, {"A", "B"}, 3),
         0,
         {},
         0,
         {},
         "A mod of this campaign changed since the save (A, B)"},
        {"a ticked mod removed",
         campaign("k", "", 1, {"A", "B"}, 3),
         campaign("k", "", 2, {"A"}, 3),
         0,
         {},
         0,
         {},
         "This campaign's mods changed since the save: then A, B; now A"},
        {"no ticked mod counts now",
         campaign("k", "", 1, {"A"}, 3),
         campaign("k", "", 0, {}, 3),
         0,
         {},
         0,
         {},
         "This campaign's mods changed since the save: then A; now none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the assignments, since it clears the loaded records. It also makes a
        // comparison due again; without it, the cases after the first would return an empty
        // string, because the previous round has used up its one comparison.
        korv3::forget_loaded_mods();
        korv3::loaded_campaign_identity() = c.saved_campaign;
        korv3::loaded_mods_record().hash = c.saved_hash;
        korv3::loaded_mods_record().names = c.saved_names;
        korv3::campaign_identity() = c.now_campaign;
        korv3::mounted_mods().hash = c.now_hash;
        korv3::mounted_mods().names = c.now_names;
        // The capture spans both calls, so the exact match of the log also proves that the second
        // call prints nothing.
        testing::internal::CaptureStdout();
        EXPECT_EQ(korv3::compare_save_mods(), c.sentence);
        EXPECT_EQ(korv3::compare_save_mods(), "");  // once per loaded save
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, c.sentence.empty()
                           ? std::string()
                           : "kv3: " + c.sentence + " (the mission's animations may not match the save)\n");
    }
}

TEST_F(SavedModsTest, WithoutALoadNothingIsCompared) {
    korv3::mounted_mods().hash = 5;
    EXPECT_EQ(korv3::compare_save_mods(), "");
}

// Empty names are dropped until the first real one, and from there on they keep their separators:
// "", A, "", B gives "A, , B". If no name is left the text is "(unnamed)", whereas an empty list
// of ticks reads "none".
TEST_F(SavedModsTest, JoiningNames) {
    EXPECT_EQ(korv3::join_mod_names({}), "(unnamed)");
    EXPECT_EQ(korv3::join_mod_names({"", ""}), "(unnamed)");
    EXPECT_EQ(korv3::join_mod_names({"", "A", "", "B"}), "A, , B");
    EXPECT_EQ(korv3::join_tick_names({}), "none");
    EXPECT_EQ(korv3::join_tick_names({"A"}), "A");
}

}  // namespace

// A mod's campaign file read strictly, and loaded from inside the mod.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qreader/key_observer.h"
#include "korv3/mods/mod_campaign.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

using korv3::CampaignFile;
using korv3::CampaignMission;

// Hands back the record even when the text is refused, because the tests compare its error.
// campaign_parse's own answer goes to ok when the caller passes one.
CampaignFile parse(const std::string& text, bool* ok = nullptr) {
    CampaignFile c;
    const bool result = korv3::campaign_parse(text, c);
    if (ok != nullptr) *ok = result;
    return c;
}

TEST(CampaignParse, AWholeFile) {
    const std::string text =
        "\xEF\xBB\xBF# Starter\n"
        "NAME = My Campaign\r\n"
        "stock=DEFAULT\n"
        "movie_start=intro\n"
        "movie_end=outro\n"
        "op=Operation Rain   Fall bases=2\n"
        "Mission=c1 007 brief1 - \n"
        "mission=c1 2 - intro bases=0\n"
        "op=Landfall bases=3\n"
        "mission=mesa 1 bases=1\n"
        "mission=mesa 2\n"
        "op=Last\n"
        "mission=c1 1 bases=1 bases=2\n"
        "mission=c1 1 bases=1 bases=2\n";
    kv3test::save_seed("fuzz_campaign_parse", "whole", text);
    bool ok = false;
    const CampaignFile c = parse(text, &ok);
    ASSERT_TRUE(ok) << c.error;
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.name, "My Campaign");
    EXPECT_EQ(c.stock, "default");
    EXPECT_EQ(c.movie_start, "intro");
    EXPECT_EQ(c.movie_end, "outro");
    struct Want {
        const char* world;
        int number;
        const char* briefing;
        const char* movie;
        int bases;
        const char* heading;
        int line;
    };
    // Operation Rain's bases=2 reaches c1 7, while c1 2 keeps its own 0. In Landfall the first
    // mission's own 1 wins over 3, and mesa 2 gets -1, no bases given. In the last two rows the
    // first bases= word sets the count and the second is left over as the briefing.
    const Want want[] = {
        {"c1", 7, "brief1", "", 2, "Operation Rain Fall", 7},
        {"c1", 2, "", "intro", 0, "Operation Rain Fall", 8},
        {"mesa", 1, "", "", 1, "Landfall", 10},
        {"mesa", 2, "", "", -1, "Landfall", 11},
        {"c1", 1, "bases=2", "", 1, "Last", 13},
        {"c1", 1, "bases=2", "", 1, "Last", 14},
    };
    // Stops the test on a wrong count, since the loop indexes c.missions by the rows of want and
    // could read past its end.
    ASSERT_EQ(c.missions.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const CampaignMission& m = c.missions[i];
        EXPECT_EQ(m.world, want[i].world);
        EXPECT_EQ(m.number, want[i].number);
        EXPECT_EQ(m.briefing, want[i].briefing);
        EXPECT_EQ(m.movie, want[i].movie);
        EXPECT_EQ(m.bases, want[i].bases);
        EXPECT_EQ(m.heading, want[i].heading);
        EXPECT_EQ(m.line, want[i].line);
    }
    // An operation's bases go to its first mission alone unless the mission gives its own.
    EXPECT_EQ(parse("name=a\nop=Landfall bases=3\nmission=c1 1\n").missions[0].bases, 3);
}

TEST(CampaignParse, EveryProblemNamesItsLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string head = "name=n\n";
    std::string hundred = head;
    for (int i = 0; i < 100; ++i) hundred += "mission=c1 1\n";
    const Case cases[] = {
        {"name=n\nmission=c1 1\nmission c1 1\n", "line 3: mission c1 1: no key=value here"},
        {"name=n\nbogus=1\n",
         "line 2: bogus=1: no such key (name, stock, movie_start, movie_end, op, mission)"},
        {"name=\n", "line 1: name=: no value"},
        {"name=n\nName=m\n", "line 2: Name=m: a second name= line"},
        {"name=n\nmovie_start=a\nmovie_start=b\n", "line 3: movie_start=b: a second movie_start= line"},
        {"name=n\nstock=mine\n",
         "line 2: stock=mine: only stock=default (the original's new-campaign stock) for now"},
        {"name=n\nmovie_end=win.avi\n", "line 2: movie_end=win.avi: a movie is fmv.qrd's name, one word"},
        {"name=n\nmovie_start=a/b\n", "line 2: movie_start=a/b: a movie is fmv.qrd's name, one word"},
        {"name=n\nop=Rain bases=4\n", "line 2: op=Rain bases=4: bases=4: the field bases are 0 to 3"},
        {"name=n\nop=Rain BASES=x\n", "line 2: op=Rain BASES=x: BASES=x: the field bases are 0 to 3"},
        {"name=n\nop=Rain bases=00003\n",
         "line 2: op=Rain bases=00003: bases=00003: the field bases are 0 to 3"},
        {"name=n\nop=bases=2\n", "line 2: op=bases=2: an operation needs its heading"},
        {"name=n\nop=A\nop=B\nmission=c1 1\n", "line 2: an op= with no mission after it"},
        {"name=n\nmission=c1 1\nop=Last\n", "line 3: an op= with no mission after it"},
        {"name=n\nmission=c1\n", "line 2: mission=c1: mission=<world> <number> [briefing] [movie] [bases=N]"},
        {"name=n\nmission=c1 1 a b c\n",
         "line 2: mission=c1 1 a b c: mission=<world> <number> [briefing] [movie] [bases=N]"},
        {"name=n\nmission=c.1 1\n", "line 2: mission=c.1 1: the world is a folder's name, one word"},
        {"name=n\nmission=c1 100\n",
         "line 2: mission=c1 100: 100: the mission's number is 1 to 99 (its m<n> block)"},
        {"name=n\nmission=c1 0\n",
         "line 2: mission=c1 0: 0: the mission's number is 1 to 99 (its m<n> block)"},
        {"name=n\nmission=c1 00001\n",
         "line 2: mission=c1 00001: 00001: the mission's number is 1 to 99 (its m<n> block)"},
        {"name=n\nmission=c1 1 a.b\n",
         "line 2: mission=c1 1 a.b: a.b: a briefing or movie is one word, - for none"},
        {"name=n\nmission=c1 1 - x\\y\n",
         "line 2: mission=c1 1 - x\\y: x\\y: a briefing or movie is one word, - for none"},
        {hundred, "line 101: mission=c1 1: more than 99 missions"},
        {"name=n\n", "no mission= line"},
        {"", "no name= line"},
        {"mission=c1 1\n", "no name= line"},
        {"\n\n  # c\nname=n\n\n  mission=c1 x \n",
         "line 6: mission=c1 x: x: the mission's number is 1 to 99 (its m<n> block)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        kv3test::save_seed("fuzz_campaign_parse", "problem" + std::to_string(n++), c.text);
        bool ok = true;
        EXPECT_EQ(parse(c.text, &ok).error, c.error);
        EXPECT_FALSE(ok);
    }
    // 99 missions are still fine.
    std::string ninety_nine = head;
    for (int i = 0; i < 99; ++i) ninety_nine += "mission=c1 1\n";
    bool ok = false;
    EXPECT_EQ(parse(ninety_nine, &ok).missions.size(), 99u);
    EXPECT_TRUE(ok);
}

// remember is a plain function that ignores its first argument, so it finds the test's vector
// through this pointer. It must be set before the observer is installed, or the first key told
// would go through a null pointer.
std::vector<std::string>* g_keys = nullptr;
void remember(void*, const char* key, const void*) {
    g_keys->push_back(key);
}

// The keys are tried in the parser's own order, not that of its error text: stock comes after both
// movie keys. An unknown key is compared with all six.
TEST(CampaignParse, TheKeyObserverSeesTheKeysUpToTheLinesOwn) {
    std::vector<std::string> keys;
    g_keys = &keys;
    *qrdr::key_observer() = remember;
    parse("stock=default\n");
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "movie_start", "movie_end", "stock"}));
    keys.clear();
    parse("zzz=1\n");
    EXPECT_EQ(keys.size(), 6u);
    *qrdr::key_observer() = nullptr;
    // The vector is a local, so the pointer would dangle once the test returns.
    g_keys = nullptr;
}

TEST(FindFailingMission, TheFirstRefusedInFileOrder) {
    const CampaignFile c = parse("name=n\nmission=c1 1\nmission=mesa 2\nmission=dune 3\n");
    const CampaignMission* m =
        c.find_failing_mission([](const CampaignMission& x) { return x.world == "c1"; });
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->line, 3);
    EXPECT_EQ(c.find_failing_mission([](const CampaignMission&) { return true; }), nullptr);
}

TEST(LoadModCampaign, NamesTheFileInsideTheMod) {
    kv3test::TempDir dir;
    kv3test::ModTree tree(dir.path());
    // The file named .txt holds a whole campaign, so only the rule on names can refuse it.
    tree.campaign("m", "sub/My-Camp_1.txt", {"name=Sub", "mission=c1 1"})
        .campaign("m", "camp.TXT", {"name=Camp", "mission=c1 2"})
        .campaign("m", "bad.txt", {"name=Bad"})
        .campaign("m", ".txt", {"name=Dot", "mission=c1 1"});
    // A complete campaign, so linked.txt can be refused only for where its link leads.
    kv3test::write_file(dir / "outside.txt", "name=Out\nmission=c1 1\n");
    std::filesystem::create_symlink(dir / "outside.txt", tree.mod("m") / "linked.txt");
    const std::string folder = tree.mod("m").string();
    struct Case {
        std::string value;
        bool ok;
        std::string key_name;
        std::string error;
    };
    const std::string name_rule = ": its name (its pilots' folder) is letters, digits, _ and -, up to 32";
    // The path is judged first, then the name, then the file: my camp.txt is not on disk, yet its
    // error is about the name. ../m/camp.TXT and sub/../camp.TXT lead back to a real file of the
    // mod and are still refused. Thirty-three letters are one over the limit.
    const Case cases[] = {
        {"sub/My-Camp_1.txt", true, "My-Camp_1", ""},
        {"sub\\My-Camp_1.txt", true, "My-Camp_1", ""},
        {"camp.TXT", true, "camp", ""},
        {"bad.txt", false, "bad", "no mission= line"},
        {"../m/camp.TXT", false, "camp", "campaign=../m/camp.TXT: a file inside the mod"},
        {"sub/../camp.TXT", false, "camp", "campaign=sub/../camp.TXT: a file inside the mod"},
        {"C:x.txt", false, "C:x", "campaign=C:x.txt: a file inside the mod"},
        {"//server/share/c.txt", false, "c", "campaign=//server/share/c.txt: a file inside the mod"},
        {"\\\\server\\c.txt", false, "c", "campaign=\\\\server\\c.txt: a file inside the mod"},
        {"/abs/c.txt", false, "c", "campaign=/abs/c.txt: a file inside the mod"},
        {"", false, "", "campaign=: a file inside the mod"},
        {"my camp.txt", false, "my camp", "campaign=my camp.txt" + name_rule},
        {".txt", false, ".txt", "campaign=.txt" + name_rule},
        {std::string(33, 'a') + ".txt", false, std::string(33, 'a'),
         "campaign=" + std::string(33, 'a') + ".txt" + name_rule},
        {"none.txt", false, "none", "campaign=none.txt: no such file in the mod"},
        {"sub", false, "sub", "campaign=sub: no such file in the mod"},
        // A link planted in the mod does not lead the read outside it.
        {"linked.txt", false, "linked", "campaign=linked.txt: no such file in the mod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CampaignFile campaign;
        EXPECT_EQ(korv3::load_mod_campaign(folder, "m", c.value, campaign), c.ok);
        // The mod, file and key name are filled in for refused files too.
        EXPECT_EQ(campaign.mod, "m");
        EXPECT_EQ(campaign.file, c.value);
        EXPECT_EQ(campaign.key_name, c.key_name);
        EXPECT_EQ(campaign.error, c.error);
    }
    // Loading fills only the record passed in and adds nothing to this list.
    EXPECT_TRUE(korv3::mod_campaigns().empty());
}

}  // namespace

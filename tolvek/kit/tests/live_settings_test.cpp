// The live values: the one-line live file written from a catalog, the new
// values applied at once for the loaded kit folder, and when they are due.

#include "tolvek/kit/live_settings.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::TempDir;

// What one write left behind. read stays -1 and layers stays empty when no file was written or
// when it does not begin with the expected head.
struct Written {
    bool ok;
    std::string file;
    std::int64_t read = -1;
    std::string layers;  // the text after "layers":
    std::vector<std::string> logged;
};

Written write(const std::string& catalog, const fs::path& kit, tolvek::SetupSettingsStore& store) {
    Written w;
    // The time is taken on both sides of the call, so the stamp can be checked as a range even if
    // a second passes in between.
    const std::int64_t before = std::time(nullptr);
    w.ok = tolvek::write_live_settings(
        catalog, "kv3", kit.string(), [&w](const std::string& l) { w.logged.push_back(l); }, store);
    const std::int64_t after = std::time(nullptr);
    std::error_code ec;
    if (fs::exists(kit / "setup-kit-live.json", ec)) w.file = kv3test::read_file(kit / "setup-kit-live.json");
    const std::string head = "{\"read\":";
    if (w.file.starts_with(head)) {
        const std::size_t comma = w.file.find(',');
        // The number lies between the 8 characters of the head and the first comma. For
        // {"read":1700000000,"layers":[]} that gives 1700000000.
        w.read = std::stoll(w.file.substr(head.size(), comma - head.size()));
        EXPECT_GE(w.read, before);
        EXPECT_LE(w.read, after);
        const std::string tail = w.file.substr(comma);
        EXPECT_TRUE(tail.starts_with(",\"layers\":")) << w.file;
        EXPECT_TRUE(tail.ends_with("}\n")) << w.file;
        // The first 10 characters are the comma, "layers" in quotes and the colon, and the last 2
        // are the closing brace and the line feed. Taking 12 off the length therefore leaves just
        // the list.
        w.layers = tail.substr(10, tail.size() - 12);
    }
    return w;
}

TEST(LiveSettings, TheLayersInOrderOnOneLine) {
    TempDir kit;
    tolvek::SetupSettingsStore store;
    // The catalog holds setup_kit twice, and the first one counts. The layers then go from general
    // to specific: the catalog's own values, the game's report address under the name report_url,
    // and the game's own setup_kit. The entry for vr gives nothing.
    const std::string catalog =
        R"({"setup_kit":{"hint_starts":5,"x":[1,"a\u0001"]},"setup_kit":{"hint_starts":6},)"
        R"("games":[{"key":"vr","report":"https://vr.example/r"},)"
        R"({"key":"kv3","report":"https://bugs.example/kv3","setup_kit":{"check_listed":9}}]})";
    kv3test::save_seed("fuzz_catalog_and_live", "catalog-layers", catalog);
    const Written w = write(catalog, kit.path(), store);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(
        w.layers,
        R"([{"hint_starts":5,"x":[1,"a\u0001"]},{"report_url":"https://bugs.example/kv3"},{"check_listed":9}])");
    // The first line feed is also the last character, so the whole file is one line, even though
    // the catalog holds an escaped control character.
    EXPECT_EQ(w.file.find('\n'), w.file.size() - 1);
    EXPECT_EQ(w.logged, std::vector<std::string>{"settings: the catalog's values kept in " +
                                                 (kit / "setup-kit-live.json").string()});
    kv3test::save_seed("fuzz_catalog_and_live", "live", w.file);
}

TEST(LiveSettings, WhatGivesALayer) {
    struct Case {
        const char* name;
        std::string catalog;
        bool ok;
        std::string layers;  // "none": no file written
    };
    // Three outcomes are told apart. A usable catalog writes its layers and succeeds. A readable
    // one with nothing for this game still writes a file with an empty list, but returns false. A
    // text that is not exactly one JSON object writes no file. A member of the wrong type costs
    // only its own layer, not the others.
    const Case cases[] = {
        {"nothing for the game", R"({"games":[{"key":"vr","setup_kit":{"a":1}}]})", false, "[]"},
        {"a report that is a number", R"({"games":[{"key":"kv3","report":5,"setup_kit":{"a":1}}]})", true,
         R"([{"a":1}])"},
        {"a setup_kit that is a list", R"({"setup_kit":[1],"games":[{"key":"kv3","report":"r"}]})", true,
         R"([{"report_url":"r"}])"},
        {"games that are no list", R"({"setup_kit":{"b":2},"games":{"key":"kv3"}})", true, R"([{"b":2}])"},
        {"not JSON", "{", false, "none"},
        {"more after the object", "{} {}", false, "none"},
        {"not an object", "[1]", false, "none"},
    };
    for (const Case& c : cases) {
        TempDir kit;
        tolvek::SetupSettingsStore store;
        const Written w = write(c.catalog, kit.path(), store);
        EXPECT_EQ(w.ok, c.ok) << c.name;
        // No file leaves w.file empty, whereas a file without layers gives "[]", so the two false
        // results do not get mixed up.
        if (std::string(c.layers) == "none")
            EXPECT_EQ(w.file, "") << c.name;
        else
            EXPECT_EQ(w.layers, c.layers) << c.name;
    }
    tolvek::SetupSettingsStore store;
    // With no kit folder there is nowhere to write, so even a valid catalog gives false.
    EXPECT_FALSE(tolvek::write_live_settings(R"({"setup_kit":{}})", "kv3", "", {}, store));
}

TEST(LiveSettings, TheLastEntryOfTheGameIsUsedAndTheOthersSaidOnce) {
    TempDir kit;
    tolvek::SetupSettingsStore store;
    const Written w = write(R"({"games":[{"key":"kv3","report":"one","setup_kit":{"a":1}},)"
                            R"({"key":"kv3","report":"two","setup_kit":{"a":2}}]})",
                            kit.path(), store);
    EXPECT_TRUE(w.ok);
    // The report address and the values both come from the second entry. Nothing of the first is
    // merged in.
    EXPECT_EQ(w.layers, R"([{"report_url":"two"},{"a":2}])");
    // The line about the two entries comes first, so it is known even if the write after it were
    // to fail. It appears once, and the other line tells of the kept file.
    ASSERT_EQ(w.logged.size(), 2u);
    EXPECT_EQ(w.logged[0],
              "settings: the catalog has 2 entries for kv3: the last one is used, the earlier ones are "
              "passed over");
}

TEST(LiveSettings, NewValuesApplyAtOnceOnlyForTheLoadedKitFolder) {
    TempDir program, kit, other;
    tolvek::SetupSettingsStore store;
    std::vector<std::string> stored_log;
    // The store's log asks for the settings: it is told after the mutex is released.
    store.load(program.path().string(), kit.path().string(), [&](const std::string& line) {
        stored_log.push_back(line + " @" + std::to_string(store.snapshot().hint_starts));
    });
    const std::string catalog = R"({"setup_kit":{"hint_starts":7,"check_listed":0}})";
    // The file is written for the other folder as well. Only the store's values and its log stay
    // untouched.
    EXPECT_TRUE(write(catalog, other.path(), store).ok);
    EXPECT_EQ(store.snapshot().hint_starts, 3);
    EXPECT_TRUE(stored_log.empty());
    EXPECT_TRUE(write(catalog, kit.path(), store).ok);
    EXPECT_EQ(store.snapshot().hint_starts, 7);
    // 0 is below the lowest allowed value, so 1 is used. Values from the catalog go through the
    // same limits as those from a settings file.
    EXPECT_EQ(store.snapshot().check_listed, 1);
    // The "@7" shows that the new values were already in place when the line was logged.
    EXPECT_EQ(stored_log, std::vector<std::string>{
                              "settings: the catalog's values: check_listed 0 is below 1: 1 used @7"});
}

TEST(LiveSettings, TheWriteGoesThroughAFreshPartFile) {
    TempDir kit;
    tolvek::SetupSettingsStore store;
    const fs::path live = kit / "setup-kit-live.json";
    const fs::path part = kit / "setup-kit-live.json.part";
    kv3test::write_file(live, "old");
    // A folder where the ".part" file must go: nothing is written, the old file stays.
    fs::create_directories(part / "inside");
    // The folder in the way is not empty, so a plain remove cannot clear it. The write must then
    // fail without touching the live file.
    EXPECT_FALSE(write(R"({"setup_kit":{"a":1}})", kit.path(), store).ok);
    EXPECT_EQ(kv3test::read_file(live), "old");
    fs::remove_all(part);
    // A stale ".part" and a link planted there: removed, never written through.
    kv3test::write_file(part, "stale bytes that are longer than the new file's text");
    // The stale text is longer than the new one, so writing over it without emptying it would
    // leave old bytes at the end.
    EXPECT_TRUE(write(R"({"setup_kit":{"a":1}})", kit.path(), store).ok);
    EXPECT_FALSE(fs::exists(part));
    kv3test::write_file(kit / "target", "keep");
    fs::create_symlink(kit / "target", part);
    const Written w = write(R"({"setup_kit":{"a":2}})", kit.path(), store);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.layers, R"([{"a":2}])");
    // Had the new text gone through the link, it would have replaced "keep" in the target.
    EXPECT_EQ(kv3test::read_file(kit / "target"), "keep");
}

TEST(LiveSettings, WhenTheValuesAreDue) {
    TempDir kit, program;
    tolvek::SetupSettingsStore store;
    const std::int64_t now = 1700000000;
    struct Case {
        const char* name;
        std::string file;  // empty: none
        bool due;
    };
    // Builds a complete live file with the given stamp, so the cases differ only in age.
    const auto at = [](std::int64_t t) { return "{\"read\":" + std::to_string(t) + ",\"layers\":[]}\n"; };
    // Values are fresh from the moment of the stamp until just before four hours, or 14400
    // seconds, have passed. A stamp in the future or one that cannot be read counts as due. For
    // the smallest stamp, now minus the stamp does not fit in 64 bits, and the answer must still
    // be due. In the last case the leading digits are enough: they equal now, so the age is 0.
    const Case cases[] = {
        {"no file", "", true},
        {"not JSON", "{", true},
        {"more after it", at(now) + "x", true},
        {"no read", R"({"layers":[]})", true},
        {"a text stamp", R"({"read":"1700000000"})", true},
        {"100 seconds ahead", at(now + 100), true},
        {"a second ago", at(now - 1), false},
        {"just under four hours", at(now - 4 * 3600 + 1), false},
        {"exactly four hours", at(now - 4 * 3600), true},
        {"the smallest stamp", R"({"read":-9223372036854775808})", true},
        {"a stamp past the range", R"({"read":99999999999999999999})", true},
        {"digits then more", R"({"read":1700000000x})", false},
    };
    for (const Case& c : cases) {
        // The file of the case before must go, or the case without a file would find it.
        fs::remove(kit / "setup-kit-live.json");
        if (!c.file.empty()) kv3test::write_file(kit / "setup-kit-live.json", c.file);
        EXPECT_EQ(tolvek::read_live_settings_time(kit.path().string(), now, store), c.due) << c.name;
    }
    // Without a kit folder there is no stamp to read, so the values are due.
    EXPECT_TRUE(tolvek::read_live_settings_time("", now, store));
    // The hours come from the settings.
    kv3test::write_file(program / "setup-kit-settings.json", R"({"live_every_hours":1})");
    store.load(program.path().string(), "", {});
    // An hour-old stamp would still be fresh under the default four hours. It is due now only
    // because the loaded setting says one hour, and the limit itself counts as due.
    kv3test::write_file(kit / "setup-kit-live.json", at(now - 3600));
    EXPECT_TRUE(tolvek::read_live_settings_time(kit.path().string(), now, store));
}

}  // namespace

/*
 * Checks how setup settings are read, limited and layered. The first tests give single texts to
 * the reader and compare both the resulting values and the exact messages. The later ones put
 * files in temporary folders and load them through a store, which loads once, applies program
 * folder, live layers and kit folder in that order, and keeps the log callback for later lines.
 * The last test uses the process-wide settings and therefore runs in a child process.
 */
#include "tolvek/kit/settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

using tolvek::SetupSettings;

// Gives back the messages and puts the settings in out, so a test can check both. base supplies
// the values that stay when a field is absent or refused.
std::vector<std::string> read_messages(const std::string& text, const SetupSettings& base, SetupSettings& out) {
    std::vector<std::string> messages;
    out = tolvek::read_setup_settings(text, base, [&](const std::string& m) { messages.push_back(m); });
    kv3test::save_seed("fuzz_kit_settings", "case-" + std::to_string(std::hash<std::string>{}(text)), text);
    return messages;
}

TEST(KitSettings, NumbersAreClampedOrKept) {
    struct Case {
        std::string text;
        double value;  // of the named field after reading
        std::string message;
    };
    // The limits are checked against the number as written, and rounding comes after. So 49.6 is
    // within 50 and becomes 50 in silence, while 50.4 is reported as above 50 although it would
    // round to 50 as well. Messages quote the file's own spelling, such as 1e3, but print the
    // limit in short form. 1e999 is too large for a double and counts as no number. When a name is
    // repeated the first one is used, so sums_seconds 9 is raised to 10 and the 50 is never seen.
    const std::vector<std::pair<std::string, Case>> cases = {
        {"hint_seconds", {R"({"hint_seconds":1})", 3, "hint_seconds 1 is below 3: 3 used"}},
        {"hint_seconds", {R"({"hint_seconds":100})", 60, "hint_seconds 100 is above 60: 60 used"}},
        {"hint_seconds", {R"({"hint_seconds":3})", 3, ""}},
        {"hint_seconds", {R"({"hint_seconds":60.0})", 60, ""}},
        {"check_listed", {R"({"check_listed":2.5})", 3, ""}},
        {"check_listed", {R"({"check_listed":2.4999})", 2, ""}},
        {"check_listed", {R"({"check_listed":49.6})", 50, ""}},
        {"check_listed", {R"({"check_listed":50.4})", 50, "check_listed 50.4 is above 50: 50 used"}},
        {"check_listed", {R"({"check_listed":-1})", 1, "check_listed -1 is below 1: 1 used"}},
        {"hint_starts", {R"({"hint_starts":-0.5})", 0, "hint_starts -0.5 is below 0: 0 used"}},
        {"hint_starts", {R"({"hint_starts":0x10})", 16, ""}},
        {"hint_starts", {R"({"hint_starts":+5})", 5, ""}},
        {"click_volume", {R"({"click_volume":"0.5"})", 1, "click_volume is not a number: 1 kept"}},
        {"click_volume", {R"({"click_volume":true})", 1, "click_volume is not a number: 1 kept"}},
        {"click_volume", {R"({"click_volume":null})", 1, "click_volume is not a number: 1 kept"}},
        {"hover_volume", {R"({"hover_volume":1e999})", 0.7, "hover_volume is not a number: 0.7 kept"}},
        {"hover_volume", {R"({"hover_volume":nan})", 0.7, "hover_volume is not a number: 0.7 kept"}},
        {"hover_volume", {R"({"hover_volume":0.5x})", 0.7, "hover_volume is not a number: 0.7 kept"}},
        {"hint_fade_in_seconds", {R"({"hint_fade_in_seconds":0.25})", 0.25, ""}},
        {"update_check_hours", {R"({"update_check_hours":1e3})", 720, "update_check_hours 1e3 is above 720: 720 used"}},
        {"download_switch_bytes_per_second",
         {R"({"download_switch_bytes_per_second":20000000})", 10485760,
          "download_switch_bytes_per_second 20000000 is above 1.04858e+07: 1.04858e+07 used"}},
        {"live_every_hours", {R"({"live_every_hours":168.5})", 168, "live_every_hours 168.5 is above 168: 168 used"}},
        {"sums_seconds", {R"({"sums_seconds":9,"sums_seconds":50})", 10, "sums_seconds 9 is below 10: 10 used"}},
    };
    // Turns a field's name into its value, as a double whatever its own type. A name missing from
    // this list fails the test instead of passing on the 0, so a case for a new field needs a line
    // here.
    auto field = [](const SetupSettings& s, const std::string& name) -> double {
        if (name == "hint_seconds") return s.hint_seconds;
        if (name == "check_listed") return s.check_listed;
        if (name == "hint_starts") return s.hint_starts;
        if (name == "click_volume") return s.click_volume;
        if (name == "hover_volume") return s.hover_volume;
        if (name == "hint_fade_in_seconds") return s.hint_fade_in_seconds;
        if (name == "update_check_hours") return s.update_check_hours;
        if (name == "download_switch_bytes_per_second") return s.download_switch_bytes_per_second;
        if (name == "live_every_hours") return s.live_every_hours;
        if (name == "sums_seconds") return s.sums_seconds;
        ADD_FAILURE() << name;
        return 0;
    };
    for (const auto& [name, c] : cases) {
        SetupSettings out;
        // The base is the defaults, so the "kept" values in the messages are the default 1 for
        // click_volume and 0.7 for hover_volume.
        const std::vector<std::string> messages = read_messages(c.text, SetupSettings{}, out);
        EXPECT_EQ(field(out, name), c.value) << c.text;
        // A case without a message must produce none at all, not merely a different one.
        EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.text;
    }
}

TEST(KitSettings, ListsAddressesAndWholeTexts) {
    SetupSettings base;
    // The base list is not empty, so a list that was kept can be told from one that was cleared.
    base.catalogs = {"https://old.example/catalog.json"};
    // Six valid addresses are one more than allowed. The whole list is refused then, not cut to
    // five.
    const std::string six = R"(["https://a.example/1","https://a.example/2","https://a.example/3",)"
                            R"("https://a.example/4","https://a.example/5","https://a.example/6"])";
    const std::string kept_list = "catalogs is not a list of up to 5 https:// addresses: the list kept";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> catalogs;
        std::string report_url;
        std::vector<std::string> messages;
    };
    // A list is taken whole or not at all: one bad address keeps the old list. An empty list is
    // valid and clears it. Text after the object, or a byte order mark before it, spoils the whole
    // document. The "order" case shows that messages follow the reader's own order of fields:
    // report_url stands first in the text but is reported last.
    const std::vector<Case> cases = {
        {"empty_list", R"({"catalogs":[]})", {}, "", {}},
        {"two", R"({"catalogs":["https://b.example/c","https://c.example/d"]})",
         {"https://b.example/c", "https://c.example/d"}, "", {}},
        {"six", R"({"catalogs":)" + six + "}", base.catalogs, "", {kept_list}},
        {"http", R"({"catalogs":["https://b.example/c","http://c.example/d"]})", base.catalogs, "", {kept_list}},
        {"scheme_only", R"({"catalogs":["https://"]})", base.catalogs, "", {kept_list}},
        {"quote", R"({"catalogs":["https://b.example/\"x"]})", base.catalogs, "", {kept_list}},
        {"angle", R"({"catalogs":["https://b.example/<x>"]})", base.catalogs, "", {kept_list}},
        {"not_list", R"({"catalogs":"https://b.example/c"})", base.catalogs, "", {kept_list}},
        {"url", R"({"report_url":"https://r.example/report"})", base.catalogs, "https://r.example/report", {}},
        {"url_number", R"({"report_url":5})", base.catalogs, "",
         {"report_url is not an https:// address: the game's kept"}},
        {"url_space", R"({"report_url":"https://r.example/a b"})", base.catalogs, "",
         {"report_url is not an https:// address: the game's kept"}},
        {"list_root", "[]", base.catalogs, "", {"not a JSON object: every value kept"}},
        {"bom", "\xEF\xBB\xBF{}", base.catalogs, "", {"not a JSON object: every value kept"}},
        {"text_after", "{} {}", base.catalogs, "", {"not a JSON object: every value kept"}},
        {"empty", "", base.catalogs, "", {"not a JSON object: every value kept"}},
        {"order", R"({"report_url":1,"catalogs":1,"hint_starts":99,"hint_seconds":1})", base.catalogs, "",
         {"hint_starts 99 is above 20: 20 used", "hint_seconds 1 is below 3: 3 used", kept_list,
          "report_url is not an https:// address: the game's kept"}},
    };
    for (const Case& c : cases) {
        SetupSettings out;
        const std::vector<std::string> messages = read_messages(c.text, base, out);
        EXPECT_EQ(out.catalogs, c.catalogs) << c.name;
        EXPECT_EQ(out.report_url, c.report_url) << c.name;
        EXPECT_EQ(messages, c.messages) << c.name;
    }

    // With an address already set, the message names it. With none set, as in the cases above, it
    // says "the game's" instead.
    SetupSettings with_url;
    with_url.report_url = "https://r.example/old";
    SetupSettings out;
    EXPECT_EQ(read_messages(R"({"report_url":false})", with_url, out),
              std::vector<std::string>{"report_url is not an https:// address: https://r.example/old kept"});
    EXPECT_EQ(out.report_url, "https://r.example/old");
    // An empty text is accepted without a message and clears the address, unlike false, which
    // keeps it.
    EXPECT_TRUE(read_messages(R"({"report_url":""})", with_url, out).empty());
    EXPECT_EQ(out.report_url, "");
}

TEST(KitSettings, NumberText) {
    // Six significant digits are shown: 65536 has five and stays whole, while 10485760 has eight
    // and turns into an exponent. This is why the message about the download limit reads
    // 1.04858e+07.
    const std::pair<double, const char*> cases[] = {
        {3, "3"}, {0.4, "0.4"}, {65536, "65536"}, {10485760, "1.04858e+07"}, {0.7, "0.7"}, {-0.5, "-0.5"}, {0, "0"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(tolvek::number_text(v), text);
}

struct Folders {
    kv3test::TempDir program;
    kv3test::TempDir kit;
};

// The store keeps the callback of its first load, and that callback writes to a vector that lives
// only during this call. A test that logs through the store afterwards calls store.load itself
// with a vector that lives longer.
std::vector<std::string> load(tolvek::SetupSettingsStore& store, const std::string& program, const std::string& kit) {
    std::vector<std::string> messages;
    store.load(program, kit, [&messages](const std::string& m) { messages.push_back(m); });
    return messages;
}

TEST(KitSettings, NoFilesGiveTheDefaultsSilently) {
    Folders f;
    tolvek::SetupSettingsStore store;
    // A snapshot may be taken before any load and gives the defaults.
    EXPECT_EQ(store.snapshot(), SetupSettings{});
    EXPECT_TRUE(load(store, f.program.path().string(), f.kit.path().string()).empty());
    EXPECT_EQ(store.snapshot(), SetupSettings{});
}

TEST(KitSettings, PrecedenceProgramFolderLiveLayersKitFolder) {
    Folders f;
    const std::string program = f.program.path().string();
    const std::string kit = f.kit.path().string();
    // Each value shows a different depth. hint_starts is set only here and stays 1. check_listed
    // goes from 2 to the live file's 3. catalog_seconds goes from 7 to 8, then the last layer's 4
    // is raised to 5, and the kit folder's 9 wins.
    kv3test::write_file(f.program / "setup-kit-settings.json",
                        R"({"hint_starts":1,"check_listed":2,"catalog_seconds":7,"click_volume":"x"})");
    // The middle layer is not an object. It costs one message, and the layers around it still
    // apply. The unknown member revision is passed over in silence.
    const std::string live =
        R"({"revision":3,"layers":[{"check_listed":3,"catalog_seconds":8},"not an object",{"catalog_seconds":4}]})";
    kv3test::write_file(f.kit / "setup-kit-live.json", live);
    kv3test::save_seed("fuzz_kit_settings", "live", live);
    kv3test::write_file(f.kit / "setup-kit-settings.json", R"({"catalog_seconds":9})");

    tolvek::SetupSettingsStore store;
    const std::vector<std::string> messages = load(store, program, kit);
    const SetupSettings s = store.snapshot();
    EXPECT_EQ(s.hint_starts, 1);
    EXPECT_EQ(s.check_listed, 3);
    EXPECT_EQ(s.catalog_seconds, 9);
    const std::string program_file = program + "/setup-kit-settings.json";
    const std::string kit_file = kit + "/setup-kit-settings.json";
    // The order of the messages is the order in which the files are applied. The live file gets no
    // "read" line of its own and is named only as the catalog's values.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "settings: read " + program_file,
                            "settings: " + program_file + ": click_volume is not a number: 1 kept",
                            "settings: the catalog's values: not a JSON object: every value kept",
                            "settings: the catalog's values: catalog_seconds 4 is below 5: 5 used",
                            "settings: read " + kit_file,
                        }));

    // A second load with other folders changes nothing and keeps the first log.
    Folders other;
    kv3test::write_file(other.program / "setup-kit-settings.json", R"({"hint_starts":2})");
    // The new folder would set hint_starts to 2. The store is already loaded, so the file is not
    // applied and the new callback hears nothing.
    EXPECT_TRUE(load(store, other.program.path().string(), "").empty());
    EXPECT_EQ(store.snapshot().hint_starts, 1);
}

TEST(KitSettings, OneFolderForBothLetsTheLiveLayersWin) {
    Folders f;
    const std::string folder = f.program.path().string();
    kv3test::write_file(f.program / "setup-kit-settings.json", R"({"catalog_seconds":7,"hint_starts":4})");
    kv3test::write_file(f.program / "setup-kit-live.json", R"({"layers":[{"catalog_seconds":8}]})");
    tolvek::SetupSettingsStore store;
    const std::vector<std::string> messages = load(store, folder, folder);
    // The shared settings file is applied once, before the live layers, so the live 8 replaces its
    // 7. Applying it again as the kit folder's file would bring the 7 back. The single "read" line
    // below confirms the one pass.
    EXPECT_EQ(store.snapshot().catalog_seconds, 8);
    EXPECT_EQ(store.snapshot().hint_starts, 4);
    EXPECT_EQ(messages, std::vector<std::string>{"settings: read " + folder + "/setup-kit-settings.json"});
}

TEST(KitSettings, AnEmptyProgramFolderLoadsNothingYet) {
    Folders f;
    kv3test::write_file(f.program / "setup-kit-settings.json", R"({"hint_starts":4})");
    tolvek::SetupSettingsStore store;
    EXPECT_TRUE(load(store, "", f.kit.path().string()).empty());
    // The file with 4 exists, but no program folder was given, so the default 3 still holds. Such
    // a call does not use up the store's one load, and the next call can still read the file.
    EXPECT_EQ(store.snapshot().hint_starts, 3);
    load(store, f.program.path().string(), "");
    EXPECT_EQ(store.snapshot().hint_starts, 4);
}

TEST(KitSettings, StoredLogReceivesLaterLinesAndMalformedLiveFilesAreSkipped) {
    Folders f;
    // Here layers is an object instead of a list. The live file is then ignored without a message,
    // and hint_starts stays at 3.
    kv3test::write_file(f.kit / "setup-kit-live.json", R"({"layers":{"hint_starts":5}})");
    std::vector<std::string> messages;
    tolvek::SetupSettingsStore store;
    // No callback is known yet, so this line is dropped, not saved up for the later load.
    store.log("before any load");
    store.load(f.program.path().string(), f.kit.path().string(),
               [&messages](const std::string& m) { messages.push_back(m); });
    store.log("a line");
    // The store puts "settings: " in front of each line, so callers pass the bare text.
    EXPECT_EQ(messages, std::vector<std::string>{"settings: a line"});
    EXPECT_EQ(store.snapshot().hint_starts, 3);
}

TEST(KitSettings, AFifoNamedLikeASettingsFileDoesNotBlock) {
    Folders f;
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((f.program / "setup-kit-settings.json").c_str(), 0600), 0);
    tolvek::SetupSettingsStore store;
    EXPECT_TRUE(load(store, f.program.path().string(), "").empty());
    EXPECT_EQ(tolvek::read_whole_file((f.program / "setup-kit-settings.json").string()), "");
    // A folder reads as empty text too, just like the FIFO.
    EXPECT_EQ(tolvek::read_whole_file(f.program.path().string()), "");
}

// Runs in a child process: the process's settings load only once.
void load_with_a_log_that_asks_for_the_settings() {
    Folders f;
    kv3test::write_file(f.program / "setup-kit-settings.json", R"({"hint_starts":99,"check_listed":0})");
    std::vector<std::string> seen;
    // The callback asks for the settings while the load is still reporting. A lock held during the
    // callback would hang here, so messages have to go out after it is released.
    tolvek::load_setup_settings(f.program.path().string(), "", [&seen](const std::string& m) {
        seen.push_back(m + " / " + std::to_string(tolvek::setup_settings().hint_starts));
    });
    tolvek::settings_log("done");
    const std::string file = f.program.path().string() + "/setup-kit-settings.json";
    // Each line ends in 20, even the first, which comes before the one about the limit. So all
    // values are in place before any message goes out, and the messages still keep their order.
    const std::vector<std::string> expected = {
        "settings: read " + file + " / 20",
        "settings: " + file + ": hint_starts 99 is above 20: 20 used / 20",
        "settings: " + file + ": check_listed 0 is below 1: 1 used / 20",
        "settings: done / 20",
    };
    // Failed expectations in the child would not reach the parent's test, so the comparison is
    // handed over as the exit code.
    std::exit(seen == expected ? 0 : 1);
}

TEST(KitSettings, ALogThatAsksForTheSettingsFinishesWithTheMessagesInOrder) {
    EXPECT_EXIT(load_with_a_log_that_asks_for_the_settings(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

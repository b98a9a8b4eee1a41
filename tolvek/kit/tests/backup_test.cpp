// Backups: the folder names, what lands where, every failure's words and what
// it leaves, and the pruning of the oldest of a kind.

#include "tolvek/kit/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/staging/faults.h"

namespace {

namespace fs = std::filesystem;
using kv3test::TempDir;

// A fixed clock, one second on for every tick().
struct Clock {
    Clock() {
        // The hook keeps a pointer to this object and reads now at each call, so tick() takes
        // effect without setting the hook again. The object must stay where it was built while the
        // hook is set.
        tolvek::set_backup_clock([this] { return now; });
    }
    // The hook is shared by the whole process. Clearing it keeps later backups from calling into a
    // destroyed Clock.
    ~Clock() { tolvek::set_backup_clock({}); }
    std::string stamp() const {
        // The stamp is in local time, so its text depends on the machine's time zone. Tests build
        // expected folder names from it rather than from fixed text.
        std::tm local{};
        localtime_r(&now, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
        return text;
    }
    void tick() { ++now; }
    std::time_t now = 1700000000;
};

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no set order, so they are sorted before they are
    // compared with a list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> names;
    // Paths are made relative to the folder, and folders get a trailing slash, so a file and a
    // folder of the same name give different entries.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).string() + (e.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// With the default keep of 0 nothing is pruned, so a test can pile up backups and ask for pruning
// only in the call it is about.
tolvek::Outcome make(const fs::path& data, const std::vector<std::string>& items,
                     const std::string& kind = "settings", int keep = 0) {
    return tolvek::backup_make(data.string(), items, kind, keep);
}

TEST(Backup, NamesWithinOneSecond) {
    TempDir data;
    Clock clock;
    const std::string base = clock.stamp() + " settings";
    // The clock stands still here, so all ten backups want the same name. The first gets it plain,
    // the second gets " (2)", and so on up to " (10)".
    for (int i = 1; i <= 10; ++i) {
        const tolvek::Outcome o = make(data.path(), {});
        ASSERT_TRUE(o.ok) << o.text;
        EXPECT_EQ(o.folder,
                  (data / "Backups" / (i == 1 ? base : base + " (" + std::to_string(i) + ")")).string());
        EXPECT_EQ(o.text, "");
    }
    EXPECT_EQ(listing(data / "Backups" / base), std::vector<std::string>{"virirod-backup.txt"});
    EXPECT_EQ(kv3test::read_file(data / "Backups" / base / "virirod-backup.txt"),
              "# A backup the game made (settings); the oldest of its kind are removed as new ones come.\n"
              "what=settings\n");
    // Names compare as text: "(10)" is older than "(2)", so keep 9 of 11
    // removes the unnumbered one and "(10)".
    ASSERT_TRUE(make(data.path(), {}, "settings", 9).ok);
    const std::vector<std::string> left = listing(data / "Backups");
    // Ten backups and the one just made are eleven, so two go. In text order the plain name comes
    // first, then "(10)", "(11)" and "(2)", which makes the newest backup only the third oldest by
    // name.
    EXPECT_EQ(left.size(), 9u);
    EXPECT_EQ(std::count(left.begin(), left.end(), base), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), base + " (10)"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), base + " (2)"), 1);
}

TEST(Backup, ALeftFillingFolderKeepsItsNameAndIsNeverPruned) {
    TempDir data;
    Clock clock;
    const std::string base = clock.stamp() + " settings";
    // The left folder even holds a record file, so it is the ".part" ending that keeps it out of
    // the pruning. It also makes the plain name count as taken, which is why the next backup is
    // "(2)".
    kv3test::write_file(data / "Backups" / (base + ".part") / "virirod-backup.txt", "left");
    const tolvek::Outcome o = make(data.path(), {}, "settings", 1);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.folder, (data / "Backups" / (base + " (2)")).string());
    // Each round is one second later with keep 1, so each new backup pushes out the one before it,
    // starting with "(2)". Only the last stamp is left beside the ".part" folder.
    for (int i = 0; i < 3; ++i) {
        clock.tick();
        ASSERT_TRUE(make(data.path(), {}, "settings", 1).ok);
    }
    const std::vector<std::string> left = listing(data / "Backups");
    EXPECT_EQ(left, (std::vector<std::string>{base + ".part", clock.stamp() + " settings"}));
}

TEST(Backup, SevenAndOneLeaveFiveOfTheKind) {
    TempDir data;
    Clock clock;
    std::vector<std::string> settings;
    // The seven settings backups take seconds 0 to 6 of the clock. The update backup below takes
    // second 7, and the last settings backup second 8.
    for (int i = 0; i < 7; ++i) {
        settings.push_back(fs::path(make(data.path(), {}).folder).filename().string());
        clock.tick();
    }
    // A backup of another kind must neither count towards the five nor be removed by them.
    const std::string update = fs::path(make(data.path(), {}, "update").folder).filename().string();
    // Look-alikes: no record; a kind that goes on; a numbered name with any text after " (".
    fs::create_directories(data / "Backups" / "2000-01-01 00.00.00 settings");
    kv3test::write_file(data / "Backups" / "2000-01-01 00.00.00 settings-old" / "virirod-backup.txt", "x");
    kv3test::write_file(data / "Backups" / "2000-01-01 00.00.01 settings (copy" / "virirod-backup.txt", "x");
    // A backup that holds a link: removed as a link, never what it leads to.
    kv3test::write_file(data / "outside" / "keep.txt", "keep");
    // The link goes into the oldest real settings backup, which the pruning below is sure to
    // remove. Following the link while deleting would take keep.txt with it.
    fs::create_directory_symlink(data / "outside", data / "Backups" / settings[0] / "link");

    clock.tick();
    // Nine folders count as the kind: the "(copy" look-alike and the eight settings backups.
    // Keeping 5 removes the four oldest, which are the look-alike and settings[0] to settings[2].
    const tolvek::Outcome o = make(data.path(), {}, "settings", 5);
    ASSERT_TRUE(o.ok);
    settings.push_back(fs::path(o.folder).filename().string());
    // The list is in text order, as listing() returns it: the names from 2000 first, and update
    // before settings[7] because its stamp is a second earlier.
    const std::vector<std::string> expected = {"2000-01-01 00.00.00 settings",
                                               "2000-01-01 00.00.00 settings-old",
                                               settings[3],
                                               settings[4],
                                               settings[5],
                                               settings[6],
                                               update,
                                               settings[7]};
    EXPECT_EQ(listing(data / "Backups"), expected);
    EXPECT_EQ(kv3test::read_file(data / "outside" / "keep.txt"), "keep");

    // keep 0 or less removes nothing.
    clock.tick();
    ASSERT_TRUE(make(data.path(), {}, "settings", 0).ok);
    clock.tick();
    ASSERT_TRUE(make(data.path(), {}, "settings", -1).ok);
    // Both calls add a backup and remove none, so the eight folders become ten.
    EXPECT_EQ(listing(data / "Backups").size(), expected.size() + 2);
}

TEST(Backup, WhereEachItemLands) {
    TempDir data, elsewhere;
    Clock clock;
    kv3test::write_file(data / "configs" / "x.cfg", "x");
    kv3test::write_file(data / "configs" / "deep" / "y.cfg", "y");
    kv3test::write_file(data / "kv3.cfg", "cfg");
    kv3test::write_file(elsewhere / "one" / "same.txt", "first");
    kv3test::write_file(elsewhere / "two" / "same.txt", "second");
    kv3test::write_file(elsewhere / "tree" / "a.txt", "a");
    fs::create_symlink(data / "kv3.cfg", data / "link.cfg");
    // Relative items are looked up in the data folder. Items inside it keep their place below it,
    // also when given as absolute paths, while items from elsewhere land under their last name
    // alone. The missing item and the link are passed over without failing the backup. The last
    // item reaches kv3.cfg by way of the parent folder and adds no entry of its own.
    const tolvek::Outcome o = make(data.path(), {
                                                    "configs",
                                                    (data / "kv3.cfg").string(),
                                                    (elsewhere / "one" / "same.txt").string(),
                                                    (elsewhere / "two" / "same.txt").string(),
                                                    (elsewhere / "tree").string(),
                                                    "missing.cfg",
                                                    "link.cfg",
                                                    "../" + data.path().filename().string() + "/kv3.cfg",
                                                });
    ASSERT_TRUE(o.ok) << o.text;
    const fs::path b(o.folder);
    EXPECT_EQ(tree(b),
              (std::vector<std::string>{"configs/", "configs/deep/", "configs/deep/y.cfg", "configs/x.cfg",
                                        "kv3.cfg", "same.txt", "tree/", "tree/a.txt", "virirod-backup.txt"}));
    EXPECT_EQ(kv3test::read_file(b / "configs" / "deep" / "y.cfg"), "y");
    EXPECT_EQ(kv3test::read_file(b / "kv3.cfg"), "cfg");
    // Both outside files land on the same name, so the later one in the list replaces the earlier.
    EXPECT_EQ(kv3test::read_file(b / "same.txt"), "second");
    EXPECT_EQ(kv3test::read_file(b / "tree" / "a.txt"), "a");
    // symlink_status looks at the link itself. A plain exists() would follow it and would also be
    // false for a copied link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(b / "link.cfg")));
    EXPECT_FALSE(fs::exists(b / "missing.cfg"));

    // An empty list still makes a finished backup.
    clock.tick();
    const tolvek::Outcome empty = make(data.path(), {});
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(listing(empty.folder), std::vector<std::string>{"virirod-backup.txt"});
}

// One way for a backup to fail. arrange runs after an older backup has been made and before the
// failing one, and message is only the start of the expected text, since the rest may be the
// system's own words.
struct Failure {
    const char* name;
    std::function<void(const fs::path& data, const fs::path& elsewhere)> arrange;
    std::vector<std::string> items;
    std::string message;  // with "{data}" and "{elsewhere}" filled in
};

std::string filled(std::string text, const fs::path& data, const fs::path& elsewhere) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{data}", data.string()},
                                     {"{elsewhere}", elsewhere.string()}}) {
        // The search starts from the beginning after each replacement, so a value must not contain
        // its own key or the loop would not end. With elsewhere at /tmp/e, "{elsewhere}/x/a"
        // becomes "/tmp/e/x/a".
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
}

TEST(Backup, FailuresAreToldAndLeaveNoFillingFolderNorPruning) {
    const Failure cases[] = {
        {"a file where Backups must go",
         [](const fs::path& d, const fs::path&) { kv3test::write_file(d / "Backups", "x"); },
         {},
         "the Backups folder could not be made ("},
        {"a file item where a folder is",
         [](const fs::path&, const fs::path& e) {
             // The first item puts a folder named a into the backup, and the second is a file that
             // wants the same name. The failure comes after something was copied, so the check at
             // the end also covers the removal of a half-filled backup.
             kv3test::write_file(e / "a" / "inner.txt", "x");
             kv3test::write_file(e / "x" / "a", "file");
         },
         {"{elsewhere}/a", "{elsewhere}/x/a"},
         "{elsewhere}/x/a could not be copied ("},
        {"a folder item's copy refused",
         [](const fs::path&, const fs::path& e) {
             kv3test::write_file(e / "tree" / "a.txt", "x");
             tolvek::StagingFaults faults;
             // Only the file inside the folder is refused, yet the message names the folder,
             // because the item as the caller gave it is what gets reported.
             faults.write = [](const fs::path& p) { return p.filename() == "a.txt" ? 1 : 0; };
             tolvek::set_staging_faults(faults);
         },
         {"{elsewhere}/tree"},
         "{elsewhere}/tree could not be copied ("},
        {"the record refused",
         [](const fs::path&, const fs::path&) {
             // The record is first created under a ".part" name, so that is the name to refuse.
             // This is the one failure here whose text carries no reason in brackets.
             platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
                 return op == platform::FileOp::make_file && p.filename() == "virirod-backup.txt.part";
             });
         },
         {},
         "the backup could not be written"},
        {"the final name refused",
         [](const fs::path&, const fs::path&) {
             tolvek::StagingFaults faults;
             faults.move = [](const fs::path& from, const fs::path&) {
                 // Only moves away from a ".part" name are refused, which is the step that gives
                 // the filled folder its final name. The code chosen here is the one whose text
                 // the message must quote.
                 return from.string().ends_with(".part")
                            ? std::make_error_code(std::errc::device_or_resource_busy)
                            : std::error_code();
             };
             tolvek::set_staging_faults(faults);
         },
         {},
         "the backup could not be finished (" +
             std::make_error_code(std::errc::device_or_resource_busy).message() + ")"},
    };
    for (const Failure& c : cases) {
        TempDir data, elsewhere;
        Clock clock;
        // An older backup that keep 1 would remove.
        const bool backups_blocked = std::string(c.name).find("Backups") != std::string::npos;
        // The case with "Backups" in its name needs a plain file at that path, so no older backup
        // can be made first. The choice goes by the name's text: a new case that contains the word
        // would skip this step and the last check too.
        if (!backups_blocked) {
            ASSERT_TRUE(make(data.path(), {}).ok);
        }
        clock.tick();
        c.arrange(data.path(), elsewhere.path());
        std::vector<std::string> items;
        for (const std::string& item : c.items) items.push_back(filled(item, data.path(), elsewhere.path()));
        // With keep 1 a successful backup would remove the older one, so finding it afterwards
        // shows that pruning waits for success.
        const tolvek::Outcome o = make(data.path(), items, "settings", 1);
        // Both hooks are shared by the whole process. They are cleared straight after the call, so
        // one case's fault cannot reach the next case's first backup.
        tolvek::set_staging_faults({});
        platform::set_file_fault({});
        EXPECT_FALSE(o.ok) << c.name;
        EXPECT_EQ(o.folder, "") << c.name;
        EXPECT_TRUE(o.text.starts_with(filled(c.message, data.path(), elsewhere.path())))
            << c.name << ": " << o.text;
        EXPECT_TRUE(o.text.ends_with(")") || o.text == "the backup could not be written") << o.text;
        if (!backups_blocked) {
            // The older backup stays, and nothing of the new one.
            EXPECT_EQ(listing(data / "Backups").size(), 1u) << c.name;
        }
    }
}

TEST(Backup, TheResultUsesTheSystemsSeparator) {
    TempDir data;
    Clock clock;
    // Forward slashes and a trailing one are given on purpose: the result must neither keep
    // foreign separators nor double the last one.
    const std::string slashed = data.path().generic_string() + "/";
    const tolvek::Outcome o = tolvek::backup_make(slashed, {}, "update", 5);
    ASSERT_TRUE(o.ok);
    fs::path expected = fs::path(slashed) / "Backups" / (clock.stamp() + " update");
    // This turns slashes into the system's separator. Where the slash already is that separator it
    // changes nothing.
    expected.make_preferred();
    EXPECT_EQ(o.folder, expected.string());
}

}  // namespace

namespace {

TEST(Backup, NoDataFolderNoBackupInTheWorkingFolder) {
    kv3test::TempDir dir;
    const fs::path was = fs::current_path();
    // An empty data folder joined with "Backups" would be a path relative to the working folder.
    // Working inside the temporary folder makes such a stray folder visible to the last check.
    fs::current_path(dir.path());
    kv3test::write_file(dir.path() / "settings.reg", "x");
    const tolvek::Outcome made = tolvek::backup_make("", {(dir.path() / "settings.reg").string()}, "settings", 5);
    // The working folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folder goes away.
    fs::current_path(was);
    EXPECT_FALSE(made.ok);
    EXPECT_EQ(made.text, "no data folder is known");
    EXPECT_FALSE(fs::exists(dir.path() / "Backups"));
}

}  // namespace

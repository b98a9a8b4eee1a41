/*
 * Checks where read_installer_mod_layout places an archive's files, on archives built in memory,
 * so no installer is read or unpacked. Both tests walk a table: archive_of makes an archive whose
 * outputs start at known values, the function runs on it, and the results are compared. One table
 * holds archives that get their places, the other archives that are refused and must come out
 * unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tolvek/installer/installer.h"

namespace {

// game_prefix starts as a value that no case here can produce, and each dest starts empty, so that
// a write, or its absence, shows.
tolvek::InstallerArchive archive_of(const std::vector<std::string>& names, const std::string& default_folder = {}) {
    tolvek::InstallerArchive a;
    a.ok = a.recognised = true;
    a.default_folder = default_folder;
    for (const std::string& n : names) {
        tolvek::InstallerFile f;
        f.name = n;
        a.files.push_back(f);
    }
    a.game_prefix = "untouched/";
    return a;
}

std::vector<std::string> dests_of(const tolvek::InstallerArchive& a) {
    std::vector<std::string> d;
    for (const tolvek::InstallerFile& f : a.files) d.push_back(f.dest);
    return d;
}

TEST(InstallerLayout, PlacesTable) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string default_folder;
        std::string prefix;
        std::vector<std::string> dests;
    };
    // With a landmark in the names, its prefix is cut off: Game/readme.txt becomes readme.txt,
    // while Extra/notes.txt lies outside Game/ and gets an empty dest. Without one, the default
    // folder's tail goes in front: Games/Old/qbd/maps gives qbd/maps/, so b.txt goes to
    // qbd/maps/b.txt.
    const Case cases[] = {
        {"landmark in a folder", {"Game/qbd/a.qbd", "Game/readme.txt"}, "", "Game/", {"qbd/a.qbd", "readme.txt"}},
        {"outside the landmark's folder", {"Game/qbd/a.qbd", "Extra/notes.txt"}, "", "Game/", {"qbd/a.qbd", ""}},
        {"landmark at the top", {"qbd/a.qbd", "Docs/b.txt"}, "", "", {"qbd/a.qbd", "Docs/b.txt"}},
        {"same place in other cases", {"A/qbd/x", "a/QBD/y"}, "", "A/", {"qbd/x", "QBD/y"}},
        {"the prefix folder itself is no file", {"Game/qbd/a", "Game"}, "", "Game/", {"qbd/a", ""}},
        {"default folder", {"maps/a.qbd", "b.txt"}, "Games/Old/qbd/maps", "", {"qbd/maps/maps/a.qbd", "qbd/maps/b.txt"}},
        {"default folder ending in qbd", {"a.qbd"}, "Games/Old/QBD", "", {"QBD/a.qbd"}},
        {"a file named qbd is no landmark", {"x/qbd", "y.txt"}, "Old/qbd", "", {"qbd/x/qbd", "qbd/y.txt"}},
    };
    for (const Case& c : cases) {
        tolvek::InstallerArchive a = archive_of(c.names, c.default_folder);
        std::string message = "untouched";
        EXPECT_TRUE(tolvek::read_installer_mod_layout(a, &message)) << c.what << ": " << message;
        EXPECT_EQ(message, "untouched") << c.what;
        EXPECT_EQ(a.game_prefix, c.prefix) << c.what;
        EXPECT_EQ(dests_of(a), c.dests) << c.what;
    }
}

TEST(InstallerLayout, RefusalsLeaveTheArchiveAlone) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string default_folder;
        std::string message;
    };
    // In the last case the prefix Game/ is cut from Game/../../b before the check, so the sentence
    // quotes ../../b and not the full name.
    const Case cases[] = {
        {"two places", {"A/qbd/x", "B/qbd/y"}, "", "its files name the game's qbd folder in two places (A/qbd and B/qbd)"},
        {"no landmark", {"a.txt"}, "Games/Old",
         "it does not say where its files go in the game's folder (no qbd folder in its names or its default folder)"},
        {"no landmark, no default folder", {"a.txt"}, "",
         "it does not say where its files go in the game's folder (no qbd folder in its names or its default folder)"},
        {"default folder leads out", {"a.txt"}, "Old/qbd/../../x",
         "its default folder leads out of the game's folder (Old/qbd/../../x)"},
        {"default folder with a drive", {"a.txt"}, "Old/qbd/D:/x", "its default folder leads out of the game's folder (Old/qbd/D:/x)"},
        // Names that did not come through the reader's check.
        {"a place that climbs out", {"Game/qbd/a", "Game/../../b"}, "",
         "a file's place is not one inside the game's folder (../../b)"},
    };
    for (const Case& c : cases) {
        tolvek::InstallerArchive a = archive_of(c.names, c.default_folder);
        std::string message;
        EXPECT_FALSE(tolvek::read_installer_mod_layout(a, &message)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(a.game_prefix, "untouched/") << c.what;
        // In that same case the first file's place, qbd/a, was already worked out when the second
        // was refused. Its dest is still empty because places are assigned only after all of them
        // have passed.
        for (const tolvek::InstallerFile& f : a.files) EXPECT_EQ(f.dest, "") << c.what;
        // A null message is allowed. The second call meets the same refusal because the first left
        // the archive as it was.
        EXPECT_FALSE(tolvek::read_installer_mod_layout(a, nullptr)) << c.what;
    }
}

}  // namespace

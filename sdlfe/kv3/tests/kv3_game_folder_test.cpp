// The game folder's settling through the real kv3 binary: a copy of the
// program in an unpacked package's folder that holds only its recorded files
// takes the settings folder's game files and movies at its first start, saves
// the new place, and at later starts clears a copy left behind file by file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The settle's lines of the log, in order.
std::vector<std::string> settle_lines(const std::string& log) {
    static const char* const kHeads[] = {"kv3: game folder",   "kv3: the game files",
                                         "kv3: video: ",       "kv3: left behind",
                                         "kv3: a left-behind", "kv3: the earlier game folder"};
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        bool settle =
            line.rfind("kv3: install ", 0) == 0 && line.find(" saved to kv3.cfg") != std::string::npos;
        for (const char* head : kHeads) settle = settle || line.rfind(head, 0) == 0;
        if (settle) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

class Kv3GameFolder : public ::testing::Test {
protected:
    kv3test::TempDir dir;
    fs::path folder = dir / "Korvash 3";
    fs::path w = dir / "w";

    void SetUp() override {
        // The package: the program and its record of files, nothing else.
        fs::create_directories(folder);
        fs::copy_file(KV3_BINARY, folder / "kv3");
        kv3test::write_file(folder / "virirod-files.sha256", tolvek::sha256_file(folder / "kv3") + "  kv3\n");
    }

    std::string run(const std::string& more = "") {
        std::string cmd =
            "cd " + quoted(dir.path().string()) +
            " && env -u KV3_SHIFT_HELD -u KV3_USUAL_FOLDER -u KV3_RESTARTED_FROM -u TOL_VEK_TEST"
            " KV3_START_ONLY=1 KV3_INSTALL_KIND=folder KV3_POINTER_HANDS_OFF=1 SDL_AUDIO_DRIVER=dummy"
            " HOME=" +
            quoted((dir / "home").string()) + " XDG_DATA_HOME=" + quoted((dir / "share").string()) + " " +
            quoted((folder / "kv3").string()) + " --hidden --write-dir " + quoted(w.string()) + more +
            " </dev/null >/dev/null 2>&1";
        kv3test::run(cmd);
        return kv3test::read_file(w / "kv3.log");
    }
};

TEST_F(Kv3GameFolder, FirstStartMovesTheFilesInAndLaterStartsClearWhatWasLeft) {
    const std::string f = folder.string();
    const std::string ws = w.string();
    kv3test::write_file(w / "install" / "kv3-install.txt", "# installed\n");
    kv3test::write_file(w / "install" / "qbd" / "reader.qbd", "reader");
    kv3test::write_file(w / "video" / "intro.mpg", "movie");

    std::string log = run();
    EXPECT_EQ(settle_lines(log),
              (std::vector<std::string>{
                  "kv3: game folder: " + f + " (the package's folder (only its own files))",
                  "kv3: game folder marked: " + f,
                  "kv3: the game files moved from " + ws + "/install to " + f + "/install",
                  "kv3: install " + f + "/install saved to kv3.cfg",
                  "kv3: video: the game files moved from " + ws + "/video to " + f + "/video",
              }))
        << log;
    // Differs from the old game: install= in this system's separators.
    EXPECT_NE(("\n" + kv3test::read_file(w / "kv3.cfg")).find("\ninstall=" + f + "/install"),
              std::string::npos);

    log = run();
    EXPECT_EQ(settle_lines(log),
              std::vector<std::string>{"kv3: game folder: " + f + " (the folder carries this game's mark)"})
        << log;

    // A copy left behind with one file that differs from the moved copy's.
    kv3test::write_file(w / "install" / "kv3-install.txt", "# installed\n");
    kv3test::write_file(w / "install" / "qbd" / "reader.qbd", "READER");
    kv3test::write_file(w / "install-left-behind.txt", ws + "/install\t" + f + "/install\n");
    log = run();
    EXPECT_EQ(settle_lines(log),
              (std::vector<std::string>{"kv3: game folder: " + f + " (the folder carries this game's mark)",
                                        "kv3: left behind by a move: " + ws + "/install still holds " + ws +
                                            "/install/qbd/reader.qbd: tried again at the next start"}))
        << log;
    EXPECT_FALSE(fs::exists(w / "install" / "kv3-install.txt"));
    EXPECT_EQ(kv3test::read_file(w / "install" / "qbd" / "reader.qbd"), "READER");
    // Told once: the folder is remembered as told, and stays so while it waits.
    EXPECT_EQ(kv3test::read_file(w / "install-left-said.txt"), ws + "/install\n");
    const auto told_at = fs::last_write_time(w / "install-left-said.txt");
    run();
    EXPECT_EQ(fs::last_write_time(w / "install-left-said.txt"), told_at);
    EXPECT_EQ(kv3test::read_file(w / "install-left-behind.txt"), ws + "/install\t" + f + "/install\n");

    // A start with the files named on the command line leaves the game folder alone.
    log = run(" --install " + quoted(f + "/install"));
    EXPECT_TRUE(settle_lines(log).empty()) << log;
    EXPECT_TRUE(fs::exists(w / "install" / "qbd" / "reader.qbd"));
}

}  // namespace

#pragma once
// A window-less launcher over the built-in games catalog (with Glasswing made
// to need the first game's rebuild and Korvash 3, so that a "--with" pair of a
// game from its status answer can be seen), in temp folders: HOME and
// XDG_DATA_HOME, the usual data folders (KV3_USUAL_FOLDER), the data folder,
// and no guessed old installs unless a test puts one up. Games' programs are
// links to kv3fake whose answers the environment gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "testing/testing.h"
#include "tolvek/updater/kit_answer.h"
#include "upgrades/update/catalog.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::installs_test {

namespace fs = std::filesystem;

inline bool adopt_test_catalog() {
    std::string text(upgrades::update::builtin_games_catalog_text());
    const std::string from = R"("badge": "badge_glasswing.png", "min_launcher")";
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(),
                 R"("badge": "badge_glasswing.png", "needs": ["kv1r", "kv3"], "min_launcher")");
    upgrades::update::CheckedCatalog checked;
    std::vector<std::string> problems;
    std::string error;
    if (!upgrades::update::check_catalog_names(text, "1.11.0", checked, problems, error) ||
        !problems.empty()) {
        std::fprintf(stderr, "the test catalog does not read: %s\n", error.c_str());
        return false;
    }
    return upgrades::update::adopt_catalog(checked);
}

inline const bool catalog_adopted = adopt_test_catalog();

struct Printed {
    Printed() { ::testing::internal::CaptureStdout(); }
    std::string take() {
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};

inline bool has_line(const std::string& out, const std::string& line) {
    return out.find(line + "\n") != std::string::npos;
}

// The lines of the output that begin with `prefix`, in order.
inline std::vector<std::string> lines_with(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
        start = end + 1;
    }
    return found;
}

// A reader archive whose trailer says Korvash 3 (1) or the expansion (2).
inline std::string reader_bytes(int game) {
    std::string b(64, 'r');
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put(b.size() - 8, game == 1 ? 1 : 0);
    put(b.size() - 12, game == 2 ? 2 : 0);
    return b;
}

// The old game's files as the checks look for them.
inline void game_files(const fs::path& folder, int game = 1, bool sounds = true) {
    kv3test::write_file(folder / "qbd" / "reader.qbd", reader_bytes(game));
    kv3test::write_file(folder / "Korv3Msg.dll", "messages");
    if (sounds) kv3test::write_file(folder / "qbd" / "soundsH.qbd", "sounds");
}

class LauncherFixture : public ::testing::Test {
protected:
    LauncherFixture()
        : home_("HOME", dir.path().c_str()),
          xdg_("XDG_DATA_HOME", (dir / "xdg").c_str()),
          usual_("KV3_USUAL_FOLDER", (dir / "usual" / "Korvash 3").c_str()),
          search_("KV3_SEARCH_PROGRAM_DIR", ""),
          status_("KV3FAKE_STATUS", nullptr) {}

    void SetUp() override {
        ASSERT_TRUE(catalog_adopted);
        fs::create_directories(dir / "data");
        opts.data_folder = (dir / "data").string();
        opts.sounds = false;
        make();
    }

    void make() {
        l = std::make_unique<Launcher>(opts);
        ASSERT_TRUE(l->ui.load_fonts("", "", ""));
        // 7 pixels a byte at 14 pixels: 62 bytes fit the notes' 440.
        l->ui.set_measurer(TextMeasurer{
            [](std::string_view text, int px, bool) { return static_cast<int>(text.size()) * px / 2; },
            [](int px, bool) { return px + 4; }});
    }

    // Game g's program: a link named `name` to kv3fake, answering `answer`
    // with the noise lines given.
    std::string fake(std::int32_t g, const std::string& name, const tolvek::KitAnswer& answer,
                     const std::string& before = "", const std::string& after = "") {
        fs::create_directories(dir / "bin");
        const fs::path link = dir / "bin" / name;
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(KV3FAKE, link);
        env_.push_back(std::make_unique<kv3test::ScopedEnv>(("KV3FAKE_STATUS_" + name).c_str(),
                                                            tolvek::write_kit_answer(answer).c_str()));
        if (!before.empty())
            env_.push_back(
                std::make_unique<kv3test::ScopedEnv>(("KV3FAKE_BEFORE_" + name).c_str(), before.c_str()));
        if (!after.empty())
            env_.push_back(
                std::make_unique<kv3test::ScopedEnv>(("KV3FAKE_AFTER_" + name).c_str(), after.c_str()));
        set_program(g, link.string());
        return link.string();
    }

    // Sets a KV3FAKE_ variable for the rest of the test.
    void fake_env(const std::string& name, const std::string& value) {
        env_.push_back(std::make_unique<kv3test::ScopedEnv>(name.c_str(), value.c_str()));
    }

    void set_program(std::int32_t g, const std::string& path) {
        opts.game_program[static_cast<std::size_t>(g)] = path;
        l->opts.game_program[static_cast<std::size_t>(g)] = path;
    }

    static tolvek::KitAnswer ready_at(const std::string& where, const std::string& data = "1.2",
                                      const std::string& note = "") {
        tolvek::KitAnswer a;
        a.game = "korv3";
        a.version = "v1.11.0";
        a.files_state = tolvek::FilesState::ready;
        a.where = where;
        a.data = data;
        a.note = note;
        a.setup = 1;
        return a;
    }

    // An answer put in place as if the game's program had given it.
    void answered(std::int32_t g, const tolvek::KitAnswer& a) {
        const std::size_t i = static_cast<std::size_t>(g);
        l->status[i] = a;
        l->status_ok[i] = true;
        l->status_done[i] = true;
    }

    std::string cfg() const { return kv3test::read_file(dir / "data" / "kv3.cfg"); }

    // In this order, so that the record (and its status threads) goes first.
    kv3test::TempDir dir;
    kv3test::ScopedEnv home_, xdg_, usual_, search_, status_;
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> env_;
    LauncherOptions opts;
    std::unique_ptr<Launcher> l;
};

}  // namespace sdlfe::installs_test

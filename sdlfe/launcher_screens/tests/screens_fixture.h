#pragma once
// A window-less launcher over a six-game fixture catalog: the built-in games
// with three states changed, so that one catalog holds every panel rule:
//   0 kv3 released, 1 vr released, 2 kv1 (the remake) released,
//   3 kv1r coming soon with a panel before release,
//   4 gls removed, 5 glsrm coming soon without a panel before release.
// Its "order" walks kv3, vr, kv1r, kv1, gls, glsrm. Texts are measured by a
// fixed advance per byte: `advance_24ths` 24ths of the size (12: half the size).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_screens/screens.h"
#include "testing/testing.h"
#include "upgrades/update/catalog.h"
#include "upgrades/update/run_games.h"

namespace sdlfe::screens_test {

inline int advance_24ths = 12;

inline std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

inline bool adopt_fixture_catalog() {
    std::string text(upgrades::update::builtin_games_catalog_text());
    text = replace_once(text, R"("key": "kv1r", "family": "kv1", "order": 3, "state": "released")",
                        R"("key": "kv1r", "family": "kv1", "order": 3, "state": "coming_soon")");
    text = replace_once(text, R"("key": "gls", "family": "glasswing", "order": 5, "state": "released")",
                        R"("key": "gls", "family": "glasswing", "order": 5, "state": "removed")");
    upgrades::update::CheckedCatalog checked;
    std::vector<std::string> problems;
    std::string error;
    if (!upgrades::update::check_catalog_names(text, "1.11.0", checked, problems, error) ||
        !problems.empty()) {
        std::fprintf(stderr, "the fixture catalog does not read: %s\n", error.c_str());
        return false;
    }
    return upgrades::update::adopt_catalog(checked);
}

// Made before the first test asks for this run's games.
inline const bool catalog_adopted = adopt_fixture_catalog();

// Captures what the code under test prints.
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

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(catalog_adopted);
        ASSERT_EQ(upgrades::update::run_game_count(), 6u);
        advance_24ths = 12;
        opts.data_folder = (dir / "data").string();
        opts.choose_files = false;
        opts.sounds = false;
        l = std::make_unique<Launcher>(opts);
        ASSERT_TRUE(l->ui.load_fonts("", "", ""));
        l->ui.set_measurer(TextMeasurer{[](std::string_view text, int px, bool) {
                                            return static_cast<int>(text.size()) * px * advance_24ths / 24;
                                        },
                                        [](int px, bool) { return px + 4; }});
    }

    // A fresh record with the options as they are now.
    void remake() {
        l = std::make_unique<Launcher>(opts);
        ASSERT_TRUE(l->ui.load_fonts("", "", ""));
        l->ui.set_measurer(TextMeasurer{[](std::string_view text, int px, bool) {
                                            return static_cast<int>(text.size()) * px * advance_24ths / 24;
                                        },
                                        [](int px, bool) { return px + 4; }});
    }

    // Builds the current screen and gives what it printed.
    std::string build() {
        Printed p;
        build_screen(*l);
        return p.take();
    }

    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const LauncherButton& b : l->buttons) out.push_back(b.label);
        return out;
    }

    const LauncherButton* button(std::int32_t action) const {
        for (const LauncherButton& b : l->buttons)
            if (b.action == action) return &b;
        return nullptr;
    }

    void release(std::int32_t g, std::int32_t state, const std::string& tag = {}, std::uint64_t size = 0,
                 const std::string& asset = {}) {
        UpdateState& u = l->update_state[static_cast<std::size_t>(g)];
        u.state = state;
        u.release.tag = tag;
        u.release.assets.clear();
        if (!asset.empty()) u.release.assets.push_back({asset, "https://example.invalid/" + asset, size});
    }

    void program(std::int32_t g, const std::string& path) {
        opts.game_program[static_cast<std::size_t>(g)] = path;
        l->opts.game_program[static_cast<std::size_t>(g)] = path;
    }

    void answer(std::int32_t g, tolvek::FilesState state, const std::string& where = {},
                const std::string& note = {}) {
        tolvek::KitAnswer& a = l->status[static_cast<std::size_t>(g)];
        a = {};
        a.files_state = state;
        a.where = where;
        a.note = note;
        l->status_ok[static_cast<std::size_t>(g)] = true;
    }

    // A job that runs until the record goes or asks it to stop.
    void start_job(WorkKind kind = WorkKind::install_game) {
        l->work = std::make_unique<Work>(stdout);
        l->work->kind = kind;
        Printed p;  // the job's title line
        l->work->start("A JOB", [](const Work::Report& report) {
            while (report(own::Progress{"waiting", 0.5, ""})) std::this_thread::yield();
            return own::Result{};
        });
        p.take();
    }

    kv3test::TempDir dir;
    LauncherOptions opts;
    std::unique_ptr<Launcher> l;
};

}  // namespace sdlfe::screens_test

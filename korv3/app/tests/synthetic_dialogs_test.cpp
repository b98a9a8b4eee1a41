// The synthetic game's dialogs against the screens that bind them: every
// screen and state of the menu routine table is made over the synthetic
// game's own reader archive (with the reader's added elements, as a start
// applies them), and every control or primitive a screen binds must be in its
// section, every picture a screen loads or a dialog names must be in the
// game's picture library. A screen that binds a new name, or a dialog that
// loses one, fails here before a player sees a blank box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/reader_items.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qtwod/widgets.h"
#include "korv3/app/help_button.h"
#include "korv3/app/lance_card.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/screen_table.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/datafix/added_elements.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/menu_objects.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

std::vector<std::string>& reports() {
    static std::vector<std::string> all;
    return all;
}

void capture(std::uint32_t, const char*, std::int32_t, const char* message) {
    if (message != nullptr) reports().emplace_back(message);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The reader's added elements, as the start's entry hook applies them to
// the reader archive's dialogs.
void add_elements(const char*, const char* entry, qrdr::Node* node) {
    if (entry != nullptr && node != nullptr)
        (void)korv3::insert_new_elements("qbd/reader.qbd", lower(entry).c_str(), node);
}

// A host whose pictures are the game's: each name a screen loads is looked up
// in the game's image archive; one that is missing is noted, and a stand-in
// picture lets the screen go on.
// Whether the game's image archive holds a picture of that name.
bool in_library(const std::string& name) {
    qimg::Image* image = qimg::find_image(1, name.c_str());
    if (image == nullptr) return false;
    qimg::free_image(image);
    return true;
}

class LibraryHost : public qtwod_test::TextHost {
public:
    qimg::Image* load_image(const char* name) override {
        const std::string n = name != nullptr ? name : "";
        if (n.empty()) return nullptr;
        if (!in_library(n)) missing.insert(n);
        if (pictures.find(n) == pictures.end()) add_picture(n, 16, 16);
        return TextHost::load_image(name);
    }
    std::set<std::string> missing;
};

class QuietMenus : public korv3::GameEngine {
public:
    explicit QuietMenus(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int32_t fast_menu() override { return 1; }
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
};

// Every picture name a dialog tree gives: the text after a picture key (a
// briefing's MAP among them), or the first text of the list after it.
void picture_names(const qrdr::Node* node, std::set<std::string>& out) {
    using qtwod::detail::is_list;
    using qtwod::detail::is_text;
    using qtwod::detail::item;
    using qtwod::detail::node_count;
    static const std::set<std::string> kPictureKeys = {"BITMAP", "FILLBITMAP", "AUXBITMAP",
                                                       "single", "double",     "MAP"};
    const std::int32_t count = node_count(node);
    for (std::int32_t i = 1; i < count; ++i) {
        const qrdr::Node* entry = item(node, i);
        if (is_text(entry) && kPictureKeys.count(entry->value.text) != 0) {
            const qrdr::Node* value = item(node, i + 1);
            if (is_list(value)) value = item(value, 1);
            if (is_text(value) && *value->value.text != '\0') out.insert(value->value.text);
        }
        picture_names(entry, out);
    }
}

class SyntheticDialogs : public ::testing::Test {
protected:
    SyntheticDialogs() : engine(record_with(clock)) {
        kv3test::write_game_folder(dir.path());
        reports().clear();
        qerr::set_handler(capture);
        korv3::Mounts mounts;
        mounts.folders.push_back(dir.path().string());
        korv3::set_mount_list(mounts);
        qimg::texture_load_state().reset();
        qimg::texture_load_state().prefix = (dir / "qbd").string() + "/";
        qimg::archive_list(1).clear();
        qimg::add_image_archive(true);
        qimg::open_archives(1);
        qrdr::archives_reset();
        EXPECT_TRUE(qrdr::archive_open((dir / "qbd" / "reader.qbd").string().c_str(), true));
        qrdr::set_entry_loaded_hook(&add_elements);
        qtwod::set_current_host(&host);
        korv3::register_menu_routines(engine);
    }
    ~SyntheticDialogs() override {
        engine.release_menus();
        qtwod::set_current_host(nullptr);
        qrdr::set_entry_loaded_hook(nullptr);
        qrdr::archives_end();
        qimg::close_archives(1);
        qimg::drop_archives(1);
        korv3::set_mount_list(korv3::Mounts{});
        qerr::set_handler(nullptr);
    }
    // The bind failures reported since the last call.
    std::vector<std::string> take_failures() {
        std::vector<std::string> failed;
        for (const std::string& r : reports())
            if (r.find("failed") != std::string::npos || r.find("not found") != std::string::npos)
                failed.push_back(r);
        reports().clear();
        return failed;
    }

    kv3test::TempDir dir;
    FakeClock clock;
    LibraryHost host;
    QuietMenus engine;
};

TEST_F(SyntheticDialogs, EveryScreenFindsWhatItBindsAndEveryPictureItLoads) {
    ASSERT_TRUE(in_library("mm_0")) << "the game's picture library is open";
    for (std::size_t i = 0; i < korv3::menu_routine_count(); ++i) {
        const korv3::MenuRoutineRow& row = korv3::menu_routine_rows()[i];
        SCOPED_TRACE(row.name);
        // The lab's argument is its mech count; the rest take their owner.
        const std::uint32_t owner =
            row.kind == korv3::MenuRoutineKind::kScreen && std::string(row.name) == "LabScreen" ? 4u
                                                                                                : 0x608f00u;
        const qgame::UnportedArg args[] = {qgame::arg(owner)};
        (void)engine.run_menu_routine(row.routine, qgame::UnportedArgs{args, args + 1});
        EXPECT_EQ(take_failures(), std::vector<std::string>{});
    }
    // The quit box's message box.
    {
        qtwod::MessageBox box("dlgMessage.qrd", "MESSAGEBOX", true);
        EXPECT_TRUE(box.loaded);
        EXPECT_EQ(take_failures(), std::vector<std::string>{});
    }
    EXPECT_EQ(host.missing, std::set<std::string>{}) << "pictures the screens load that the game lacks";
}

// A help button blinks while the pointer rests on it, between its picture and
// its pressed picture; one without a pressed picture shows none on every
// other blink, and a click then reaches it on its words alone (the lobby's
// START answered only on "START"). The lobby's help buttons (CANCEL, START,
// MECHLAB, LOCK OPTIONS) and the debriefing's shown ones (CONTINUE, ABORT
// and the rank's insignia; REPLAY shows after a won mission) keep a picture
// all through their blink and answer at their picture's far corner; the
// lobby's show a picture when disabled too. (The cards take their chassis's
// pictures as they are filled.)
TEST_F(SyntheticDialogs, HelpButtonsAnswerOnTheirWholePictureWhileTheyBlink) {
    const struct {
        const char* screen;
        std::size_t buttons;
        bool disabled_picture;
    } cases[] = {{"LobbyScreen", 4, true}, {"DebriefScreen", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        std::size_t checked = 0;
        for (std::size_t i = 0; i < korv3::menu_routine_count(); ++i) {
            const korv3::MenuRoutineRow& row = korv3::menu_routine_rows()[i];
            if (row.kind != korv3::MenuRoutineKind::kScreen || std::string(row.name) != c.screen) continue;
            const qgame::UnportedArg args[] = {qgame::arg(0x608f00u)};
            const std::uint32_t address = static_cast<std::uint32_t>(
                engine.run_menu_routine(row.routine, qgame::UnportedArgs{args, args + 1}));
            qtwod::Dialog* screen = engine.menu_screen(address);
            ASSERT_NE(screen, nullptr);
            for (qtwod::Object2D* o = screen->first; o != nullptr; o = o->next) {
                auto* button = dynamic_cast<korv3::HelpButton*>(o);
                if (button == nullptr || button->normal_picture == nullptr || (o->flags & qtwod::kHidden) != 0 ||
                    dynamic_cast<korv3::LanceCard*>(o) != nullptr)
                    continue;
                SCOPED_TRACE("the button at " + std::to_string(button->x()) + ", " + std::to_string(button->y()));
                if (c.disabled_picture) {
                    button->enabled = 0;
                    button->refresh();
                    EXPECT_NE(button->picture, nullptr) << "disabled";
                }
                const std::int32_t right = button->x() + button->normal_picture->width;
                const std::int32_t bottom = button->y() + button->normal_picture->height;
                button->enabled = 1;
                button->refresh();
                button->enter();
                ASSERT_EQ(button->blinking, 1);
                // Four blinks of 0.05 s at the game's 30 frames a second.
                for (int frame = 0; frame < 6; ++frame) {
                    button->tick(1.0F / 30.0F);
                    EXPECT_NE(button->picture, nullptr) << "frame " << frame;
                    EXPECT_EQ(button->hit_test(right, bottom), 1) << "frame " << frame;
                }
                button->leave();
                ++checked;
            }
        }
        EXPECT_EQ(checked, c.buttons);
    }
}

TEST_F(SyntheticDialogs, EveryPictureADialogNamesIsInTheLibrary) {
    std::set<std::string> named;
    for (const char* entry :
         {"dialog.qrd", "dlgOptions.qrd", "dlgCredits.qrd", "dlgMechLabII.qrd", "dlgMessage.qrd",
          "dlgPause.qrd", "dlgSalvage.qrd", "dlgWin.qrd", "briefing.qrd"}) {
        qrdr::Node* tree = qrdr::load_entry(entry);
        EXPECT_NE(tree, nullptr) << entry;
        picture_names(tree, named);
        if (tree != nullptr) qrdr::free_node(tree);
    }
    std::set<std::string> missing;
    for (const std::string& name : named)
        if (!in_library(name)) missing.insert(name);
    EXPECT_EQ(missing, std::set<std::string>{});
    EXPECT_GT(named.size(), 50u);
}

}  // namespace

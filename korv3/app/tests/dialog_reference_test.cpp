// The dialog page of the modding reference against the generic readers every
// menu screen binds with: the dialog's own layout, the 2D controls and
// primitives, the message box and the shell's buttons and lists, each bound
// to an entry of a fixture dialog that gives every key it reads.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qtwod/text.h"
#include "draxel/qtwod/widgets.h"
#include "korv3/app/file_list.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/store_list.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/briefing/briefing_script.h"
#include "upgrades/reference/tests/reference_check.h"

namespace {

using namespace reference_check;

constexpr const char* kDialogs = R"(
(SHARED_IMAGE_PATH "shared"
 SCREEN (
  IMAGE_PATH "art"
  FONTS ((1 "Liberation Sans" 10 (255 0 0) 1 700 "CENTER"))
  BACKGROUND_IMAGES (("back") ("logo" 20 30))
  BACKGROUND_VIDEOS (("intro" 0 0))
  BACKGROUND_TEXT (("Welcome" 100 50 1))
  BACKGROUND_SOUNDS (("hum"))
  CURSOR (BITMAP "pointer" CENTER 1 CAPTURE 0)
  BUTTONS (
   PLAY (POSITION (100 100) BITMAP ("play" offset (1 2)) CENTER 1
         ROLLOVER (BITMAP ("play_over") SOUND ("roll" 0.5) LABEL (("over" 0 20 1)) FLASH (RATE 2.0 COLOR (1 2 3)))
         ACTIVATE (BITMAP ("play_down") SOUND ("click") LABEL (("down" 0 20 1)) FLASH (RATE 2.0 COLOR (1 2 3)))
         DISABLE (BITMAP ("play_off") SOUND ("no") LABEL (("off" 0 20 1)) FLASH (RATE 2.0 COLOR (1 2 3)))
         LABEL (("one" 0 20 1) ("two" 0 30 (font "big" offset (1 1))))
         FLASH (RATE 1.0 COLOR (0 255 0)))
   CHECK (POSITION (10 10) BITMAP ("box") CHECKED (BITMAP ("ticked") TEXT "on")
          DISABLE_SEL (BITMAP ("ticked_off") TEXT "on") DISABLE_UNSEL (BITMAP ("box_off") TEXT "off"))
   SLIDE (POSITION (10 40) BITMAP ("rail") FILLBITMAP ("fill" 1 1))
   LIST (POSITION (10 80) BITMAP ("drum") SELECTED_FONT "big" ACTIVE_RECT (0 0 50 50) LIST_FONT "small"
         SPACING 12 LIST_OFFSET (2 2) LISTSIZE 3 LISTWIDTH 100)
   GLOW (POSITION (200 100) BITMAP ("glow") RADIUS 5.0 MAXRADIUS 100 AUXBITMAP ("aux" 1 1))
   FILES (POSITION (300 100) BITMAP ("files") NORMAL_FONT "small" SELECTED_FONT "big" SPACING (1 12)
          OFFSET (1 1) SIZE 5 ROLLOVER_SOUND "roll" SELECT_SOUND "pick"
          BAR (BITMAP "bar" OFFSET (1 1)) ITEMROLLOVER (BITMAP "hover" OFFSET (1 1) FONT "big")
          UP (POSITION (400 100) BITMAP ("up")) DOWN (POSITION (400 200) BITMAP ("down")))
   STORE (POSITION (300 300) BITMAP ("files") NORMAL_FONT "small" STATIC_FONT "small" SIZE 3)
   CYCLE (POSITION (500 100) BITMAP ("cycle") TOGGLE_LEFT (POSITION (480 100) BITMAP ("left"))
          TOGGLE_RIGHT (POSITION (600 100) BITMAP ("right")))
  )
  PRIMITIVES (
   LINE (POSITION (1 1) COLOR (1 2 3) ENDP_REL (5 5) ENDP_ABS (6 6))
   WORDS (POSITION (5 6) TEXT "Title" FONT 1 WORDWRAP (100 3) MOUSETRAP (1 2 3 4))
   PICTURE (POSITION (1 1) BITMAP "picture" CENTER 1)
  ))
 MESSAGEBOX (
  BUTTONS (MB_OK (POSITION (0 0) BITMAP ("ok")) MB_CANCEL (POSITION (20 0) BITMAP ("ok")))
  PRIMITIVES (TITLE (POSITION (1 1) TEXT "t") MESSAGE (POSITION (1 20) TEXT "m"))
 )
 BRIEFING (
  SOUND ("voice" MARKERS (
   (circle (at (100 100) radius (10 3) color (255 0 0) sound "ping")
    text (at (10 10) string "MSG_GOAL" font "small")
    bitmap (at (20 20) image "tower"))
   (waypoint (label "nav1" radius (5 2))
    triangle (at (30 30) height (10 3) sound "ping")
    line (points ((1 1) (2 2) (3 3)) color (1 2 3)))))
 ))
)";

// The names the fixture gives its dialogs and entries: looked up by the
// binds, but no keys of the file.
const std::set<std::string> kOwnNames = {"SCREEN",  "PLAY",       "CHECK",    "SLIDE", "LIST",
                                         "GLOW",    "FILES",      "STORE",    "LINE",  "WORDS",
                                         "PICTURE", "MESSAGEBOX", "BRIEFING", "CYCLE"};

// Rows read only by one screen's own binds or widgets, which this check does
// not open (the briefing screen's map, the controls screen's description
// line, the lab's mech buttons' glow offset, the Instant Action screen's
// lists' inactive font), and the keys no reader of this build takes yet (the
// credits', the multiplayer screen's, a help button's). When a reader here takes one, it leaves this
// list.
const std::set<std::string> kScreensOwn = {"RECT",           "GLOW_OFFSET", "HELP",        "OPTIONTEXT",
                                           "SCROLLING_TEXT", "SCROLL_RATE", "CALL_BUTTON", "MAP",
                                           "inactive_font"};

TEST(DialogPage, NamesEveryKeyTheGenericReadersTake) {
    qtwod_test::TextHost host;
    host.fonts["small"] = 3;
    host.fonts["big"] = 4;
    qtwod::set_current_host(&host);
    korv3::app_test::FakeClock clock;
    korv3::app_test::QuietEngine engine(korv3::app_test::record_with(clock));
    KeyRecorder recorder;
    {
        qrdr::Node* tree = text_tree(kDialogs);
        ASSERT_NE(tree, nullptr);
        qtwod::Dialog dialog;
        ASSERT_TRUE(dialog.load_section(tree, "SCREEN", true));
        qtwod::Control play;
        qtwod::CheckButton check;
        qtwod::Slider slide;
        qtwod::ListBox list;
        korv3::MainMenuButton glow(&engine, 0);
        korv3::FileList files(&engine, 7);
        korv3::StoreList store(&engine, 1, 5);
        korv3::CycleButton cycle(&engine, 9);
        EXPECT_TRUE(dialog.BindButton(&play, "PLAY"));
        EXPECT_TRUE(dialog.BindButton(&check, "CHECK"));
        EXPECT_TRUE(dialog.BindButton(&slide, "SLIDE"));
        EXPECT_TRUE(dialog.BindButton(&list, "LIST"));
        EXPECT_TRUE(dialog.BindButton(&glow, "GLOW"));
        EXPECT_TRUE(dialog.BindButton(&files, "FILES"));
        EXPECT_TRUE(dialog.BindButton(&store, "STORE"));
        EXPECT_TRUE(dialog.BindButton(&cycle, "CYCLE"));
        qtwod::Line2D line;
        qtwod::Text words;
        qtwod::Image picture;
        EXPECT_TRUE(dialog.BindPrimitive(&line, "LINE"));
        EXPECT_TRUE(dialog.BindPrimitive(&words, "WORDS"));
        EXPECT_TRUE(dialog.BindPrimitive(&picture, "PICTURE"));
        {
            qtwod::MessageBox box(tree, "MESSAGEBOX", true);
            EXPECT_TRUE(box.loaded);
        }
        {
            // The briefing's script, as its screen reads it from its section.
            korv3::BriefingServices services;
            korv3::BriefingScript script(services, qrdr::find_value(tree, "BRIEFING"), nullptr, nullptr);
            EXPECT_TRUE(script.has_script());
        }
        for (qtwod::Object2D* o : std::initializer_list<qtwod::Object2D*>{
                 &play, &check, &slide, &list, &glow, &files, &store, &cycle, &line, &words, &picture})
            dialog.remove(o);
        qrdr::free_node(tree);
    }
    qtwod::set_current_host(nullptr);
    std::set<std::string> read = recorder.keys();
    for (const std::string& key : kScreensOwn)
        EXPECT_EQ(read.count(key), 0u) << key << " is read by a generic reader now: drop it here";
    read.insert(kScreensOwn.begin(), kScreensOwn.end());
    expect_page_follows("dialog", read, kOwnNames);
}

}  // namespace

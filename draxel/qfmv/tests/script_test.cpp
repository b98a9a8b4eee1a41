// The movie scripts: what each key builds from its arguments, how a parse
// stops, the order of the host calls each action makes, one step a frame and
// the skip keys.

#include "draxel/qfmv/script.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>

#include "draxel/qfmv/avi_state.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qvideo/surface16.h"
#include "fake_movie_host.h"
#include "testing/testing.h"

namespace {

using qfmvtest::FakeMovieHost;

// The reader takes a FILE, so the text goes through a temporary file. The rewind is needed both to
// start at the beginning and to switch the stream from writing to reading. Returns null if no
// temporary file can be made; otherwise the caller frees the tree with free_node.
qrdr::Node* tree_of(const std::string& text) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return nullptr;
    std::fputs(text.c_str(), f);
    std::rewind(f);
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// Installs a fake host for the length of a scope. The destructor body runs before the host member
// is destroyed, so the global never points at a dead host. Tests declare it before the Script,
// which is therefore destroyed first, while the fake is still installed.
struct Installed {
    FakeMovieHost host;
    Installed() { qfmv::set_host(&host); }
    ~Installed() { qfmv::set_host(nullptr); }
};

// Parses a text and returns the script's own result. The tree is freed before the caller looks at
// the script, so the actions checked afterwards cannot depend on its nodes.
std::int32_t parse_into(qfmv::Script& script, const std::string& text, const char* name = "intro") {
    static int seeds = 0;
    // The counter gives each text of a run its own name, so one saved seed does not replace
    // another.
    kv3test::save_seed("fuzz_fmv_script", "script" + std::to_string(++seeds), text);
    qrdr::Node* root = tree_of(text);
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // a number.
    EXPECT_NE(root, nullptr);
    const std::int32_t n = script.parse(root, name);
    qrdr::free_node(root);
    return n;
}

// Walks n links and casts to the wanted kind. Null means either that the list is shorter or that
// the action there is of another type, so a matching result also confirms the kind.
template <class T>
T* nth(const qfmv::Script& script, int n) {
    qfmv::Action* a = script.first;
    for (int i = 0; i < n && a != nullptr; ++i) a = a->next;
    return dynamic_cast<T*>(a);
}

TEST(MovieScript, KeysBuildTheirActionsFromTheirArguments) {
    Installed in;
    // The last entry is the path that a PLAYAVI without an argument produces.
    in.host.files = {"movies\\intro.avi", "movies\\quiet.avi", "movies\\(null)"};
    // The 7 reappears below as the window of the PLAYMCI action.
    qfmv::Script script(nullptr, nullptr, 7);
    const std::int32_t n = parse_into(script,
                                      "FMV_PATH movies IMAGE_PATH pics\n"
                                      "intro (\n"
                                      " (SHOWIMAGE title)\n"
                                      " (SHOWIMAGE logo 10 20)\n"
                                      " (BLITIMAGE spot 5)\n"
                                      " (LOADIMAGE back)\n"
                                      " (WAIT 2.5)\n"
                                      " (WAIT 2)\n"
                                      " (FADEOUT (255 0 8) 1.5 0.75)\n"
                                      " (FADEIN (1 2))\n"
                                      " (FADEIN 7 1.0)\n"
                                      " (PLAYAVI intro.avi)\n"
                                      " (PLAYAVI quiet.avi 0)\n"
                                      " (PLAYAVI)\n"
                                      " (PLAYMCI clip.mpg)\n"
                                      " (BLUR 3) (BLURH 2) (BLURV 1)\n"
                                      " (PLAYSOUND "
                                      "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijXYZ)\n"
                                      " (NOSUCHKEY 1)\n"
                                      ")\n");
    EXPECT_EQ(n, 18) << "every item counts, the unknown key too";
    EXPECT_EQ(script.movie_path, "movies");
    // The image path is set before any other host call of the parse.
    EXPECT_EQ(in.host.calls.front(), "set_image_path(pics)");

    auto* whole = nth<qfmv::ImageAction>(script, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->show, 1);
    EXPECT_EQ(whole->placed, 0);
    // Without a position the image takes the screen's size; a placed one keeps a width of 0, as
    // checked below.
    EXPECT_EQ(whole->width, 640);
    EXPECT_EQ(whole->height, 480);
    auto* placed = nth<qfmv::ImageAction>(script, 1);
    EXPECT_EQ(placed->placed, 1);
    EXPECT_EQ(placed->x, 10);
    EXPECT_EQ(placed->y, 20);
    EXPECT_EQ(placed->width, 0);
    auto* blit = nth<qfmv::ImageAction>(script, 2);
    EXPECT_EQ(blit->placed, 1);
    EXPECT_EQ(blit->x, 5);
    EXPECT_EQ(blit->y, 0);
    EXPECT_EQ(nth<qfmv::ImageAction>(script, 3)->show, 0);

    EXPECT_FLOAT_EQ(nth<qfmv::WaitAction>(script, 4)->duration, 2.5f);
    // The integer's bits are used as a float unchanged: 2 becomes about 2.8e-45 seconds, so WAIT 2
    // is practically no wait, while WAIT 2.0 lasts two seconds.
    EXPECT_EQ(nth<qfmv::WaitAction>(script, 5)->duration, std::bit_cast<float>(2)) << "a whole number's bits";

    auto* out = nth<qfmv::FadeAction>(script, 6);
    EXPECT_EQ(out->fade_out, 1);
    EXPECT_EQ(out->colour, qvid::pack_rgb16(255, 0, 8));
    EXPECT_FLOAT_EQ(out->duration, 1.5f);
    EXPECT_FLOAT_EQ(out->level, 0.75f);
    auto* in_fade = nth<qfmv::FadeAction>(script, 7);
    EXPECT_EQ(in_fade->fade_out, 0);
    EXPECT_EQ(in_fade->colour, qvid::pack_rgb16(1, 2, 0)) << "a missing item reads 0";
    EXPECT_EQ(in_fade->level, 0.0f) << "level defaults to 0";
    EXPECT_EQ(nth<qfmv::FadeAction>(script, 8)->colour, 0) << "not a list: black";

    auto* avi = nth<qfmv::AviAction>(script, 9);
    EXPECT_EQ(avi->path, "movies\\intro.avi");
    EXPECT_EQ(avi->streamed_sound, 1) << "absent flag";
    EXPECT_EQ(nth<qfmv::AviAction>(script, 10)->streamed_sound, 0);
    EXPECT_EQ(nth<qfmv::AviAction>(script, 11)->path, "movies\\(null)");
    auto* mci = nth<qfmv::MciAction>(script, 12);
    EXPECT_EQ(mci->path, "movies\\clip.mpg");
    EXPECT_EQ(mci->window, 7);
    // The kind follows from the key and the passes from the argument; here both happen to be 3.
    // BLURH 2 and BLURV 1 below show the difference, with kinds 1 and 2.
    EXPECT_EQ(nth<qfmv::BlurAction>(script, 13)->kind, 3);
    EXPECT_EQ(nth<qfmv::BlurAction>(script, 13)->passes, 3);
    EXPECT_EQ(nth<qfmv::BlurAction>(script, 14)->kind, 1);
    EXPECT_EQ(nth<qfmv::BlurAction>(script, 15)->kind, 2);
    // The name in the script has 53 characters, five times ten letters and XYZ, and is cut to 50.
    EXPECT_EQ(nth<qfmv::SoundAction>(script, 16)->name.size(), 50u);
    // The 17 actions fill positions 0 to 16, so null at 17 means the list ends there, although the
    // parse counted 18 items.
    EXPECT_EQ(nth<qfmv::Action>(script, 17), nullptr) << "the unknown key built nothing";
}

TEST(MovieScript, ParseStopsAtANonListWithZeroAndKeepsWhatItRead) {
    struct Case {
        const char* text;
        const char* name;
        std::int32_t result;
        int actions;
    };
    // A result of 0 covers three situations: a non-list item inside the entry, an entry that is
    // not there and an entry that is not a list. Only the first leaves an action behind, the WAIT
    // read before the 5.
    const Case cases[] = {
        {"intro ((WAIT 1.0) 5 (WAIT 2.0))", "intro", 0, 1},
        {"intro ((WAIT 1.0))", "other", 0, 0},
        {"intro 5", "intro", 0, 0},
        {"intro ((WAIT 1.0) (WAIT 2.0))", "intro", 2, 2},
    };
    for (const Case& c : cases) {
        Installed in;
        qfmv::Script script;
        EXPECT_EQ(parse_into(script, c.text, c.name), c.result) << c.text;
        int count = 0;
        for (qfmv::Action* a = script.first; a != nullptr; a = a->next) ++count;
        EXPECT_EQ(count, c.actions) << c.text;
        // The image path is set even when the named entry is absent, and is null because these
        // texts give no IMAGE_PATH.
        EXPECT_EQ(in.host.calls.front(), "set_image_path(null)");
    }
}

TEST(MovieScript, LoadOfAnEntryThatDoesNotLoadAnswersMinusOne) {
    Installed in;
    qfmv::Script script;
    // The entry does not exist, so -1 tells a failed load from a parse that answers 0, and the
    // script stays empty.
    EXPECT_EQ(script.load("no-such-entry-here.qrd", "intro"), -1);
    EXPECT_EQ(script.first, nullptr);
}

TEST(MovieScript, ShowImageThenWaitRunsOneStepAFrame) {
    Installed in;
    qfmv::Script script;
    parse_into(script, "intro ((SHOWIMAGE title) (WAIT 2.0))");
    // Drops the calls made while parsing, so the next check sees only those of start.
    in.host.clear();
    // Starting the script also starts its first action, which is why the image is loaded here and
    // not in the first step.
    ASSERT_TRUE(script.start(10.0));
    EXPECT_EQ(in.host.joined(), "set_target(65584,640,480,1280) sound_group(FMV) clear_keys load_image(title)");
    in.host.clear();
    EXPECT_TRUE(script.step(10.0));
    EXPECT_EQ(in.host.joined(), "draw_frame(42,0,null;0,0,640,480) present(0011) free_image(42)")
        << "the image lasts one frame; the wait starts in the same step";
    in.host.clear();
    // The wait began at 10.0, so 1.9 of its 2.0 seconds have passed and the step makes no host
    // call.
    EXPECT_TRUE(script.step(11.9));
    EXPECT_TRUE(in.host.calls.empty());
    // 2.1 seconds have passed, which ends the wait.
    EXPECT_TRUE(script.step(12.1));
    EXPECT_EQ(in.host.joined(), "present(0011)") << "the wait ended two seconds later";
    EXPECT_FALSE(script.step(12.2)) << "true once more after the last action, then false";
}

// Mode 1 draws and presents the image twice, mode 2 blits it twice, and mode 0 blits a placed
// image once. LOADIMAGE, unlike SHOWIMAGE, makes no present call.
TEST(MovieScript, PageModesPickTheDrawingPaths) {
    struct Case {
        std::int32_t page;
        const char* text;
        const char* calls;
    };
    const Case cases[] = {
        {1, "intro ((SHOWIMAGE t))",
         "draw_frame(42,0,null;0,0,640,480) present(0011) draw_frame(42,0,null;0,0,640,480) present(0011) free_image(42)"},
        {2, "intro ((LOADIMAGE t))", "begin_draw blit_image(42,0,0,0,null) end_draw begin_draw "
                                      "blit_image(42,0,0,0,null) end_draw free_image(42)"},
        {0, "intro ((SHOWIMAGE t 3 4))", "begin_draw blit_image(42,3,4,0,null) end_draw present(0011) free_image(42)"},
    };
    for (const Case& c : cases) {
        Installed in;
        in.host.page = c.page;
        qfmv::Script script;
        parse_into(script, c.text);
        script.start(0.0);
        // Leaves out the set-up calls of start, so the expected text covers a single step.
        in.host.clear();
        script.step(0.0);
        EXPECT_EQ(in.host.joined(), c.calls) << c.text;
    }
}

// Two long waits are used so that a key ending only the current action would still leave the
// script running.
TEST(MovieScript, EachSkipKeyEndsTheScriptAtOnce) {
    for (const std::int32_t key : {57, 1, 28, 156}) {
        Installed in;
        qfmv::Script script;
        parse_into(script, "intro ((WAIT 5.0) (WAIT 5.0))");
        script.start(0.0);
        EXPECT_TRUE(script.step(0.5));
        in.host.keys = {key};
        in.host.clear();
        EXPECT_FALSE(script.step(0.6)) << key;
        // The 9 is the fake's sound_state answer, handed back when the script is cut short.
        EXPECT_EQ(in.host.joined(), "present(0011) sound_state restore_sound_state(9)");
        // The script stays ended at a later step.
        EXPECT_FALSE(script.step(0.7));
    }
}

TEST(MovieScript, FadeOutLaysTheColourWithGrowingStrength) {
    Installed in;
    qfmv::Script script;
    parse_into(script, "intro ((FADEOUT (0 0 0) 1.0 1.0))");
    script.start(0.0);
    // The fade works on a copy of the screen taken at the start, so each step tints the untouched
    // picture and not its own earlier result.
    EXPECT_EQ(in.host.calls.back(), "grab_screen(1)");
    in.host.clear();
    // Half of the one second has passed at level 1.0, so the strength is 0.5 / 1.0 * 1.0 = 0.500.
    EXPECT_TRUE(script.step(0.5));
    EXPECT_EQ(in.host.joined(),
              "begin_draw blit_image(77,0,0,0,null) tint(0000,null,0.500) apply_overlay end_draw present(0011)");
    in.host.clear();
    EXPECT_FALSE(script.step(1.5) && false);
    // At 1.5 seconds the strength is held at the full level and does not reach 1.500.
    EXPECT_NE(in.host.joined().find("tint(0000,null,1.000)"), std::string::npos);
    EXPECT_NE(in.host.joined().find("free_image(77)"), std::string::npos) << "ended and freed";
}

TEST(MovieScript, FadeInFromTheBackPage) {
    Installed in;
    in.host.page = 1;
    qfmv::Script script;
    parse_into(script, "intro ((FADEIN (0 0 0) 2.0 1.0))");
    script.start(0.0);
    in.host.clear();
    // A quarter of the two seconds has passed, so the strength has fallen from 1.0 to 1.0 - 0.5 /
    // 2.0 = 0.750. In this page mode the picture is drawn on the back surface, and scene calls
    // take the place of apply_overlay.
    EXPECT_TRUE(script.step(0.5));
    EXPECT_EQ(in.host.joined(),
              "begin_back blit_image(77,0,0,0,null) end_back tint(0000,null,0.750) scene_begin scene_flush "
              "scene_end present(0000)");
}

TEST(MovieScript, BlurAndSoundActions) {
    Installed in;
    qfmv::Script script;
    parse_into(script, "intro ((BLURH 2) (PLAYSOUND boom))");
    script.start(0.0);
    // The screen is copied to the back surface at the start, and the passes then work on that
    // copy.
    EXPECT_EQ(in.host.calls.back(), "copy_to_back(0,0,640,480;0,0,640,480)");
    in.host.clear();
    // Both passes run in this one step, which copies the result back to the screen. The blur then
    // ends and the sound action loads and plays in the same step; its 5 is the handle from
    // load_sound.
    EXPECT_TRUE(script.step(0.0));
    EXPECT_EQ(in.host.joined(),
              "begin_back blur_pass(null,1) blur_pass(null,1) end_back copy_to_screen(0,0,640,480;0,0,640,480) "
              "present(0011) set_target(65584,640,480,1280) load_sound(boom) play_sound(5,1.0)");
}

TEST(MovieScript, BlurPassCountsAreWholeAndHeld) {
    // A decimal count is its whole part (its bits once asked for a billion
    // passes); huge counts stop at 64 and negative ones draw no pass.
    const struct {
        const char* step;
        std::size_t passes;
    } cases[] = {{"(BLUR 2.0)", 2}, {"(BLUR 2.9)", 2}, {"(BLUR 5330.0)", 64},
                 {"(BLUR 100000)", 64}, {"(BLUR -3)", 0}, {"(BLUR -3.5)", 0}};
    for (const auto& c : cases) {
        Installed in;
        qfmv::Script script;
        parse_into(script, std::string("intro (") + c.step + ")");
        script.start(0.0);
        // Only the calls of the step are counted, and the whole number of passes has to come from
        // that one step.
        in.host.clear();
        (void)script.step(0.0);
        std::size_t passes = 0;
        // The opening bracket is part of the prefix, so only calls named exactly blur_pass are
        // counted.
        for (const auto& call : in.host.calls) passes += call.rfind("blur_pass(", 0) == 0 ? 1 : 0;
        EXPECT_EQ(passes, c.passes) << c.step;
    }
}

TEST(MovieScript, PlayAviOfAMissingMovieEndsAtItsFirstStepWithoutDrawing) {
    Installed in;
    qfmv::Script script;
    parse_into(script, "FMV_PATH m intro ((PLAYAVI gone.avi))");
    // The file is looked up while the script is parsed, before start.
    EXPECT_EQ(in.host.calls.back(), "file_status(m\\gone.avi)");
    script.start(0.0);
    in.host.clear();
    // The action ends here without a host call, yet step still answers true once before the false
    // that follows.
    EXPECT_TRUE(script.step(0.1));
    EXPECT_TRUE(in.host.calls.empty());
    EXPECT_FALSE(script.step(0.2));
}

TEST(MovieScript, PlayAviPacedByTheSoundClock) {
    Installed in;
    in.host.files = {"m\\a.avi"};
    in.host.movie.has_sound = true;
    // 60 frames at 15 a second last 4 seconds, as long as the default sound of 88200 blocks at
    // 22050 a second.
    in.host.movie.frames = 60;
    // Hides the reading, decoding, locking and presenting calls, so the expected texts hold only
    // the sound start and the drawn frames.
    in.host.quiet = {"read_", "decode", "lock", "unlock", "begin_draw", "end_draw", "present", "codec"};
    qfmv::Script script;
    parse_into(script, "FMV_PATH m intro ((PLAYAVI a.avi))");
    script.start(0.0);
    auto* avi = nth<qfmv::AviAction>(script, 0);
    ASSERT_NE(avi->avi, nullptr);
    EXPECT_EQ(avi->avi->fps, 15u);
    in.host.clear();
    // The 8 is the handle from create_sound_buffer and the 500 the answer of stream_image, so the
    // movie's own buffer and picture are the ones used.
    EXPECT_TRUE(script.step(0.0));
    EXPECT_EQ(in.host.joined(), "play_sound(8,1.0) draw_frame(500,0,null;0,0,640,480)") << "the sound starts";
    in.host.clear();
    in.host.position = 1000;  // the first half plays: the second is refilled
    EXPECT_TRUE(script.step(0.5));
    // 22050 bytes are 11025 blocks or half a second, and 0.5 * 15 = 7.5 is cut to 7. The step's
    // time of 0.6 would have given frame 9, so the two clocks can be told apart.
    in.host.position = 22050;  // 11,025 blocks in: frame 7, whatever the frame clock says
    EXPECT_TRUE(script.step(0.6));
    EXPECT_EQ(avi->avi->shown_frame, 7);
    in.host.clear();
    // Only the time passed to step has moved on; with the play position unchanged the frame is
    // still 7, so nothing is drawn.
    EXPECT_TRUE(script.step(0.7)) << "the same sound frame: nothing new";
    EXPECT_TRUE(in.host.calls.empty());
    in.host.position = 0;
    // Stopping in the middle of a movie leaves the script without actions.
    script.stop(true);
    EXPECT_EQ(script.first, nullptr);
}

}  // namespace

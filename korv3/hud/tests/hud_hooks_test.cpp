/*
 * Checks what the default HudHooks bodies answer and what they pass to their report. Recorder
 * overrides just that report, so calling a default body on it leaves lines of text, which the
 * tests fetch with take and compare whole. Scripted answers go back into the body, which lets a
 * test follow a chain of reads from one step to the next. A test that installs its local Recorder
 * has to put the default back with null before the Recorder goes out of scope.
 */
#include "korv3/hud/hud_hooks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An implementation that overrides only the report: every default body then
// reports through it. Scripted answers by report name (the first unused one).
class Recorder : public korv3::HudHooks {
public:
    // A line is the report name, a space and the arguments joined by commas, with texts in quotes
    // and numbers in hex without a prefix. Thus 7 and 1.0f give 7,3f800000, and a report without
    // arguments is the bare name.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        std::string line = name;
        for (std::size_t i = 0; i < args.size(); ++i) {
            line += i == 0 ? " " : ",";
            if (args[i].text != nullptr) {
                line += std::string("'") + args[i].text + "'";
            } else {
                // Eight hex digits and the terminator fit, so -1 prints in full as ffffffff.
                char text[16];
                std::snprintf(text, sizeof text, "%x", args[i].value);
                line += text;
            }
        }
        lines.push_back(line);
        // Bound by reference, so setting used marks the stored answer. Several answers under one
        // name are therefore handed out in the order they were added.
        for (auto& [n, v, used] : answers) {
            if (!used && n == name) {
                used = true;
                return v;
            }
        }
        // Without a script each read gives 0, so a chain of reads goes on from base 0 and its
        // later lines show the bare offsets.
        return 0;
    }
    std::string take() {
        std::string all;
        for (const std::string& l : lines) all += l + "; ";
        // Emptying the list makes each take cover just the calls since the one before.
        lines.clear();
        return all;
    }
    void answer(const std::string& name, std::int64_t value) { answers.push_back({name, value, false}); }

    struct Answer {
        std::string name;
        std::int64_t value;
        bool used;
    };
    std::vector<Answer> answers;
    std::vector<std::string> lines;
};

// Turns a bare number into a pointer that has no object behind it. The tests compare it or let a
// default body add an offset to it, and must not read through it.
korv3::VehicleRecord* at(std::uintptr_t address) {
    return reinterpret_cast<korv3::VehicleRecord*>(address);
}

TEST(HudHooksDefault, AnswersNeutrallyWithoutReporting) {
    // Puts the default in place first, so the result does not depend on what an earlier test
    // installed.
    korv3::set_hud_hooks(nullptr);
    korv3::HudHooks& h = korv3::hud_hooks();
    EXPECT_FALSE(h.has_score_board());
    const korv3::MissionInfo info = h.mission_info();
    EXPECT_EQ(info.objectives, nullptr);
    EXPECT_EQ(info.failed, 0);
    EXPECT_EQ(info.engine_mode, 1);
    EXPECT_EQ(info.value_a, 0);
    EXPECT_EQ(info.value_b, 0);
    EXPECT_EQ(info.net_game, nullptr);
    EXPECT_EQ(info.final_word, 0u);
    EXPECT_EQ(h.game_text(12), nullptr);
    // Names come back as an empty string while game_text gives null, so a caller can print a name
    // directly but has to check a text.
    const char* name = h.weapon_name(nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(h.nav_name(5), "");
    EXPECT_EQ(h.command_key_name(3), "");
    EXPECT_TRUE(h.score_lines().empty());
    EXPECT_EQ(h.mfd_mode(), 0);
    EXPECT_EQ(h.nav_list_new(1, 2, 3, 4, 5), 0u);
    // Starts with nonzero values, so the zeros can only come from the call.
    float p[3] = {1.0f, 2.0f, 3.0f};
    h.view_position(p);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[2], 0.0f);
    // The default's own report answers 0 without a word: nothing reaches a log.
    EXPECT_EQ(h.unported("anything", {}), 0);
}

TEST(HudHooksDefault, PlayerAndOldAddressGiveTheirArgument) {
    korv3::HudHooks& h = korv3::hud_hooks();
    EXPECT_EQ(h.player(at(0x1234)), at(0x1234));
    EXPECT_EQ(h.old_address(at(0x5678)), 0x5678u);
    Recorder r;
    // These two bodies answer their argument without a report, which is why the Recorder stays
    // empty as well.
    EXPECT_EQ(r.player(at(0x40)), at(0x40));
    EXPECT_EQ(r.old_address(at(0x44)), 0x44u);
    EXPECT_EQ(r.take(), "");
}

TEST(HudHooksDefault, InstallAndResetWithNull) {
    Recorder r;
    korv3::set_hud_hooks(&r);
    EXPECT_EQ(&korv3::hud_hooks(), &r);
    // The result is of no interest; the call is made to see which object receives the report.
    // After the reset the same call must leave the Recorder empty.
    korv3::hud_hooks().has_score_board();
    EXPECT_EQ(r.take(), "0x00479480; ");
    korv3::set_hud_hooks(nullptr);
    EXPECT_NE(&korv3::hud_hooks(), &r);
    korv3::hud_hooks().has_score_board();
    EXPECT_EQ(r.take(), "");
}

// The report names and packed arguments of the default bodies.
TEST(HudHooksDefault, ReportsNameTheOldRoutines) {
    struct Case {
        const char* what;
        void (*call)(korv3::HudHooks&);
        const char* want;
    };
    // Lambdas without captures convert to the plain function pointer in Case. Pointer arguments
    // are chosen so that the offset can be read off the result: weapon_groups on 0x1000 reads
    // 10d4, which is offset d4.
    const Case cases[] = {
        {"nav_list_new", [](korv3::HudHooks& h) { h.nav_list_new(1, 2, 3, 4, -1); },
         "0x0047e840 1,2,3,4,ffffffff; "},
        {"nav_list_delete", [](korv3::HudHooks& h) { h.nav_list_delete(0x4E000010u); },
         "nav.vt+0 4e000010,1; "},
        {"mfd_mode", [](korv3::HudHooks& h) { h.mfd_mode(); }, "peek32 605988; "},
        {"set_target_mode", [](korv3::HudHooks& h) { h.set_target_mode(3); }, "poke32 60598c,3; "},
        {"mission_map_find null", [](korv3::HudHooks& h) { h.mission_map_find(nullptr); }, "0x00458590 ''; "},
        {"camera_set_range", [](korv3::HudHooks& h) { h.camera_set_range(7, 1.0f); },
         "0x004f3ff0 7,3f800000; "},
        {"camera_set_flag", [](korv3::HudHooks& h) { h.camera_set_flag(9, true); }, "0x004f34c0 9,1; "},
        {"node_set_name", [](korv3::HudHooks& h) { h.node_set_name(9, "zoom"); }, "0x004eb300 9,'zoom'; "},
        {"view_clip",
         [](korv3::HudHooks& h) {
             // Left unset because view_clip writes both, with one report for each value.
             float n, f;
             h.view_clip(&n, &f);
         },
         "0x004f3b00.near; 0x004f3b00.far; "},
        {"weapon_groups", [](korv3::HudHooks& h) { h.weapon_groups(at(0x1000)); }, "peek32 10d4; "},
        {"equipment_count", [](korv3::HudHooks& h) { h.equipment_count(at(0x1000), 2); }, "peek32 13b4; "},
        {"hud_alt_colours", [](korv3::HudHooks& h) { h.hud_alt_colours(at(0x1000)); }, "peek8 10bc; "},
        {"set_record_byte",
         [](korv3::HudHooks& h) { h.set_record_byte(reinterpret_cast<korv3::WeaponGroups*>(0x200), 1); },
         "poke8 288,1; "},
        {"mech_index", [](korv3::HudHooks& h) { h.mech_index(at(0x1000)); }, "peek32 1684; peek32 c; "},
        {"view_zone", [](korv3::HudHooks& h) { h.view_zone(); },
         "peek32 5f4c8c; peek32 4; peek32 38; peek32 1e4; "},
        {"debug_report", [](korv3::HudHooks& h) { h.debug_report(reinterpret_cast<korv3::Hud*>(0x30)); },
         "peek32 5fc384; 0x0043c820.debug 30; "},
        {"draw_polyline",
         [](korv3::HudHooks& h) {
             // Two points make two reports of three floats each, shown as bit patterns: 1.0 is
             // 3f800000 and 0.5 is 3f000000.
             const float pts[6] = {1.0f, 2.0f, 0.5f, 3.0f, 4.0f, 0.5f};
             h.draw_polyline(pts, 2);
         },
         "[0x0072f3ac] 3f800000,40000000,3f000000; [0x0072f3ac] 40400000,40800000,3f000000; "},
        {"clear_rect null", [](korv3::HudHooks& h) { h.clear_rect(nullptr); }, "0x00576ce0 0,0,0,0; "},
        {"draw_noise",
         [](korv3::HudHooks& h) {
             // The 0.5 is passed on as a double in two words, low word first: 0, then 3fe00000.
             // The rectangle's 1,2,3,4 stands before it, after a leading 1.
             const korv3::HudRect r{1, 2, 3, 4};
             h.draw_noise(&r, 0.5f, 7, 8, 9);
         },
         "0x00558c10 1,1,2,3,4,0,3fe00000,7,8,9; "},
        {"window_area",
         [](korv3::HudHooks& h) {
             // One report carries the window number, then each of the four outputs is asked for by
             // a report of its own.
             std::int32_t x, y, w, hh;
             h.window_area(5, &x, &y, &w, &hh);
         },
         "0x004f3630 5; 0x004fa130.x; 0x004fa130.y; 0x004fa020.w; 0x004fa020.h; "},
        {"region_list", [](korv3::HudHooks& h) { h.region_list(false); }, "0x004d92f0; "},
        {"game_clock", [](korv3::HudHooks& h) { h.game_clock(2); }, "peek32 609924; "},
        {"weapon_name", [](korv3::HudHooks& h) { h.weapon_name(reinterpret_cast<korv3::Weapon*>(0x80)); },
         "weapon.name 80; "},
        {"segment_hits",
         [](korv3::HudHooks& h) {
             // The report shows the first argument and the six coordinates; the buffer does not
             // appear in it.
             const float a[3] = {0, 0, 0}, b[3] = {1.0f, 0, 0};
             std::uint8_t buf[8] = {9};
             h.segment_hits(4, a, b, buf);
         },
         "0x004eed90 4,0,0,0,3f800000,0,0; "},
    };
    // A new Recorder for each case keeps lines and answers from reaching the next one.
    for (const Case& c : cases) {
        Recorder r;
        c.call(r);
        EXPECT_EQ(r.take(), c.want) << c.what;
    }
}

TEST(HudHooksDefault, ChainsFeedEachResultIntoTheNextAddressAndFillOuts) {
    Recorder r;
    // Each answer is the base of the next read: 0x100 + 4 is 104, 0x200 + 0x38 is 238, and 0x300 +
    // 0x14 is 314, where x, y and z lie four bytes apart.
    r.answer("peek32", 0x100);                                // the view record's first link
    r.answer("peek32", 0x200);                                // +4
    r.answer("peek32", 0x300);                                // +56
    // A float travels as its bit pattern inside the integer answer; a plain conversion would turn
    // 1.5 into 1.
    r.answer("peek32", std::bit_cast<std::uint32_t>(1.5f));   // x
    r.answer("peek32", std::bit_cast<std::uint32_t>(-2.0f));  // y
    r.answer("peek32", std::bit_cast<std::uint32_t>(4.0f));   // z
    float p[3] = {};
    r.view_position(p);
    EXPECT_EQ(r.take(), "peek32 5f4c8c; peek32 104; peek32 238; peek32 314; peek32 318; peek32 31c; ");
    EXPECT_FLOAT_EQ(p[0], 1.5f);
    EXPECT_FLOAT_EQ(p[1], -2.0f);
    EXPECT_FLOAT_EQ(p[2], 4.0f);

    // A truth value is the low byte's; a float the low 32 bits.
    Recorder t;
    // 0x100 is nonzero but its low byte is 0, so a test of the whole word would wrongly give true.
    // 0x101 has the low byte 1.
    t.answer("0x0041e800", 0x100);
    EXPECT_FALSE(t.mech_sound_playing(1));
    t.answer("0x0041e800", 0x101);
    EXPECT_TRUE(t.mech_sound_playing(1));
    t.answer("0x004f3b00.fov", std::bit_cast<std::uint32_t>(0.75f));
    EXPECT_FLOAT_EQ(t.view_fov(), 0.75f);

    // The debug routine is reported only while bit 4 of the old switch is clear.
    Recorder d;
    // 0x10 is bit 4 alone, so the body stops after reading the switch. The debug_report case in
    // the table above reads 0 and goes on to the second report.
    d.answer("peek32", 0x10);
    d.debug_report(nullptr);
    EXPECT_EQ(d.take(), "peek32 5fc384; ");
}

}  // namespace

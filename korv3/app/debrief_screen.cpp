/*
 * Turns the outcome of a finished mission into the debriefing screen and sends the player on from
 * it. The registered maker gathers a snapshot of the mission, the squad and the scores, and the
 * constructor picks title, help texts, salvage list and replay button from it by the kind of game.
 * build_cards_and_summary then fills the pilot cards, adds up the scores and stacks the text rows
 * with a running y. After that on_command answers the buttons by unloading the mission, changing
 * state or starting a fade. Two values steer both the display and the buttons: score_counts, which
 * is 0 for a disqualified score, and the movie flag, which is borrowed from the Win state that
 * owns the screen.
 */
#include "korv3/app/debrief_screen.h"

#include <cmath>
#include <cstdio>

#include "draxel/qloc/text_table.h"
#include "draxel/qtwod/host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/game_states.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mission/mission.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/game_queries.h"
#include "korv3/pilot/pilot_file.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

constexpr const char* kWinFile = "dlgWin.qrd";
constexpr const char* kWinSection = "WINMENU";
// The order follows the Command enum, because the constructor uses one index for the button, its
// id and its control name.
constexpr const char* kButtonNames[3] = {"ICON_CONTINUE", "ICON_REPLAY", "ICON_ABORT"};
// Entry 0 is the player's card and entries 1 to 3 are the lancemates' cards, as
// build_cards_and_summary numbers them.
constexpr const char* kCardNames[DebriefScreen::kCards] = {"ICON_PLAYER0", "ICON_PLAYER1", "ICON_PLAYER2",
                                                           "ICON_PLAYER3"};
// A mask within the engine's options word, not a bit number.
constexpr std::int32_t kFastMenuBit = 0x200;
constexpr std::int32_t kLoadState = 6;
constexpr std::int32_t kMainState = 2;
// The x at which every number is placed, in the right-aligned fonts.
constexpr std::int32_t kNumberX = 414;
// Points for one completed objective, the same for primary and secondary ones; an objective that
// was not completed earns 0.
constexpr std::int32_t kObjectivePoints = 2500;

// Game texts.
constexpr std::int32_t kPrimaryHeading = 365;
constexpr std::int32_t kSecondaryHeading = 366;
constexpr std::int32_t kPilotsHeading = 361;
constexpr std::int32_t kMissionScore = 368;
constexpr std::int32_t kCampaignTotal = 369;
constexpr std::int32_t kContinueHelp = 371;
constexpr std::int32_t kContinueScoredHelp = 372;
constexpr std::int32_t kActionTitle = 374;
constexpr std::int32_t kMissionLine = 375;
constexpr std::int32_t kFailedTitle = 384;
constexpr std::int32_t kWonTitle = 385;
constexpr std::int32_t kZeroPoints = 387;
constexpr std::int32_t kActionAbortHelp = 3519;
constexpr std::int32_t kActionLine = 3520;
// The names that tie a lancemate to a score slot: entry k belongs to slot k + 1, since slot 0 is
// the player's. Reordering them would credit scores to the wrong pilot.
constexpr std::int32_t kLancemateTexts[3] = {3604, 3605, 3585};
constexpr std::int32_t kBonusRow = 4011;
constexpr std::int32_t kSumARow = 4012;
constexpr std::int32_t kSumBRow = 4013;
constexpr std::int32_t kMovieHelp = 4024;

// The longest 32-bit value, -2147483648, needs 12 bytes with its terminator, so 16 are enough.
std::string number(std::int32_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", n);
    return buffer;
}

// Packs 8-bit channels into 5-6-5 bits by dropping the low bits: 220, 220, 220 becomes 27, 55, 27,
// which is 0xDEFB. Channels must lie within 0 to 255, or their high bits spill into the
// neighbouring field.
std::uint16_t rgb16(std::int32_t r, std::int32_t g, std::int32_t b) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace

// With fixes on, 3725 seconds gives 1 hour, 2 minutes and 3725 - 3600 - 120 = 5 seconds, so
// "01:02:05". With fixes off the hours are not taken out of the seconds, and the same time reads
// "01:02:3605". Below one hour both forms agree.
std::string debrief_play_time(float t, bool fixes) {
    const auto hours = static_cast<std::int32_t>(std::floor(t / 3600.0f));
    const auto minutes = static_cast<std::int32_t>(std::floor(t / 60.0f - 60.0f * static_cast<float>(hours)));
    const float seconds = fixes
                              ? t - 3600.0f * static_cast<float>(hours) - 60.0f * static_cast<float>(minutes)
                              : t - 60.0f * static_cast<float>(minutes);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hours, minutes,
                  static_cast<std::int32_t>(std::floor(seconds)));
    return buffer;
}

// Modes other than 1 and 2 earn a flat 1000. Otherwise the sum is 1000 for each of the count, plus
// a series that starts at 100 times the waves and falls by 100 per step. A win with wave 5 and
// count 3 gives 3000 + (500 + 400 + 300) = 4200; the code reaches it as 3000 + 500 + 400 * 2 -
// 100.
std::int32_t ia_bonus(std::int32_t mode, std::int32_t wave, std::int32_t count, bool won) {
    if (mode != 1 && mode != 2) return 1000;
    // The wave under way counts only when the game was won; otherwise the last one before it is
    // used.
    const std::int64_t c = won ? wave : wave - 1;
    const std::int64_t cc = 100 * c;
    // The products are formed in 64 bits so that they do not overflow on the way; only the result
    // is narrowed back to 32.
    const std::int64_t v = count;
    std::int64_t bonus = 1000 * v;
    // Without this test a count of 0 would still put the closed formula to work, although the
    // series then has no terms.
    if (v >= 1) bonus += cc + (cc - 100) * (v - 1) - ((v - 1) * (v - 2) / 2) * 100;
    return static_cast<std::int32_t>(bonus);
}

// The values are copied at the time of the call, so later changes in the mission do not reach the
// screen. The exception is mech_status, which asks the engine anew whenever it is called. A null
// engine gives the record's defaults.
DebriefFacts gather_debrief_facts(GameEngine* engine) {
    DebriefFacts f;
    if (engine == nullptr) return f;
    f.game_kind = engine->current_game_kind();
    f.mods_mission = mods_edit_state().active;
    const MissionState& m = mission_state();
    f.mission_time = m.clock;
    f.failed = m.failed != 0;
    f.mission_ended = m.ended != 0;
    f.score_disqualified = engine->score_disqualified();
    (void)engine->action_game_values(&f.ia_mode, &f.ia_wave, &f.ia_count);
    // Group 0 holds the primary objectives and group 1 the secondary ones. An object without a
    // name is stored with an empty one, which the summary later leaves out.
    for (std::int32_t group = 0; group < 2; ++group) {
        for (const GameEngine::ObjectiveRow& row : engine->objectives(group)) {
            const char* name = engine->object_name(row.handle);
            f.objectives[static_cast<std::size_t>(group)].push_back(
                {name != nullptr ? name : "", row.shown != 0, row.state != 0});
        }
    }
    // Used as a bit mask, whatever the getter is called: a member whose side shares a bit with it
    // counts as one of ours.
    f.ally_mask = engine->player_score();
    for (const GameEngine::DebriefMech& row : engine->mission_mechs()) {
        DebriefMember& member = f.squad.emplace_back();
        member.vehicle = row.handle;
        member.is_player = row.is_player;
        member.side = row.team;
        // A value of -1 here keeps the member off the cards and out of the sums.
        member.lancemate = row.controller;
        member.first = row.score[0];
        member.second = row.score[1];
        member.further = row.score[2];
        member.bonus = row.score[3];
        member.sum_a = row.score[4];
        member.sum_b = row.score[5];
        member.name = row.name;
    }
    // Holds the bare engine pointer and is handed on to the cards, so the engine must outlive the
    // screen.
    f.mech_status = [engine](std::uint32_t vehicle, MechStatusRecord& out) {
        return engine->mech_status(vehicle, &out);
    };
    // The campaign's total so far and each pilot's earlier score, by rank slot.
    f.campaign_total = engine->campaign_value();
    // Slot 0 is the player, slots 1 to 3 the lancemates in the order of kLancemateTexts.
    for (std::size_t slot = 0; slot < f.lancemate_scores.size(); ++slot)
        f.lancemate_scores[slot] = engine->campaign_slot(static_cast<std::int32_t>(slot));
    if (Game* game = GameQueries{current_pilot()}.game())
        f.kind12_text = game->text(12).value_or(std::string());
    return f;
}

void WinTitle::set_lines(const std::string& title, const std::string& mission_line,
                         const std::string& play_time) {
    const std::string* lines[3] = {&title, &mission_line, &play_time};
    // Starts at 1, so label 0 is left as it is; a control with fewer than four labels shows only
    // the lines it has room for.
    for (std::size_t k = 1; k <= 3 && k < labels.size(); ++k) labels[k]->set_text(lines[k - 1]->c_str());
}

DebriefScreen::DebriefScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t state_id,
                             std::int32_t first_number, std::int32_t second_number, std::uint8_t* flag,
                             DebriefFacts gathered)
    : MenuScreen(facade, screen_handle),
      rank_icon(facade, -1),
      title_control(facade, -1),
      salvage_list(facade, 0, 5),
      movie_flag(flag),
      state(state_id),
      facts(std::move(gathered)) {
    for (std::int32_t i = 0; i < 3; ++i) buttons[i] = std::make_unique<HelpButton>(facade, i);
    // The cards live on the heap, so the button addresses bound below stay valid while the vector
    // grows.
    for (std::int32_t i = 0; i < kCards; ++i) {
        cards.push_back(std::make_unique<Card>(facade));
        cards.back()->button.status = facts.mech_status;
    }
    score_counts = facts.score_disqualified ? 0 : 1;
    // The other menu screens lay themselves over a still of the screen while
    // FastMenu is on; the debriefing never does, and puts the option back after.
    const std::int32_t options = engine != nullptr ? engine->options_word() : 0;
    // The option is touched only if it was on, and the copy of the word taken before the change
    // decides whether it is turned back on after loading. Any early exit added in between would
    // have to restore it too.
    if (engine != nullptr && (options & kFastMenuBit) != 0) (void)engine->set_fast_menu(false);
    screen_sounds.add("MENU");
    screen_sounds.add("MECHLAB");
    // If the layout cannot be loaded, only the binding is skipped; the texts, cards and scores are
    // still worked out.
    if (load(kWinFile, kWinSection, false)) {
        BindPrimitive(&background_image, "WIN_BACKGROUND");
        for (std::int32_t i = 2; i >= 0; --i) {
            BindButton(buttons[i].get(), kButtonNames[i]);
            set_menu_button_sounds(*buttons[i]);
        }
        for (std::int32_t i = 0; i < kCards; ++i)
            BindButton(&cards[static_cast<std::size_t>(i)]->button, kCardNames[i]);
        BindButton(&title_control, "WIN_TITLE");
        BindButton(&salvage_list, "SALVAGE_LIST");
        BindButton(&rank_icon, "ICON_RANK");
        close_file();
    }
    set_children_flags(0u);
    set_active(1);
    if (engine != nullptr && (options & kFastMenuBit) != 0) (void)engine->set_fast_menu(true);

    play_time = debrief_play_time(facts.mission_time, fixes_switch());
    const auto with_numbers = [&](std::int32_t id, const qloc::TextArg& a, const qloc::TextArg& b) {
        std::string out;
        // The game text is filled by the checked formatter: a placeholder
        // without a value of its kind stays as it stands.
        const qloc::TextArg args[] = {a, b};
        qloc::format_text_v(out, id, std::span<const qloc::TextArg>(args));
        return out;
    };
    const auto hide_extras = [&] {
        salvage_shown = false;
        replay_shown = false;
    };
    // A MODS mission of kind 1 or 2 is left to the branches below and looks like an ordinary one,
    // though on_command still sends it back to MODS. Kinds 0, 3 and 4 outside MODS match no branch
    // and keep an empty title and mission line, with salvage and replay hidden.
    if (facts.mods_mission && facts.game_kind != 1 && facts.game_kind != 2) {
        mission_line = with_numbers(kMissionLine, first_number, second_number);
        title = game_text(facts.failed ? kFailedTitle : kWonTitle);
        continue_help = kContinueHelp;
        hide_extras();
        std::printf("kv3: debriefing of a MODS test mission: %s\n", mission_line.c_str());
        std::fflush(stdout);
    } else if (facts.game_kind == 1) {
        mission_line = with_numbers(kMissionLine, first_number, second_number);
        title = game_text(facts.failed ? kFailedTitle : kWonTitle);
        // The scored help needs both a win and a score that counts, which is also the case in
        // which CONTINUE runs continue_campaign, unless the movie is due.
        continue_help = !facts.failed && score_counts != 0 ? kContinueScoredHelp : kContinueHelp;
        if (facts.failed) {
            hide_extras();
        } else {
            salvage_shown = true;
            if (engine != nullptr) salvage_list.store = engine->salvage_store_id();
            salvage_list.refill();
            // Salvage appears after any won campaign mission, but REPLAY only if the score counts
            // as well.
            replay_shown = score_counts != 0;
        }
        // Comes last because a pending movie overrides the help chosen above, whether the mission
        // was won or lost.
        if (movie_flag != nullptr && *movie_flag != 0) continue_help = kMovieHelp;
    } else if (facts.game_kind == 2) {
        mission_line = with_numbers(kActionLine, first_number, facts.kind12_text);
        // Falls back to the game's own name when the formatted line comes out empty.
        if (mission_line.empty()) mission_line = facts.kind12_text;
        abort_help = kActionAbortHelp;
        title = game_text(kActionTitle);
        continue_help = kContinueHelp;
        hide_extras();
    }
    title_control.set_lines(title, mission_line, play_time);
    // An id of 0 means that no branch chose a text, so the button keeps the help it already has.
    if (continue_help != 0) (void)buttons[kContinue]->set_help_text(0, game_text(continue_help));
    if (abort_help != 0) (void)buttons[kAbort]->set_help_text(0, game_text(abort_help));
    if (salvage_shown)
        salvage_list.show(-1.0f);
    else
        salvage_list.hide();
    if (replay_shown)
        buttons[kReplay]->show(-1.0f);
    else
        buttons[kReplay]->hide();
    build_cards_and_summary();
}

// Members are destroyed before the base class, so the controls are taken out of the dialog here
// while they still exist. The summary texts must be removed before clear() frees them.
DebriefScreen::~DebriefScreen() {
    for (auto& t : summary) remove(t.get());
    summary.clear();
    remove(&top_rule);
    remove(&campaign_rule);
    remove(&rank_icon);
    remove(&salvage_list);
    remove(&title_control);
    for (auto& c : cards) remove(&c->button);
    for (auto& b : buttons) remove(b.get());
    remove(&background_image);
}

const char* DebriefScreen::game_text(std::int32_t id) const {
    return engine != nullptr ? engine->text_of_id(id) : "";
}

// The summary vector owns the text. The returned pointer stays valid as further rows are added,
// because only the owning pointers move. The text joins the dialog later, in one pass at the end
// of build_cards_and_summary.
qtwod::Text* DebriefScreen::add_text(const std::string& text, std::int32_t x, std::int32_t y,
                                     const char* font) {
    auto t = std::make_unique<qtwod::Text>();
    if (qtwod::Host* host = qtwod::current_host()) t->select_font_forced(host->font_by_name(font));
    t->set_text(text.c_str());
    t->move_to(x, y);
    t->show(-1.0f);
    summary.push_back(std::move(t));
    return summary.back().get();
}

void DebriefScreen::build_cards_and_summary() {
    const bool campaign = facts.game_kind == 1;
    const bool counts = score_counts != 0;
    // The lance: the player and up to three lancemates, in the squad's order.
    struct Placed {
        const DebriefMember* member;
        std::int32_t rank_slot;
    };
    std::vector<Placed> pilots;
    std::int32_t bonus_sum = 0;
    std::int32_t sum_a = 0;
    std::int32_t sum_b = 0;
    std::int32_t lancemates = 0;
    bool player_placed = false;
    for (const DebriefMember& m : facts.squad) {
        // Tested before the counter is raised, so the card index never passes 3.
        if (lancemates >= 3) break;
        const bool ours = m.is_player != 0 || (m.side & facts.ally_mask) != 0;
        // The -1 test applies to the player's entry too.
        if (!ours || m.lancemate == -1) continue;
        std::size_t card = 0;
        if (m.is_player != 0) {
            // A second entry marked as player is ignored, so card 0 is filled once and its points
            // are not added twice.
            if (player_placed) continue;
            player_placed = true;
        } else {
            card = static_cast<std::size_t>(++lancemates);
        }
        // A disqualified score adds no bonuses to the mission, but the cards still show the
        // members' own tallies.
        if (counts) {
            bonus_sum += m.bonus;
            sum_a += m.sum_a;
            sum_b += m.sum_b;
        }
        Card& c = *cards[card];
        c.shown = true;
        c.vehicle = m.vehicle;
        c.name = m.name;
        c.total = number(m.first + m.second);
        c.first = number(m.first);
        c.second = number(m.second);
        c.button.show(-1.0f);
        c.button.set_vehicle(m.vehicle);
        std::vector<qtwod::Text*>& labels = c.button.labels;
        const auto label = [&labels](std::size_t k, const std::string& text) {
            if (k < labels.size()) labels[k]->set_text(text.c_str());
        };
        label(0, c.name);
        if (labels.size() > 4) labels[4]->hide();
        label(5, c.total);
        label(6, c.first);
        label(7, c.second);
        if (labels.size() > 5) {
            qtwod::Text& total = *labels[5];
            // The rule sits 6 pixels below the label's y and ends 5 pixels short of the total.
            const std::int32_t y = total.y_ + 6;
            c.button.underline = qtwod::Line2D(100, y, total.x_ - 5, y, 0xFFFF);
            c.button.underline_shown = true;
        }
        if (campaign) {
            // Lancemates are recognised by name, so one whose name matches none of the three game
            // texts still gets a card but no line in the pilots' list.
            std::int32_t slot = -1;
            if (m.is_player != 0) {
                slot = 0;
            } else {
                for (std::int32_t k = 0; k < 3; ++k) {
                    if (m.name == game_text(kLancemateTexts[k])) slot = k + 1;
                }
            }
            // The stored pointer leads into facts.squad, which is const and so cannot be
            // reallocated while the list is in use.
            if (slot >= 0) pilots.push_back({&m, slot});
        }
    }
    // The cards nobody filled are hidden and lose their vehicle.
    for (auto& c : cards) {
        if (c->shown) continue;
        c->vehicle = 0;
        c->button.hide();
        c->button.set_vehicle(0);
    }

    std::int32_t y = 100;
    std::int32_t primary = 0;
    std::int32_t secondary = 0;
    std::int32_t action = 0;
    // Adds a row for each shown objective with a name and raises sum by its points. Hidden ones
    // earn nothing here, even if completed.
    const auto objective_rows = [&](const std::vector<DebriefObjective>& list, std::int32_t& sum) {
        for (const DebriefObjective& o : list) {
            if (!o.shown || o.name.empty()) continue;
            const std::int32_t points = o.completed ? kObjectivePoints : 0;
            qtwod::Text* name = add_text(o.name, 240, y, o.completed ? "lab_small_green" : "lab_small_red");
            add_text(points == 0 ? std::string(game_text(kZeroPoints)) : number(points), kNumberX, y,
                     o.completed ? "lab_small_greenR" : "lab_small_redR");
            sum += points;
            // Moves down by the name's height, but by at least 14: a wrapped name 28 high takes
            // 28, one 10 high takes 14.
            y += 14 + std::max(0, name->height() - 14);
        }
    };
    if (campaign) {
        // The primary list decides for both: when it is empty, the secondary objectives are
        // neither listed nor scored.
        if (!facts.objectives[0].empty()) {
            add_text(game_text(kPrimaryHeading), 225, y, "lab_small_white");
            y += 16;
            objective_rows(facts.objectives[0], primary);
            y += 2;
            add_text(game_text(kSecondaryHeading), 225, y, "lab_small_white");
            y += 16;
            objective_rows(facts.objectives[1], secondary);
        }
    } else if (facts.game_kind == 2) {
        // An Instant Action game counts as won only if the mission ended without failing. The
        // bonus gets no row of its own and goes straight into the mission score.
        action = ia_bonus(facts.ia_mode, facts.ia_wave, facts.ia_count, facts.mission_ended && !facts.failed);
        add_text(game_text(kPrimaryHeading), 225, y, "lab_small_white");
        y += 16;
    }
    const auto bonus_row = [&](std::int32_t id, std::int32_t value) {
        add_text(game_text(id), 240, y, "lab_small_green");
        add_text(number(value), kNumberX, y, "lab_small_greenR");
        y += 14;
    };
    // A row that is left out does not move y, so the following ones close up.
    if (bonus_sum != 0) bonus_row(kBonusRow, bonus_sum);
    if (campaign && sum_a != 0) bonus_row(kSumARow, sum_a);
    if (campaign && sum_b != 0) bonus_row(kSumBRow, sum_b);

    std::int32_t e = 0;
    std::int32_t d = 0;
    const std::uint16_t rule_colour = rgb16(220, 220, 220);
    if (campaign) {
        // The mission score is shown even after a failure, but only a win that counts raises the
        // total. Two primary and one secondary objective with a bonus of 300 make 5000 + 2500 +
        // 300 = 7800; on a campaign total of 10000 that gives 17800 after such a win and 10000
        // otherwise.
        const std::int32_t mission = bonus_sum + sum_a + sum_b + secondary + primary;
        total_score = facts.campaign_total + (!facts.failed && counts ? mission : 0);
        // The campaign block begins at a fixed height, however many rows stand above it.
        y = 240;
        add_text(game_text(kCampaignTotal), 225, y, "lab_large_white");
        add_text(number(total_score), kNumberX, y, "lab_large_whiteR");
        y += 16;
        campaign_rule = qtwod::Line2D(225, y, kNumberX, y, rule_colour);
        add(&campaign_rule);
        y += 5;
        add_text(game_text(kMissionScore), 225, y, "lab_small_white");
        add_text(number(mission), kNumberX, y, "lab_small_whiteR");
        y += 16;
        y += 10;
        add_text(game_text(kPilotsHeading), 240, y, "lab_small_white");
        y += 14;
        for (const Placed& p : pilots) {
            const auto slot = static_cast<std::size_t>(p.rank_slot);
            // Only the first tally goes into a pilot's running total; the second counts on the
            // card alone.
            pilot_totals[slot] = facts.lancemate_scores[slot] + p.member->first;
            total_shown[slot] = 1;
            add_text(p.member->name, 250, y, "lab_small_white");
            add_text(number(pilot_totals[slot]), kNumberX, y, "lab_small_whiteR");
            y += 14;
        }
        // From here e is the score in the headline and d the one that earns the rank. They differ
        // only in a campaign, where the rank follows the campaign total.
        e = mission;
        d = total_score;
    } else {
        e = bonus_sum + action;
        d = e;
        total_score = d;
    }
    // The headline is drawn above the rows but built last, since it needs their sums. It therefore
    // also comes last in summary_line.
    y = 70;
    add_text(game_text(kMissionScore), 225, y, "lab_large_white");
    add_text(number(e), kNumberX, y, "lab_large_whiteR");
    y += 16;
    top_rule = qtwod::Line2D(225, y, kNumberX, y, rule_colour);
    add(&top_rule);
    // The rows become children of the dialog only now; the destructor takes them out again.
    for (auto& t : summary) add(t.get());

    rank = rank_icon.set_score(d);
}

std::string DebriefScreen::summary_line() const {
    std::string line;
    for (const auto& t : summary) {
        if (!line.empty()) line += " | ";
        line += t->text;
    }
    return line;
}

// A won campaign mission that counts: the lance's pending marks are cleared,
// the mission is unloaded as the campaign's last when its progress says so,
// and the Load state takes the next one.
void DebriefScreen::continue_campaign() {
    // The engine must not be null; on_command has checked it before calling.
    engine->campaign_clear_marks();
    PilotFile* pilot = current_pilot();
    CampaignGame* campaign = pilot != nullptr ? pilot->campaign_game() : nullptr;
    // Worked out before the mission is unloaded, because the answer decides how it is unloaded.
    // Without a campaign the mission does not count as the last.
    const bool ends = campaign != nullptr &&
                      engine->campaign_last_mission(campaign->operation_number(), campaign->mission_number());
    (void)engine->unload_mission(ends ? 1 : 0);
    (void)engine->stop_anims(1);
    if (campaign != nullptr) campaign->flag_byte = 0;
    engine->switch_to_state(kLoadState);
}

// REPLAY is handled first and only restarts the music, so it works alike for all kinds of game and
// the screen stays up.
void DebriefScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    if (engine == nullptr) return;
    if (command == kReplay) {
        engine->restart_win_music(state);
        return;
    }
    // Tested before the kind of game, so CONTINUE and ABORT both lead a MODS mission to the main
    // state, whatever its kind.
    if (facts.mods_mission) {
        if (command != kContinue && command != kAbort) return;
        std::printf("kv3: debriefing of a MODS mission: %s, back to MODS\n",
                    command == kContinue ? "CONTINUE" : "ABORT");
        std::fflush(stdout);
        (void)engine->unload_mission(1);
        engine->switch_to_state(kMainState);
        return;
    }
    const bool counts = score_counts != 0;
    if (command == kContinue) {
        // Kinds 3 and 4 fall to the default, where CONTINUE does nothing.
        switch (facts.game_kind) {
            case 2:
                (void)engine->unload_mission(0);
                (void)engine->stop_anims(1);
                engine->switch_to_state(kLoadState);
                break;
            case 0:
                (void)engine->unload_mission(0);
                engine->switch_to_state(kLoadState);
                break;
            case 1:
                // The flag is read again through the pointer at the click, and it goes before the
                // result: with a movie due, neither the failed path nor continue_campaign runs.
                if (movie_flag != nullptr && *movie_flag != 0) {
                    // Differs from the old game: the campaign's last mission is shut down here, not left
                    // loaded (its world ticking on) through the movie, the credits and the menus.
                    (void)engine->unload_mission(1);
                    (void)engine->stop_anims(1);
                    if (qgame::App* app = qgame::App::instance())
                        app->switch_state(&GameStates::instance().win_movie, 0);
                    break;
                }
                // The Load state follows here as well, but the pending marks and the campaign's
                // flag byte are left alone, unlike in continue_campaign.
                if (facts.failed || !counts) {
                    (void)engine->unload_mission(0);
                    engine->switch_to_state(kLoadState);
                    break;
                }
                continue_campaign();
                break;
            default:
                break;
        }
        return;
    }
    if (command == kAbort) {
        if (facts.game_kind == 1) {
            // After a win that counts the marks are kept, so leaving then differs from CONTINUE,
            // which clears them. The pilot is saved after this step and before the mission is
            // unloaded.
            if (facts.failed || !counts) engine->campaign_clear_marks();
            engine->save_pilot();
            (void)engine->unload_mission(1);
            engine->switch_to_state(kMainState);
        } else if (facts.game_kind == 2) {
            (void)start_fade(&GameStates::instance().ia_dummy, 0, 1, 2, 2.0f, 0, 0, 0);
        }
    }
}

void register_debrief_screen(GameEngine& engine) {
    engine.screen_factories["make_debrief_screen"] = [](GameEngine& e, const MenuRoutineRow&,
                                                        std::uint32_t owner, std::uint32_t address,
                                                        qgame::UnportedArgs args) -> qtwod::Dialog* {
        std::int32_t first = 0;
        std::int32_t second = 0;
        // The caller's second and third arguments are the two mission numbers. With fewer than
        // three arguments the campaign's current position supplies them.
        if (args.size() >= 3) {
            first = static_cast<std::int32_t>(args[1].value);
            second = static_cast<std::int32_t>(args[2].value);
        } else {
            (void)e.campaign_position(&first, &second);
        }
        // The movie flag is that of the Win state the screen is made for.
        GameStates& states = GameStates::instance();
        // The pointer leads into the shared GameStates instance. For an owner that is neither Win
        // state it is null, which the screen treats as no movie.
        std::uint8_t* flag = owner == states.win.id    ? &states.win.movie_flag
                             : owner == states.win2.id ? &states.win2.movie_flag
                                                       : nullptr;
        // The owner's id becomes the screen's state and the address its handle. The new screen
        // passes to the caller, which receives a bare pointer.
        return new DebriefScreen(&e, static_cast<std::int32_t>(address), owner, first, second, flag,
                                 gather_debrief_facts(&e));
    };
}

}  // namespace korv3

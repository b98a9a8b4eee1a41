// The texts the synthetic game's menus show, invented: the controls' command
// names and their groups, the settings' values, the Instant Action screen's
// scenarios, worlds and rows, the pilot screen's headings and the axis names.

#include <cstdint>
#include <string>
#include <utility>

#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

namespace {

// The command names by their text ids, each the command's own words.
constexpr std::pair<std::uint32_t, const char*> kCommands[] = {
    {2048, "Throttle up"},      {2049, "Turn left"},
    {2050, "Turn right"},       {2051, "Throttle dn"},
    {2052, "Pitch up"},         {2053, "Pitch dn"},
    {2054, "Center torso"},     {2055, "Twist left"},
    {2056, "Twist right"},      {2057, "Throttle1"},
    {2058, "Throttle2"},        {2059, "Throttle3"},
    {2060, "Throttle4"},        {2061, "Throttle5"},
    {2062, "Throttle6"},        {2063, "Throttle7"},
    {2064, "Throttle8"},        {2065, "Throttle9"},
    {2066, "Throttle0"},        {2067, "Throttle rev"},
    {2069, "Vmode toggle"},     {2070, "Wep next"},
    {2071, "Wep prev"},         {2072, "Alphastrike"},
    {2074, "Firemode"},         {2075, "Wepgrp next"},
    {2076, "Wepgrp prev"},      {2081, "Wepgrp 1"},
    {2082, "Wepgrp 2"},         {2083, "Wepgrp 3"},
    {2084, "Wepgrp 4"},         {2085, "Wepgrp 5"},
    {2086, "Movetowg 1"},       {2087, "Movetowg 2"},
    {2088, "Movetowg 3"},       {2089, "Movetowg 4"},
    {2090, "Movetowg 5"},       {2133, "Hud toggle"},
    {2135, "Trigger1"},         {2137, "Target next f"},
    {2138, "Target next e"},    {2139, "Target cursor"},
    {2140, "Radar toggle"},     {2141, "Radar range"},
    {2142, "Direct follow"},    {2143, "Direct pause"},
    {2144, "Direct pocket"},    {2146, "Jj up"},
    {2147, "Jj forward"},       {2148, "Jj backward"},
    {2149, "Jj left"},          {2150, "Jj right"},
    {2151, "Crouch"},           {2152, "Look left"},
    {2153, "Look right"},       {2154, "Look up"},
    {2155, "Look down"},        {2156, "Look front"},
    {2157, "Look rear"},        {2160, "Shutdown"},
    {2161, "Coolantflush"},     {2162, "Getup"},
    {2163, "Reticule zoom"},    {2164, "Target none"},
    {2166, "Next weapon"},      {2168, "Objectives"},
    {2169, "Navpt next"},       {2170, "Navpt prev"},
    {2171, "Shut over"},        {2172, "Mission complete"},
    {2173, "Mcb command"},      {2175, "Masc"},
    {2176, "Cycle cam"},        {2178, "Ams toggle"},
    {2179, "Radar map toggle"}, {2181, "Target close e"},
    {2182, "Target close f"},   {2184, "Target head"},
    {2185, "Target torso"},     {2186, "Target ltorso"},
    {2187, "Target rtorso"},    {2188, "Target larm"},
    {2189, "Target rarm"},      {2190, "Target lleg"},
    {2191, "Target rleg"},      {2192, "Damage toggle"},
    {2193, "Target prev f"},    {2194, "Target prev e"},
    {2195, "Direct attackt"},   {2196, "Direct defendt"},
    {2197, "Direct refitt"},    {2198, "Jettison ammo"},
    {2199, "Direct awaitcmd"},  {2200, "Direct awaitcmdcancel"},
    {2201, "Chat team"},        {2202, "Chat all"},
    {2203, "Navpt near"},       {2207, "Zoom lock"},
    {2210, "Message toggle"},   {2211, "Toggle tmode"},
    {2212, "Freelook"},         {2214, "Edamage toggle"},
    {2215, "Center legs"},      {2216, "Jj rotleft"},
    {2217, "Jj rotright"},
};

constexpr std::pair<std::uint32_t, const char*> kMenuTexts[] = {
    // The command groups.
    {1797, "Weapons"},
    {1798, "Targeting"},
    {1799, "View"},
    {1800, "Lance"},
    {1801, "Display"},
    {1808, "Other"},
    // The settings' values: the difficulty, the camera and the switches.
    {64, "Easy"},
    {57, "Normal"},
    {56, "Hard"},
    {27, "Behind"},
    {28, "Cockpit"},
    {3516, "Chase"},
    {32, "Off"},
    {33, "On"},
    // The pilot screen's list of games.
    {636, "Games"},
    // A training lesson's mark on the pilot screen: not passed, passed.
    {640, "Not yet"},
    {641, "Passed"},
    // Instant Action: the scenarios' titles and descriptions, the worlds, an
    // empty enemy row and an enemy's row.
    {639, "Free fight"},
    {642, "Skirmish"},
    {643, "Fight one wave after another."},
    {3503, "Defend"},
    {3504, "Hold the base against the waves."},
    {644, "Raid"},
    {645, "Strike the enemy's base."},
    {646, "Escort"},
    {647, "Bring the convoy home."},
    {648, "Hunt"},
    {649, "Find and destroy the enemy lance."},
    {654, "None"},
    // The description of the enemies Instant Action's launch gives the
    // player to destroy, by the scenario's mode: the waves' with the wave.
    {610, "Destroy every enemy mech"},
    {609, "Wave %1: destroy every enemy mech"},
    {3505, "Wave %1 of 20: destroy every enemy mech"},
    {3513, "Hold the base: destroy every enemy mech"},
    {655, "%s"},
    {3635, "Grid world"},
    {3636, "Snow world"},
    {3637, "Rock world"},
    {3638, "Sand world"},
    // The title the game gives several of its boxes: a mech that cannot be
    // built (with its name), a chassis whose model is missing (with its key)
    // or that cannot be set up, the question before a campaign mission is
    // launched with its salvage not looked at, and the question before a
    // pilot is deleted.
    {480, "Warning"},
    {3877, "The mech %1 could not be built."},
    {3884, "The model of the mech %1 is missing."},
    {3885, "A mech could not be set up: its data is unusable."},
    {481, "The last mission's salvage waits on the SALVAGE screen. Launch the mission without looking at it?"},
    {3878, "Delete the pilot %1 and all the pilot's games?"},
    // The pilot screen's records of a pilot's games.
    {633, "Instant Action"},
    // Instant Action's rows name the record's words in their order: the
    // kills of the player's mech, of its friends and of the others, the won
    // and the lost Attack and Defend missions, and the best wave.
    {388, "Kills: %1!d!"},
    {389, "Allies' kills: %1!d!"},
    {390, "Enemies' kills: %1!d!"},
    {391, "Attacks won: %1!d!"},
    {392, "Attacks lost: %1!d!"},
    {393, "Defences won: %1!d!"},
    {394, "Defences lost: %1!d!"},
    {3511, "Best wave: %1!d!"},
    {637, "Multiplayer"},
    // The multiplayer record's first words are the lobby's settings, the
    // first of them the kill limit; the other two nothing sets.
    {638, "Kill limit %1!d!"},
    // The Instant Action screen's rows: the player's mech, the allies' and
    // the enemies' choices.
    {395, "%s"},
    {650, "No allies"},
    {651, "Full lance"},
    {652, "None"},
    {653, "%s"},
    // The graphics page: the texture sizes and the screen sizes.
    {21, "Large textures"},
    {23, "Medium textures"},
    {24, "Small textures"},
    {65, "512 x 384"},
    {66, "640 x 480"},
    {67, "800 x 600"},
    {68, "1024 x 768"},
    {4058, "1152 x 864"},
    {4059, "1280 x 1024"},
    {4060, "1600 x 1200"},
    // The lobby's rules: the kill and time limits, the weights, the worlds,
    // the scores' heading and a team colour.
    {689, "1 kill"},
    {690, "%s kills"},
    {693, "No kill limit"},
    {694, "5 minutes"},
    {695, "10 minutes"},
    {696, "20 minutes"},
    {697, "30 minutes"},
    {698, "No time limit"},
    {699, "%s tons"},
    {701, "Scores"},
    // A lobby row's state: a player in the mech lab, a player ready.
    {703, "In the lab"},
    {704, "Ready"},
    // The HUD's MFD caption in a game that keeps a score board.
    {4027, "Status / Scores"},
    // The lobby chat's header lines: to the team, to everybody.
    {3907, "%s to the team:"},
    {3908, "%s says:"},
    {800, "Grid world"},
    {801, "Snow world"},
    {802, "Rock world"},
    {803, "Sand world"},
    {804, "Ice world"},
    {805, "Moon world"},
    {806, "Marsh world"},
    {807, "City world"},
    {3543, "Red"},
    {4063, "UNAVAILABLE"},
    // The mission's screens: the HUD's navigation line, the lance menu, a
    // message and the kinds of target.
    {553, "Nav %1"},
    {2204, "Squad menu"},
    {260, "Message"},
    {454, "Mech"},
    {455, "Vehicle"},
    {456, "Turret"},
    {457, "Building"},
    // The mech lab's data rows.
    {582, "Walk speed"},
    {583, "Run speed"},
    {602, "Total"},
    {603, "Maximum"},
    {585, "No configuration"},
    // The chassis table's rows name the mass each shows: the engine (595,
    // also an XL engine's slots in a side torso), the heat sinks over the
    // free ten, the jump jets, the internal structure, the armour, the
    // weapons, their rounds, the other equipment, then the total (602) and
    // the chassis's maximum (608), worded as the mech table's (602, 603).
    {595, "Engine"},
    {605, "Heat sinks"},
    {726, "Jump jets"},
    {606, "Internal"},
    {607, "Armor"},
    {661, "WEAPONS"},
    {662, "AMMUNITION"},
    {663, "EQUIPMENT"},
    {608, "Maximum"},
    // The lab's loadout summary (a weapon and its rounds, short
    // enough for the right panel; the heat sinks),
    // a saved configuration the store cannot build, and the engine table.
    {453, "%1!2d! %2: %3!d!"},
    {3915, "%1!2d! %2"},
    {574, " (not in store)"},
    {575, "Rating"},
    {576, "Engine"},
    {578, "Type"},
    {579, "Mass"},
    {584, "Spaces"},
    {537, "Fusion"},
    {577, "XL"},
    {722, "Standard"},
    // The lab's item lists name ammunition after its weapon.
    {3929, "%1 ammo"},
    // The network mission's notices: a kill, a self-kill, the last minute,
    // the time and kill limits' ends and a player who left.
    {3849, "%1 was destroyed by %2"},
    {3850, "%1 destroyed itself"},
    {3851, "One minute left"},
    {2474, "Time is up"},
    {2475, "The kill limit is reached"},
    {618, "%1 left the game"},
    // The quit command's name.
    {2209, "Quit"},
    // The controls screen's axes.
    {3932, "Joystick %1"},
    {3933, "Mouse %1"},
};

}  // namespace

void write_menu_texts(GameBuild& game) {
    if (!game.options.texts) return;
    // Each command's name, and 256 ids on the line the controls screen
    // describes it with (a description, not a prompt: the screen asks for
    // no key until a key column is clicked).
    for (const auto& [id, words] : kCommands) {
        game.text(id, words);
        game.text(id + 256, std::string("Gives the command ") + words + ".");
    }
    // The chassis' names (3458 + number), until the mechs name their own.
    for (std::uint32_t n = 0; n < 19; ++n) game.text(3458 + n, "Chassis " + std::to_string(n + 1));
    for (const auto& [id, words] : kMenuTexts) game.text(id, words);
    // The round buttons' labels, asked for by their message names.
    game.named_text("MSG_ACCEPT_BTN", 9110, "ACCEPT");
    game.named_text("MSG_BACK_BTN", 9111, "BACK");
    game.named_text("MSG_ACCEPT", 9112, "ACCEPT");
}

}  // namespace kv3test::synthetic
